#pragma once
// The core's one error type. A message error records where it was raised and is logged at once;
// a code error carries a number from the codes table and is logged by whoever reports it.

#include <cstdint>
#include <exception>
#include <string>

#include "runtime/CLV_String.h"

// Numbered codes raised by the core (the meaning the application gives them).
enum CLV_ErrorCode : int32_t {
  kLVErrorNone = 0,
  kLVErrorDataFilePathEmpty = 5,     // CLV_System::StdioPathToFile
  kLVErrorWrongPassword = 6,         // CLV_Document::AskUserPassword
  kLVErrorBadRecord = 7,             // document readers, CLV_StStreamReadBlock
  kLVErrorCancelledOrLoop = 8,       // password request cancelled; entry reference loop
  kLVErrorFileAccess = 11,           // CLV_OSFile
  kLVErrorMastersDiffer = 9,         // CLV_Synchronize::VerifyMastersCompatible
  kLVErrorStillEncrypted = 21,       // CLV_PasswordData::Serialize
  kLVErrorExportByteOrderMark = 27,  // CLV_GenerateHTML::Encrypt
  kLVErrorImportTooManyColumns = 28,
  kLVErrorImportNotesTooLong = 29,
};

class CLV_Exception : public std::exception {
 public:
  // A message error: code 0; writes its log line when built.
  CLV_Exception(const char* message, const char* file, const char* function, int32_t line);
  // A code error: empty message; nothing is logged.
  CLV_Exception(int32_t code, const char* file, const char* function, int32_t line);
  // A code error about one item (its identification as detail), with the place that raised it.
  CLV_Exception(int32_t code, const char* file, const char* function, int32_t line, const CLV_String& detail);
  // A code error with detail text and no position.
  CLV_Exception(int32_t code, const CLV_String& detail);

  CLV_Exception(const CLV_Exception&) = default;
  CLV_Exception& operator=(const CLV_Exception&) = default;

  const CLV_String& Message() const { return message_; }
  const CLV_String& File() const { return file_; }
  const CLV_String& Function() const { return function_; }
  int32_t Line() const { return line_; }
  int32_t Code() const { return code_; }
  const CLV_String& Detail() const { return detail_; }

  const char* what() const noexcept override { return what_.c_str(); }

 private:
  void BuildWhat();

  CLV_String message_;
  CLV_String file_;
  CLV_String function_;
  int32_t line_ = 0;
  int32_t code_ = 0;
  CLV_String detail_;
  std::string what_;
};

// The source file's name without folder or extension, as the log and message boxes show it.
constexpr const char* LVSourceFileName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

// Raise a message error in the named function, at this source line.
#define LV_THROW(message, function) \
  throw CLV_Exception((message), LVSourceFileName(__FILE__), (function), __LINE__)
// Raise a numbered error in the named function, at this source line.
#define LV_THROW_CODE(code, function) \
  throw CLV_Exception(static_cast<int32_t>(code), LVSourceFileName(__FILE__), (function), __LINE__)
