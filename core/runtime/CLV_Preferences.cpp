// The preference store: a small file of named values. The file is a sequence of sized blocks
// (big-endian lengths): a version block holding 1 (little-endian), then per entry a name block
// (UTF-16LE with its terminating zero unit) and a value record (little-endian checksum, length,
// data). Updates rewrite the whole file in place order and replace it atomically.

#include <mutex>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_Stream.h"
#include "runtime/CLV_System.h"

namespace {

std::filesystem::path& PreferencePath() {
  static std::filesystem::path path;
  return path;
}

// The open batch of this thread, if any: updates go to its copy of the file, and whether one
// changed it.
thread_local CLV_MemoryBlock* tBatch = nullptr;
thread_local bool tBatchChanged = false;

// Writers rewrite the whole file: one update (or one batch) at a time within the process. The
// innermost lock: held only around the store's own work.
std::mutex& UpdateLock() {
  static std::mutex lock;
  return lock;
}

void PutLE32(CLV_MemoryBlock& block, uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  block.AppendBytes(b, 4);
}

uint32_t GetLE32(const uint8_t* b) {
  return b[0] | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

CLV_MemoryBlock NameBlock(std::u16string_view name) {
  CLV_MemoryBlock block;
  for (char16_t unit : name) {
    block.AppendByte(static_cast<uint8_t>(unit & 0xFF));
    block.AppendByte(static_cast<uint8_t>(unit >> 8));
  }
  block.AppendByte(0);
  block.AppendByte(0);
  return block;
}

CLV_MemoryBlock ValueRecord(const void* data, uint32_t n) {
  CLV_MemoryBlock record;
  PutLE32(record, 0);
  PutLE32(record, n);
  record.AppendBytes(data, n);
  const uint16_t checksum = record.Checksum16();
  record.SetByteAtIndex(static_cast<uint8_t>(checksum & 0xFF), 0);
  record.SetByteAtIndex(static_cast<uint8_t>(checksum >> 8), 1);
  return record;
}

void ReadVersion(CLV_Stream& stream) {
  CLV_MemoryBlock version;
  stream.ReadData(version);
  if (version.Length() < 4 || GetLE32(version.Bytes()) != 1)
    LV_THROW("Invalid pref file version", "ScanStreamToName");
}

// Reads up to the entry called name. On a match the stream stands at its value block and the
// entry's start is returned; otherwise the stream is at its end.
bool ScanStreamToName(CLV_Stream& stream, const CLV_MemoryBlock& name, uint32_t& entryStart) {
  ReadVersion(stream);
  CLV_MemoryBlock candidate;
  while (!stream.AtEnd()) {
    entryStart = stream.Position();
    stream.ReadData(candidate);
    if (candidate.Length() == name.Length() &&
        std::memcmp(candidate.Bytes(), name.Bytes(), name.Length()) == 0)
      return true;
    stream.ReadData(candidate);  // skip the value
  }
  return false;
}

// The value's data bytes, or false when the file or the name is absent.
// The file's bytes as a stream: the open batch's copy, or the file itself.
std::unique_ptr<CLV_MemoryStream> Load(int32_t& error) {
  std::unique_ptr<CLV_MemoryStream> stream;
  error = 0;
  if (tBatch != nullptr) return std::make_unique<CLV_MemoryStream>(*tBatch);
  error = LoadFileIntoStream(PreferencePath(), stream, true);
  return stream;
}

bool LookUp(std::u16string_view name, CLV_MemoryBlock& data) {
  int32_t error = 0;
  std::unique_ptr<CLV_MemoryStream> stream = Load(error);
  if (error != 0 || !stream || stream->GetLength() == 0) return false;
  uint32_t entryStart = 0;
  if (!ScanStreamToName(*stream, NameBlock(name), entryStart)) return false;
  CLV_MemoryBlock record;
  stream->ReadData(record);
  const uint32_t length = record.Length() >= 8 ? GetLE32(record.Bytes() + 4) : 0;
  const uint32_t available = record.Length() >= 8 ? record.Length() - 8 : 0;
  data.SetLength(0);
  data.AppendBytes(record.Length() >= 8 ? record.Bytes() + 8 : nullptr, std::min(length, available));
  return true;
}

void Update(std::u16string_view name, const void* value, uint32_t n) {
  // A batch of this thread already holds the lock.
  std::unique_lock lock(UpdateLock(), std::defer_lock);
  if (tBatch == nullptr) lock.lock();
  int32_t error = 0;
  std::unique_ptr<CLV_MemoryStream> old = Load(error);
  if (error != 0 || !old) {
    // An unreadable file is left alone rather than replaced by one holding a single value.
    return;
  }
  const CLV_MemoryBlock nameBlock = NameBlock(name);
  CLV_MemoryBlock rebuilt;
  CLV_MemoryStream out(rebuilt);
  bool found = false;
  uint32_t entryStart = 0;
  if (old->GetLength() > 0) {
    found = ScanStreamToName(*old, nameBlock, entryStart);
    const uint32_t keep = found ? entryStart : old->GetLength();
    out.PutBytes(old->Block().Bytes(), keep);
  } else {
    CLV_MemoryBlock version;
    PutLE32(version, 1);
    out.WriteData(version);
  }
  out.WriteData(nameBlock);
  out.WriteData(ValueRecord(value, n));
  if (found) {
    CLV_MemoryBlock skipped;
    old->ReadData(skipped);  // the old value; the scan has read the name
    const uint32_t rest = old->Position();
    out.PutBytes(old->Block().Bytes() + rest, old->GetLength() - rest);
  }
  if (tBatch != nullptr) {
    *tBatch = std::move(rebuilt);
    tBatchChanged = true;
    return;
  }
  // Write failures are ignored, as the store always has; the atomic replace means the old file
  // stays whole when the new one cannot be written.
  SaveStreamToFile(PreferencePath(), out, true);
}

}  // namespace

void CLV_System::SetPreferenceFile(const std::filesystem::path& path) {
  PreferencePath() = path;
}
const std::filesystem::path& CLV_System::PreferenceFile() {
  return PreferencePath();
}

void CLV_System::SetPreferenceInt(std::u16string_view name, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  Update(name, bytes, 4);
}

void CLV_System::SetPreferenceData(std::u16string_view name, const CLV_MemoryBlock& data) {
  Update(name, data.Bytes(), data.Length());
}

void CLV_System::SetPreferenceString(std::u16string_view name, std::u16string_view value) {
  const CLV_String utf8 = CLV_String::FromUtf16(value);
  Update(name, utf8.Bytes(), utf8.Length());
}

int32_t CLV_System::GetPreferenceInt(std::u16string_view name, int32_t defaultValue) {
  CLV_MemoryBlock data;
  if (!LookUp(name, data)) return defaultValue;
  // A value shorter than an integer reads as if padded with zeros; an empty one has no storage
  // at all, so there is nothing to copy from.
  uint8_t bytes[4] = {0, 0, 0, 0};
  if (!data.IsEmpty()) std::memcpy(bytes, data.Bytes(), std::min<uint32_t>(4, data.Length()));
  return static_cast<int32_t>(GetLE32(bytes));
}

bool CLV_System::GetPreferenceData(std::u16string_view name, CLV_MemoryBlock& data) {
  return LookUp(name, data);
}

std::u16string CLV_System::GetPreferenceString(std::u16string_view name, std::u16string_view defaultValue,
                                               size_t bufferChars) {
  CLV_MemoryBlock data;
  std::u16string text =
      LookUp(name, data) ? CLV_String(data, kLVEncodingUTF8).ToU16String() : std::u16string(defaultValue);
  // The caller's buffer holds bufferChars units including the terminating zero.
  if (bufferChars > 0 && text.size() > bufferChars - 1) text.resize(bufferChars - 1);
  return text;
}

bool CLV_System::PreferenceFileIsWhole() {
  std::unique_ptr<CLV_MemoryStream> stream;
  if (LoadFileIntoStream(PreferencePath(), stream, true) != 0 || !stream || stream->GetLength() == 0)
    return true;
  try {
    ReadVersion(*stream);
    CLV_MemoryBlock name;
    CLV_MemoryBlock record;
    while (!stream->AtEnd()) {
      stream->ReadData(name);
      // UTF-16 units ending in the terminating zero unit.
      if (name.Length() < 2 || name.Length() % 2 != 0 || name.Bytes()[name.Length() - 1] != 0 ||
          name.Bytes()[name.Length() - 2] != 0)
        return false;
      stream->ReadData(record);
      if (record.Length() < 8 || GetLE32(record.Bytes() + 4) != record.Length() - 8) return false;
      const uint16_t stored = static_cast<uint16_t>(record.Bytes()[0] | (record.Bytes()[1] << 8));
      if (record.Bytes()[2] != 0 || record.Bytes()[3] != 0) return false;
      record.SetByteAtIndex(0, 0);
      record.SetByteAtIndex(0, 1);
      if (record.Checksum16() != stored) return false;
    }
  } catch (const CLV_Exception&) {
    return false;
  }
  return true;
}

CLV_PreferenceBatch::CLV_PreferenceBatch() {
  if (tBatch != nullptr) return;
  std::unique_lock writer(UpdateLock());
  std::unique_ptr<CLV_MemoryStream> stream;
  if (LoadFileIntoStream(PreferencePath(), stream, true) != 0 || !stream) return;
  bytes_.AppendBlock(stream->Block());
  writer_ = std::move(writer);
  tBatch = &bytes_;
  tBatchChanged = false;
  active_ = true;
}

CLV_PreferenceBatch::~CLV_PreferenceBatch() {
  if (!active_) return;
  tBatch = nullptr;
  if (!tBatchChanged) return;
  CLV_MemoryStream out(bytes_);
  SaveStreamToFile(PreferencePath(), out, true);
}
