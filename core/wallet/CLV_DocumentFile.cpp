// Reading and writing the wallet file of a CLV_Document.

#include <vector>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_System.h"
#include "runtime/CLV_WriteStreams.h"
#include "wallet/CLV_Document.h"

namespace {

constexpr const char* kRead = "CLV_Document::ReadVersion4FileContents";
constexpr const char* kReadPreferences = "CLV_Document::ReadDocumentPreferences";
constexpr const char* kCompletion = "CLV_Document::ReadVersion4FileContentsCompletion";
constexpr const char* kWrite = "CLV_Document::WriteVersion4Contents";

// Every damaged record is counted and logged, and its entry is kept with whatever could be read,
// up to this many damaged entries beyond the intact ones read so far. A real wallet's damage stays
// far below that; a file of nothing but damaged records (eight bytes each at the least: a tag and
// a length of 0) would otherwise cost an entry of some 700 bytes for every 8 bytes of the file.
// So the entries, and the memory they take, stay in proportion to what the file really holds.
constexpr uint32_t kDamagedEntriesKeptBeyondIntact = 1000;

// Reads the next tag; anything else (or nothing) raises the message in the reader.
void ExpectTag(CLV_Stream& stream, uint32_t tag, const char* message) {
  uint32_t found = 0;
  if (!stream.PeekInt32(found) || found != tag) LV_THROW(message, kRead);
  stream.ReadInt32();
}

}  // namespace

bool CLV_Document::IsWalletData(const CLV_MemoryBlock& block) {
  if (block.Length() < 4) return false;
  const uint8_t* b = block.Bytes();
  const uint32_t tag = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
                       (static_cast<uint32_t>(b[2]) << 8) | b[3];
  return tag == kTagFile;
}

// --- Writing ----------------------------------------------------------------------------------

void CLV_Document::WritePreferencesBlock(CLV_Stream& stream) const {
  stream.WriteInt32(kPreferencesVersion);
  stream.WriteInt32(preferences_.openingTime);
  stream.WriteInt32(preferences_.carriedValue);
  stream.WriteByte(preferences_.carriedFlag1);
  stream.WriteInt32(preferences_.sortSetting);
  stream.WriteRect(preferences_.rectangle);
  stream.WriteByte(preferences_.saveAfterEveryChange ? 1 : 0);
  stream.WriteColor(preferences_.listColour);
  stream.WriteByte(preferences_.maskPasswords ? 1 : 0);
  stream.WriteByte(preferences_.carriedFlag2);
}

void CLV_Document::WriteVersion4Contents() {
  if (stream_ == nullptr) LV_THROW("nil stream", kWrite);
  if (stream_->GetLength() != 0) LV_THROW("stream not reset for writing document.", kWrite);
  // Written in chunks first and handed over at once: a memory block grows by a bounded step, so
  // appending a large wallet bit by bit would copy it over and over.
  CLV_ChunkedBlockStream chunks;
  WriteVersion4ContentsTo(chunks);
  if (auto* memory = dynamic_cast<CLV_MemoryStream*>(stream_)) {
    chunks.MoveInto(memory->Block());
  } else {
    chunks.MoveInto(*stream_);
  }
}

