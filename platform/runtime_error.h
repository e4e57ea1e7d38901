#pragma once

#include <stdexcept>
#include <string>

namespace quelmora {

// A runtime error of the forms runtime. Untrapped, it ends the program after
// the runtime has shown its message.
class RuntimeError : public std::runtime_error {
 public:
  enum Code {
    kOverflow = 6,
    kOutOfMemory = 7,
    kFileNotFound = 53,
    kDeviceUnavailable = 68,
    kPathFileAccess = 75,
    kPathNotFound = 76,
    kInvalidPicture = 481,
    kInvalidProcedureCall = 5,
    kInvalidPropertyArrayIndex = 381,
  };
  RuntimeError(Code code, const std::string& message) : std::runtime_error(message), code_(code) {}
  Code code() const { return code_; }

 private:
  Code code_;
};

}  // namespace quelmora
