#pragma once
// The core's one door to the platform: guarded allocation, time and dates, UUIDs, random
// numbers, data-file paths, the preference store, the beep, progress, the application's
// callbacks, the remembered master password and the diagnostic log.
// The platform side lives in platform/CLV_PosixSystem.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_String.h"

class CLV_Document;
class CLV_SyncDriver;
class CLV_SyncClientNetworkDelegate;

struct CLV_DateComponents {
  int year = 0;
  int month = 0;
  int day = 0;
};

struct CLV_ProgressRecord {
  float fractionDone = 0.0f;
  bool cancel = false;
};

// Numbered questions the core asks the application.
enum CLV_QueryKind : int32_t {
  kLVQueryDefaultBrowserType = 1,  // the "IDTP" setting
  kLVQueryUnused = 2,              // always 0
  kLVQueryRecordAccessDates = 3,   // the "RIAD" setting
};

class CLV_System {
 public:
  using QueryCallback = std::function<int32_t(int32_t kind, int32_t argument)>;
  using AskPasswordCallback = std::function<bool(CLV_String& password, CLV_Document* document)>;
  using NetworkDelegateFactory =
      std::function<std::shared_ptr<CLV_SyncClientNetworkDelegate>(CLV_SyncDriver& driver)>;
  using BeepCallback = std::function<void()>;

  // Memory: n + 12 zeroed bytes; size, beginning guard, the n bytes, ending guard. The bytes
  // come from the secure heap (platform/CLV_SecureHeap): locked in RAM where the limit allows,
  // left out of core files, wiped when freed.
  static void* Allocate(uint32_t n);
  static void CheckGuards(const void* p);
  static void Free(void* p);
  // Wipes and frees without checking the guards first: for destructors, which must not throw.
  static void FreeUnchecked(void* p);

  // Time: 32-bit seconds since 2001-01-01 00:00:00 UTC.
  static uint32_t Now();
  static uint32_t TimeFromUnixMilliseconds(int64_t unixMilliseconds);  // rounded to the nearest second
  static CLV_String FormatDate(uint32_t time, int32_t style);
  static CLV_DateComponents DateComponents(uint32_t time);

  static CLV_String NewUUIDString();
  static CLV_String LegacyUUIDString(uint32_t number, uint8_t flagByte, uint16_t checksum);

  static uint32_t RandomNumber(uint32_t n);  // uniform in 0 ... n-1 (0 when n is 0 or 1)
  static uint32_t Random32();
  // Fills a buffer from the operating system's cryptographic generator.
  static void RandomBytes(void* buffer, size_t n);

  // Data files beside the program: 0 short dictionary, 1 dictionary, 2 phonemes.
  static CLV_String StdioPathToFile(int32_t index);
  static void SetDataFolderOverride(const std::filesystem::path& folder);  // tests and portable runs

  // Preference store.
  static void SetPreferenceFile(const std::filesystem::path& path);
  static const std::filesystem::path& PreferenceFile();
  static void SetPreferenceInt(std::u16string_view name, int32_t value);
  static void SetPreferenceData(std::u16string_view name, const CLV_MemoryBlock& data);
  static void SetPreferenceString(std::u16string_view name, std::u16string_view value);
  static int32_t GetPreferenceInt(std::u16string_view name, int32_t defaultValue);
  static bool GetPreferenceData(std::u16string_view name, CLV_MemoryBlock& data);  // false: absent
  static std::u16string GetPreferenceString(std::u16string_view name, std::u16string_view defaultValue,
                                            size_t bufferChars);
  // Whether the preference file reads to its end as the store writes it: the version block, then
  // pairs of a name block and a value record whose length and checksum agree with its data. A
  // missing, empty or unreadable file counts as whole: it holds nothing wrong, only nothing.
  static bool PreferenceFileIsWhole();

  static void Beep();
  static void SetBeepCallback(BeepCallback callback);
  static void ReportProgress(int32_t kind, CLV_ProgressRecord& progress);

  static void SetQueryCallback(QueryCallback callback);
  static int32_t Query(int32_t kind, int32_t argument);
  static void SetAskPasswordCallback(AskPasswordCallback callback);
  static bool AskPassword(CLV_String& password, CLV_Document* document);
  static void SetNetworkDelegateFactory(NetworkDelegateFactory factory);
  // Shared ownership keeps the delegate type opaque to the runtime.
  static std::shared_ptr<CLV_SyncClientNetworkDelegate> MakeNetworkDelegate(CLV_SyncDriver& driver);

  // The remembered master password is for one use: taking it leaves nothing behind, so two
  // takers never both get it and nobody holds a pointer into it while another thread replaces it.
  static void SetRememberedPassword(const CLV_String& password);
  static void ClearRememberedPassword();
  static std::optional<CLV_String> TakeRememberedPassword();
  static bool HasRememberedPassword();

  // Diagnostic log.
  static void SetLogFlags(bool toFile, bool toDebugger);
  static bool LogToFile();
  static bool LogToDebugger();
  static void SetLogFile(const std::filesystem::path& path);
  static const std::filesystem::path& LogFile();
  static void LogWrite(std::u16string_view a, std::u16string_view b = {}, std::u16string_view c = {},
                       std::u16string_view d = {});
  static void LogWriteNarrow(const char* a, const char* b = nullptr, const char* c = nullptr,
                             const char* d = nullptr);
  static void LogWriteWithLine(const char* message, const char* file, const char* function, int32_t line);
  static void LogWriteWithString(std::u16string_view label, const CLV_String& text);
};

// Groups many preference updates of this thread into one rewrite of the file. The bytes written
// are exactly those the single updates would have left; the file is replaced once, when the
// batch ends (not at all when nothing changed). Nested batches join the outer one.
// The batch holds the store's writer lock from start to end: an update by another thread in
// between would otherwise be overwritten by the batch's copy. That lock is the innermost of the
// program: nothing takes another lock while holding it.
class CLV_PreferenceBatch {
 public:
  CLV_PreferenceBatch();
  ~CLV_PreferenceBatch();
  CLV_PreferenceBatch(const CLV_PreferenceBatch&) = delete;
  CLV_PreferenceBatch& operator=(const CLV_PreferenceBatch&) = delete;

 private:
  std::unique_lock<std::mutex> writer_;
  CLV_MemoryBlock bytes_;
  bool active_ = false;
};

// Zero-terminated UTF-8 to a newly allocated wide text (here a wiping block of UTF-16 units).
CLV_WideBlock MyAToW(const char* utf8);
