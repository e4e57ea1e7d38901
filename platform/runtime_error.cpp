/*
 * Turns a runtime error into text: a default message per code, a multi-line form for the user and
 * one line for the error stream. Both forms print what(), so a custom message replaces the
 * standard one in them.
 */
#include "platform/runtime_error.h"

namespace quelmora {

std::string_view RuntimeError::StandardMessage(Code code) {
  switch (code) {
    case kInvalidProcedureCall:
      return "Invalid procedure call or argument";
    case kOverflow:
      return "Overflow";
    case kOutOfMemory:
      return "Out of memory";
    case kFileNotFound:
      return "File not found";
    case kDeviceUnavailable:
      return "Device unavailable";
    case kPathFileAccess:
      return "Path/File access error";
    case kPathNotFound:
      return "Path not found";
    case kInvalidPropertyArrayIndex:
      return "Invalid property array index";
    case kInvalidPicture:
      return "Invalid picture";
  }
  // Reached by a value cast to Code that has no case above, so the text returned is never empty.
  return "Application-defined or object-defined error";
}

std::string RuntimeErrorMessage(const RuntimeError& error) {
  return "Run-time error '" + std::to_string(static_cast<int>(error.code())) + "':\n\n" +
         error.what();
}

std::string RuntimeErrorLine(const RuntimeError& error) {
  return "quelmora: runtime error " + std::to_string(static_cast<int>(error.code())) + ": " +
         error.what();
}

}  // namespace quelmora
