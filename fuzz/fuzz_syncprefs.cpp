// Arbitrary bytes as the "SyncPrefs" value: the sources tree is read as a load reads it (any
// damage is a CLV_Exception, never a crash), what was read is written and read again to the same
// bytes, and every source answers its name, store key and base address. The same bytes are also
// taken as a decrypted protected record, whose text may only come from a well-formed record.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_Stream.h"
#include "sync/CLV_ProtectedRecord.h"
#include "sync/CLV_SyncPreferences.h"

namespace {

CLV_MemoryBlock Written(const CLV_SyncAllSourcesInfo& all) {
  CLV_MemoryBlock block;
  CLV_MemoryStream stream(block);
  all.WriteToStream(stream);
  return block;
}

void CheckSyncPrefs(const uint8_t* data, size_t size) {
  CLV_MemoryBlock value(data, static_cast<uint32_t>(size));
  CLV_MemoryStream stream(value);
  CLV_SyncAllSourcesInfo all;
  try {
    all.ReadFromStream(stream);
  } catch (const CLV_Exception&) {
    // A damaged value keeps the sources read before the damage, as a load does.
  }
  for (CLV_SyncOneSourceInfo* source : all.sources) {
    if (source->serverInfo.serverKind == kLVServerMobileMe) std::abort();
    source->DisplayName(false);
    const CLV_String key = source->DisplayName(true);
    if (key.AsStringView().substr(14).find_first_of("/ :") != std::string_view::npos) std::abort();
    const CLV_String url = source->BaseURL();
    if (!url.IsEmpty() && url.ByteAtIndex(url.Length() - 1) != '/') std::abort();
    int32_t direction = 0;
    for (CLV_SyncFilePair* pair : source->pairs) {
      pair->localPresent = (pair->name.Length() & 1) != 0;
      pair->remotePresent = (pair->name.Length() & 2) != 0;
      if (pair->EffectiveAction(direction) > 3) std::abort();
    }
  }
  // What was kept survives a save and a reload unchanged.
  const CLV_MemoryBlock first = Written(all);
  CLV_MemoryBlock copy = first;
  CLV_MemoryStream again(copy);
  CLV_SyncAllSourcesInfo reread;
  reread.ReadFromStream(again);
  const CLV_MemoryBlock second = Written(reread);
  if (first.Length() != second.Length() || std::memcmp(first.Bytes(), second.Bytes(), first.Length()) != 0)
    std::abort();
}

void CheckProtectedRecord(const uint8_t* data, size_t size) {
  CLV_MemoryBlock record(data, static_cast<uint32_t>(size));
  const CLV_String text = LVParseProtectedRecord(record);
  if (text.IsEmpty()) return;
  if (size < kLVProtectedMarkerLength + 4 ||
      std::memcmp(data + size - kLVProtectedMarkerLength, kLVProtectedMarker, kLVProtectedMarkerLength) != 0)
    std::abort();
  // A text that came back builds a record that reads back to the same text.
  CLV_MemoryBlock rebuilt;
  LVBuildProtectedRecord(text, rebuilt);
  if (!(LVParseProtectedRecord(rebuilt) == text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckSyncPrefs(data, size);
  CheckProtectedRecord(data, size);
  return 0;
}
