/*
 * Builds the core's error objects: each constructor stores the parts it is given, trims the source
 * file name, and then composes the what() text through BuildWhat. Only the message constructor
 * writes a log line, and it logs the trimmed file name.
 */
#include "runtime/CLV_Exception.h"

#include <string_view>

#include "runtime/CLV_System.h"

namespace {
// "CLV_Document.cpp" is recorded as "CLV_Document".
CLV_String SourceName(const char* file) {
  std::string_view name(file != nullptr ? LVSourceFileName(file) : "");
  // The dot test needs dot > 0, so a name that starts with a dot stays whole: ".profile" is kept,
  // while "a.b.cpp" becomes "a.b".
  if (auto dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return CLV_String(name);
}
}  // namespace

CLV_Exception::CLV_Exception(const char* message, const char* file, const char* function, int32_t line)
    : message_(message), file_(SourceName(file)), function_(function), line_(line) {
  BuildWhat();
  CLV_System::LogWriteWithLine(message, file_.ToStdString().c_str(), function, line);
}

CLV_Exception::CLV_Exception(int32_t code, const char* file, const char* function, int32_t line)
    : file_(SourceName(file)), function_(function), line_(line), code_(code) {
  BuildWhat();
}

CLV_Exception::CLV_Exception(int32_t code, const char* file, const char* function, int32_t line,
                             const CLV_String& detail)
    : file_(SourceName(file)), function_(function), line_(line), code_(code), detail_(detail) {
  BuildWhat();
}

// With no function given, what() has no " in " part.
CLV_Exception::CLV_Exception(int32_t code, const CLV_String& detail) : code_(code), detail_(detail) {
  BuildWhat();
}

void CLV_Exception::BuildWhat() {
  // For example, code 7 in function "Read" with detail "x" gives "error 7 in Read (x)".
  what_ = message_.IsEmpty() ? "error " + std::to_string(code_) : message_.ToStdString();
  if (!function_.IsEmpty()) what_ += " in " + function_.ToStdString();
  if (!detail_.IsEmpty()) what_ += " (" + detail_.ToStdString() + ")";
}
