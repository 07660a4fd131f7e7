/*
 * Gives the core its platform services, mostly by calling CLV_PosixSystem. Every allocation comes
 * from the secure heap with a size word and two guards that Free checks before releasing. Times
 * are counted from the core's own epoch and shifted to Unix seconds before they reach the
 * platform's formatters. The application installs its callbacks once through the setters, and each
 * caller falls back to a default when none is set. Only the remembered password changes
 * afterwards, always under its own lock.
 */
#include "runtime/CLV_System.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/CLV_PosixSystem.h"
#include "platform/CLV_SecureHeap.h"
#include "runtime/CLV_Exception.h"

namespace {

// The header holds the 32-bit total size and then the beginning guard. The ending guard follows
// the caller's n bytes, which makes up the 12 extra bytes that Allocate adds.
constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kBeginGuard = 0x11223344u;
constexpr uint8_t kEndGuard[4] = {0x11, 0x22, 0x33, 0x44};
// Adding this turns a core time into Unix seconds; TimeFromUnixMilliseconds subtracts it, times
// 1000, to go the other way.
constexpr int64_t kSecondsFrom1970To2001 = 978307200;

// Process-wide state: filled at start-up, read afterwards. Only the remembered password changes
// later, under its own lock.
struct SystemState {
  CLV_System::QueryCallback query;
  CLV_System::AskPasswordCallback askPassword;
  CLV_System::NetworkDelegateFactory networkFactory;
  CLV_System::BeepCallback beep;
  std::filesystem::path dataFolderOverride;
  std::mutex rememberedLock;
  std::unique_ptr<CLV_String> remembered;
};

// The function-local static is built on first use with thread-safe initialisation, so the order in
// which translation units start does not matter.
SystemState& State() {
  static SystemState state;
  return state;
}

// memcpy reads a word that may be unaligned, in native byte order, which matches how Allocate
// wrote it.
uint32_t ReadNative32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

void* CLV_System::Allocate(uint32_t n) {
  // The sum is taken in 64 bits so it can't wrap. For n = 0xFFFFFFF4 the total is 2^32, which the
  // 32-bit size word cannot hold, so Allocate throws.
  const uint64_t total = static_cast<uint64_t>(n) + 12;
  if (total > 0xFFFFFFFFu) LV_THROW("Can't allocate", "CLV_System::Allocate");
  // Any block may hold a secret: all of them come from the secure heap (locked where the limit
  // allows, never in a core file, wiped when released).
  auto* block = static_cast<uint8_t*>(CLV_SecureHeap::Allocate(static_cast<size_t>(total)));
  if (block == nullptr) LV_THROW("Can't allocate", "CLV_System::Allocate");
  const uint32_t size = static_cast<uint32_t>(total);
  std::memcpy(block, &size, 4);
  std::memcpy(block + 4, &kBeginGuard, 4);
  // For n = 5 the total is 17: the size sits at 0, the guard at 4, the data at 8 to 12 and the
  // ending guard at 13 to 16. The caller gets block + 8.
  std::memcpy(block + kHeaderSize + n, kEndGuard, 4);
  return block + kHeaderSize;
}

void CLV_System::CheckGuards(const void* p) {
  if (p == nullptr) return;
  const auto* block = static_cast<const uint8_t*>(p) - kHeaderSize;
  if (ReadNative32(block + 4) != kBeginGuard) LV_THROW("Bad beginning guard.", "CheckGuards");
  const uint32_t size = ReadNative32(block);
  // The stored size covers the whole allocation, so the ending guard is its last 4 bytes, and a
  // write past the caller's n bytes changes them.
  if (std::memcmp(block + size - 4, kEndGuard, 4) != 0) LV_THROW("Bad ending guard.", "CheckGuards");
}

void CLV_System::Free(void* p) {
  if (p == nullptr) return;
  CheckGuards(p);
  FreeUnchecked(p);
}

void CLV_System::FreeUnchecked(void* p) {
  // The heap wipes the whole allocation, guards and all.
  if (p != nullptr) CLV_SecureHeap::Release(static_cast<uint8_t*>(p) - kHeaderSize);
}

uint32_t CLV_System::TimeFromUnixMilliseconds(int64_t unixMilliseconds) {
  const int64_t since2001 = unixMilliseconds - kSecondsFrom1970To2001 * 1000;
  // Round to the nearest second, halves away from the past.
  const int64_t seconds = since2001 >= 0 ? (since2001 + 500) / 1000 : -((-since2001 + 499) / 1000);
  return static_cast<uint32_t>(seconds);
}

uint32_t CLV_System::Now() {
  return TimeFromUnixMilliseconds(CLV_PosixSystem::UnixMillisecondsNow());
}

CLV_String CLV_System::FormatDate(uint32_t time, int32_t style) {
  static const char16_t* const kPatterns[] = {
      u"MM'/'dd'/'yy", u"MMM dd',' yyyy", u"MMMM dd',' yyyy", u"EEEE',' MMMM dd',' yyyy", u"h':'mm' 'a",
  };
  // A style outside 0 to 4 hands the formatter an empty pattern.
  const std::u16string pattern = (style >= 0 && style <= 4) ? kPatterns[style] : u"";
  std::u16string text =
      CLV_PosixSystem::FormatLocalTime(static_cast<int64_t>(time) + kSecondsFrom1970To2001, pattern);
  if (text.size() > 127) text.resize(127);
  return CLV_String::FromUtf16(text);
}

CLV_DateComponents CLV_System::DateComponents(uint32_t time) {
  CLV_DateComponents date;
  CLV_PosixSystem::LocalDate(static_cast<int64_t>(time) + kSecondsFrom1970To2001, date.year, date.month,
                             date.day);
  return date;
}

CLV_String CLV_System::NewUUIDString() {
  uint8_t b[16];
  CLV_PosixSystem::RandomBytes(b, sizeof b);
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // The text is 36 characters, 32 hex digits and 4 dashes, plus the zero that snprintf writes;
  // only the 36 are kept.
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return CLV_String(std::string_view(text, 36));
}

CLV_String CLV_System::LegacyUUIDString(uint32_t number, uint8_t flagByte, uint16_t checksum) {
  char text[48];
  // The checksum fills the fourth group, and the last group is the number in 8 hex digits followed
  // by the flag byte in 4. For example, checksum 0x1A2B, number 7 and flag 1 give
  // 00000000-0000-0000-1A2B-000000070001.
  std::snprintf(text, sizeof text, "00000000-0000-0000-%04hX-%08lX%04hX",
                static_cast<unsigned short>(checksum), static_cast<unsigned long>(number),
                static_cast<unsigned short>(flagByte));
  return CLV_String(text);
}

void CLV_System::RandomBytes(void* buffer, size_t n) {
  CLV_PosixSystem::RandomBytes(buffer, n);
}

uint32_t CLV_System::Random32() {
  uint32_t value = 0;
  CLV_PosixSystem::RandomBytes(&value, sizeof value);
  return value;
}

uint32_t CLV_System::RandomNumber(uint32_t n) {
  if (n <= 1) return 0;
  // Rejection sampling: the lowest 2^32 mod n draws are thrown back, so that every value of
  // 0 ... n-1 is equally likely.
  const uint32_t threshold = (0u - n) % n;
  for (;;) {
    const uint32_t draw = Random32();
    if (draw >= threshold) return draw % n;
  }
}

void CLV_System::SetDataFolderOverride(const std::filesystem::path& folder) {
  State().dataFolderOverride = folder;
}

CLV_String CLV_System::StdioPathToFile(int32_t index) {
  static const char* const kNames[] = {"RandomWordsDictionaryShort.txt", "RandomWordsDictionary.txt",
                                       "Phonemes.txt"};
  if (index < 0 || index > 2) LV_THROW_CODE(kLVErrorDataFilePathEmpty, "CLV_System::StdioPathToFile");
  std::filesystem::path folder = State().dataFolderOverride;
  if (folder.empty()) {
    folder = CLV_PosixSystem::ExecutableFolder();
    // An installed program keeps its data under ../share/lockvale beside its bin folder.
    std::error_code error;
    // The shared folder is tried only when the file is missing beside the executable, and exists
    // reports an error as missing. If the shared copy is absent too, the executable's folder stays
    // chosen.
    if (!folder.empty() && !std::filesystem::exists(folder / kNames[index], error)) {
      const auto shared = folder.parent_path() / "share" / "lockvale";
      if (std::filesystem::exists(shared / kNames[index], error)) folder = shared;
    }
  }
  // Only an empty folder throws; the file's existence is not checked here, even with an override.
  if (folder.empty()) LV_THROW_CODE(kLVErrorDataFilePathEmpty, "CLV_System::StdioPathToFile");
  return CLV_String((folder / kNames[index]).string());
}

void CLV_System::SetBeepCallback(BeepCallback callback) {
  State().beep = std::move(callback);
}

void CLV_System::Beep() {
  if (State().beep) {
    State().beep();
  } else {
    CLV_PosixSystem::DefaultBeep();
  }
}

void CLV_System::ReportProgress(int32_t, CLV_ProgressRecord&) {
  // Nothing on this platform: long operations are never cancelled through this hook.
}

void CLV_System::SetQueryCallback(QueryCallback callback) {
  State().query = std::move(callback);
}

int32_t CLV_System::Query(int32_t kind, int32_t argument) {
  return State().query ? State().query(kind, argument) : 0;
}

void CLV_System::SetAskPasswordCallback(AskPasswordCallback callback) {
  State().askPassword = std::move(callback);
}

bool CLV_System::AskPassword(CLV_String& password, CLV_Document* document) {
  if (State().askPassword) return State().askPassword(password, document);
  // Without a prompt (tests and tools) the core answers with its built-in test password.
  password.SetUtf8("abc");
  return true;
}

void CLV_System::SetNetworkDelegateFactory(NetworkDelegateFactory factory) {
  State().networkFactory = std::move(factory);
}

std::shared_ptr<CLV_SyncClientNetworkDelegate> CLV_System::MakeNetworkDelegate(CLV_SyncDriver& driver) {
  if (!State().networkFactory) return nullptr;
  return State().networkFactory(driver);
}

void CLV_System::SetRememberedPassword(const CLV_String& password) {
  std::lock_guard lock(State().rememberedLock);
  State().remembered = std::make_unique<CLV_String>(password);
}

void CLV_System::ClearRememberedPassword() {
  std::lock_guard lock(State().rememberedLock);
  State().remembered.reset();
}

std::optional<CLV_String> CLV_System::TakeRememberedPassword() {
  std::unique_ptr<CLV_String> taken;
  {
    std::lock_guard lock(State().rememberedLock);
    // The password is moved out under the lock, leaving the slot empty so a second taker finds
    // nothing. The optional is built only after the lock is released.
    taken = std::move(State().remembered);
  }
  if (!taken) return std::nullopt;
  return std::optional<CLV_String>(std::move(*taken));
}

bool CLV_System::HasRememberedPassword() {
  std::lock_guard lock(State().rememberedLock);
  return State().remembered != nullptr;
}

CLV_WideBlock MyAToW(const char* utf8) {
  if (utf8 == nullptr || *utf8 == '\0') {
    CLV_WideBlock empty;
    // A null or empty input still gives a zero-terminated result: a single zero unit, the same
    // shape WideCopy returns.
    empty.AppendItem(0);
    return empty;
  }
  return CLV_String(std::string_view(utf8)).WideCopy();
}