void CLV_Document::WriteVersion4ContentsTo(CLV_Stream& out) {
  out.WriteInt32(kTagFile);
  out.WriteInt32(kTagFish);
  if (keepEncrypted_) {
    if (referenceBuffer_.IsEmpty()) LV_THROW("no original reference buffer to write", kWrite);
    out.WriteData(referenceBuffer_);
  } else {
    // A new wallet that never had a password is written under the empty one.
    if (!cipher_.IsReady()) cipher_.SetPassword(password_);
    CLV_MemoryBlock reference;
    cipher_.MakeReference(reference);
    out.WriteData(reference);
  }

  out.WriteInt32(kTagPref);
  if (keepEncrypted_ && !preferencesAsRead_.IsEmpty()) {
    out.WriteData(preferencesAsRead_);
  } else {
    CLV_MemoryBlock block;
    CLV_MemoryStream blockStream(block);
    WritePreferencesBlock(blockStream);
    out.WriteData(block);
  }

  // The deletions go straight to the stream after their block's length, which is known ahead:
  // a block of them built by appending would be reallocated once per few deletions.
  out.WriteInt32(kTagDele);
  uint64_t deletionBytes = 0;
  for (const CLV_Deletion* deletion : deletions_)
    deletionBytes += 4 + uint64_t{deletion->UUID().Length()} + 2;
  if (deletionBytes > 0xFFFFFFF0u) LV_THROW("Can't allocate", "CLV_System::Allocate");
  out.WriteInt32(static_cast<uint32_t>(deletionBytes));
  for (const CLV_Deletion* deletion : deletions_) {
    out.WriteString(deletion->UUID());
    out.WriteInt16(deletion->Checksum());
  }

  EnsureDocumentUUID();
  out.WriteInt32(kTagSyIn);
  out.WriteString(documentUUID_);
  out.WriteString(partnerUUID_);

  CLV_MemoryBlock record;
  for (CLV_PasswordData* entry : allEntries_) {
    entry->WriteDataWithFish(record, cipher_);
    out.WriteInt32(kTagPdat);
    out.WriteData(record);
  }
}

void CLV_Document::WriteToBlock(CLV_MemoryBlock& block) {
  block.SetLength(0);
  CLV_MemoryStream stream(block);
  CLV_Stream* previous = stream_;
  stream_ = &stream;
  try {
    WriteVersion4Contents();
  } catch (...) {
    stream_ = previous;
    throw;
  }
  stream_ = previous;
}

// --- Reading ----------------------------------------------------------------------------------

int32_t CLV_Document::ReadFromBlock(const CLV_MemoryBlock& block) {
  // The stream only reads; it never appends to the block.
  CLV_MemoryStream stream(const_cast<CLV_MemoryBlock&>(block));
  CLV_Stream* previous = stream_;
  stream_ = &stream;
  try {
    const int32_t errors = ReadVersion4FileContents(kLVAskStoredPassword);
    stream_ = previous;
    return errors;
  } catch (...) {
    stream_ = previous;
    throw;
  }
}

void CLV_Document::ReadDocumentPreferences() {
  if (stream_ == nullptr) LV_THROW("nil stream", kReadPreferences);
  CLV_Stream& in = *stream_;
  const uint32_t declared = in.ReadInt32();
  const uint32_t start = in.Position();
  CLV_MemoryBlockStreamCheck check(in, declared);
  const uint32_t version = in.ReadInt32();
  if (version < 2 || version > 4) LV_THROW("unknown document preferences version", kReadPreferences);
  CLV_DocumentPreferences read = preferences_;
  read.previousOpeningTime = in.ReadInt32();
  read.carriedValue = in.ReadInt32();
  read.carriedFlag1 = in.ReadByte();
  read.sortSetting = in.ReadInt32();
  read.rectangle = in.ReadRect();
  read.saveAfterEveryChange = in.ReadByte() != 0;
  read.listColour = in.ReadColor();
  // Items 9 and 10 came later; they are read while the file has bytes left.
  if (!in.AtEnd()) read.maskPasswords = in.ReadByte() != 0;
  if (!in.AtEnd()) read.carriedFlag2 = in.ReadByte();
  if (read.sortSetting == 0) read.sortSetting = 1;
  const int32_t maskAnswer = CLV_System::Query(kLVQueryDefaultBrowserType, 0);
  if (maskAnswer == 1) read.maskPasswords = true;
  if (maskAnswer == 2) read.maskPasswords = false;
  check.Check();

  preferences_ = read;
  preferencesAsRead_.SetLength(0);
  if (declared > 0) {
    preferencesAsRead_.SetLength(declared);
    in.GetBytesAt(preferencesAsRead_.Bytes(), start, declared);
  }
}

