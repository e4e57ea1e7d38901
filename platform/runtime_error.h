#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quelmora {

// A runtime error of the forms runtime. Untrapped, it ends the program after
// the runtime has shown its message.
class RuntimeError : public std::runtime_error {
 public:
  enum Code {
    kInvalidProcedureCall = 5,
    kOverflow = 6,
    kOutOfMemory = 7,
    kFileNotFound = 53,
    kDeviceUnavailable = 68,
    kPathFileAccess = 75,
    kPathNotFound = 76,
    kInvalidPropertyArrayIndex = 381,
    kInvalidPicture = 481,
  };
  // With the runtime's own message for `code`.
  explicit RuntimeError(Code code) : RuntimeError(code, std::string(StandardMessage(code))) {}
  // With a message of its own, where one code covers several faults.
  RuntimeError(Code code, const std::string& message) : std::runtime_error(message), code_(code) {}
  Code code() const { return code_; }

  // "File not found" and the like: the runtime's message for `code`.
  static std::string_view StandardMessage(Code code);

 private:
  Code code_;
};

// The exit status of a program that a runtime error ended.
inline constexpr int kRuntimeErrorExitStatus = 1;
// What the runtime shows the user: "Run-time error '53':\n\nFile not found".
std::string RuntimeErrorMessage(const RuntimeError& error);
// The one line written to the error stream: "quelmora: runtime error 53: File not found".
std::string RuntimeErrorLine(const RuntimeError& error);

}  // namespace quelmora