int32_t CLV_Document::ReadVersion4FileContents(int32_t askMode) {
  askMode_ = askMode;
  deletions_.RemoveAllObjects();
  allEntries_.RemoveAllObjects();
  shownEntries_.RemoveAllObjects();
  if (stream_ == nullptr) LV_THROW("nil stream", kRead);
  CLV_Stream& in = *stream_;

  uint32_t first = 0;
  if (in.PeekInt32(first) && first == kTagFile) in.ReadInt32();

  ExpectTag(in, kTagFish, "expected blowfish reference buffer");
  in.ReadData(referenceBuffer_);

  ExpectTag(in, kTagPref, "expected document preferences");
  ReadDocumentPreferences();

  ExpectTag(in, kTagDele, "expected deletion list");
  {
    CLV_MemoryBlock block;
    in.ReadData(block);
    CLV_MemoryStream blockStream(block);
    while (!blockStream.AtEnd()) {
      CLV_String uuid = blockStream.ReadString();
      const uint16_t checksum = blockStream.ReadInt16();
      AddDeletion(uuid, checksum);
    }
  }

  ExpectTag(in, kTagSyIn, "expected global sync information");
  documentUUID_ = in.ReadString();
  partnerUUID_ = in.ReadString();
  EnsureDocumentUUID();

  versionRead_ = kVersion4;
  if (headerOnly_) return 0;
  return ReadToCompletion();
}

int32_t CLV_Document::ReadToCompletion() {
  if (versionRead_ != kVersion4) LV_THROW_CODE(kLVErrorBadRecord, "CLV_Document::ReadToCompletion");
  return ReadVersion4FileContentsCompletion();
}

int32_t CLV_Document::ReadVersion4FileContentsCompletion() {
  if (stream_ == nullptr) LV_THROW("nil stream", kCompletion);
  if (!keepEncrypted_) {
    AskUserPassword(askMode_);
    // The next write makes a fresh one under the password now in use.
    referenceBuffer_.SetLength(0);
  }
  allEntries_.RemoveAllObjects();
  // Each entry is compared with the one before it while its texts are still in the cache.
  readOrder_.Start(SortField(), SortDescending());
  lastTextSearch_.StartFilling(!keepEncrypted_);
  CLV_Stream& in = *stream_;
  int32_t errors = 0;
  skippedBytes_ = 0;
  uint32_t intactEntries = 0;
  uint32_t damagedEntriesKept = 0;
  CLV_MemoryBlock record;  // reused from record to record
  // One time for the whole read: the clock is not asked twice for every entry.
  const uint32_t readTime = CLV_System::Now();
  while (!in.AtEnd()) {
    CLV_Ref<CLV_PasswordData> entry;
    try {
      uint32_t tag = 0;
      if (!in.PeekInt32(tag) || tag != kTagPdat) {
        const uint32_t scanStart = in.Position();
        const bool found = in.ScanForInt32(kTagPdat);
        skippedBytes_ += in.Position() - scanStart;
        if (!found) {
          LV_THROW("Looked for password record data, no more data found, skipping to end of file.",
                   kCompletion);
        }
      }
      in.ReadInt32();
      entry = LVMakeRef<CLV_PasswordData>(this, readTime);
      in.ReadData(record);
      entry->ReadDataWithFish(record, cipher_, readTime);
      allEntries_.AddObject(entry.Get());
      readOrder_.Follow(*entry);
      lastTextSearch_.Fill(*entry);
      ++intactEntries;
    } catch (const CLV_Exception&) {
      ++errors;
      CLV_System::LogWriteNarrow("Error thrown");
      if (!entry) break;
      if (!entry->Title().IsEmpty()) {
        CLV_String line("Error reading entry.  Title and some data recovered in file. ");
        line.AppendString(entry->Title());
        CLV_System::LogWriteNarrow(line.ToStdString().c_str());
      } else {
        CLV_System::LogWriteNarrow("Error reading an entry, unable to recover any data.");
      }
      if (damagedEntriesKept < intactEntries + kDamagedEntriesKeptBeyondIntact) {
        allEntries_.AddObject(entry.Get());
        readOrder_.Follow(*entry);
        lastTextSearch_.Fill(*entry);
        ++damagedEntriesKept;
      }
    }
  }
  if (!in.AtEnd()) {
    CLV_System::LogWriteNarrow("stream not at end");
    ++errors;
  }
  readOrder_.Finish(allEntries_);
  lastTextSearch_.FinishFilling(allEntries_);
  return errors;
}
