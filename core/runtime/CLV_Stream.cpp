/*
 * Reads and writes fixed-size numbers and length-prefixed blocks at a moving position, over any
 * source that supplies GetLength, GetBytesAt and PutBytes. Each read goes through GetBytes, which
 * checks the range, fetches the bytes through the subclass and only then advances the position;
 * each write appends through PutBytes. Numbers are big-endian unless SetNativeOrder was called,
 * and the same flag must be set when reading as when writing. The file helpers load whole files
 * into owning memory streams and save through the atomic writes of CLV_PosixSystem. The two block
 * classes frame a record with a tag and version, written in the constructor and checked or
 * repeated in the destructor.
 */
#include "runtime/CLV_Stream.h"

#include <cerrno>
#include <exception>

#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_Exception.h"
#include "runtime/CLV_WriteStreams.h"

namespace {
// The first byte is the most significant one: bytes 00 00 01 02 give 258.
uint32_t FromBigEndian32(const uint8_t* b) {
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | b[3];
}
// Goes through memcpy, so the four bytes need no alignment; the value is in host order.
uint32_t FromNative32(const uint8_t* b) {
  uint32_t v;
  std::memcpy(&v, b, 4);
  return v;
}
}  // namespace

void CLV_Stream::GetBytes(void* destination, uint32_t n) {
  // The sum is widened to 64 bits, so a position near 2^32 plus n cannot wrap around and pass the
  // check. When this throws, the position is left where it was.
  if (static_cast<uint64_t>(position_) + n > GetLength())
    LV_THROW("GetBytes out of range.", "CLV_Stream::GetBytes");
  if (!GetBytesAt(destination, position_, n)) LV_THROW("Can't get bytes.", "CLV_Stream::GetBytes");
  position_ += n;
}

uint8_t CLV_Stream::ReadByte() {
  uint8_t value = 0;
  GetBytes(&value, 1);
  return value;
}

uint16_t CLV_Stream::ReadInt16() {
  uint8_t b[2];
  GetBytes(b, 2);
  if (nativeOrder_) {
    uint16_t v;
    std::memcpy(&v, b, 2);
    return v;
  }
  // Big-endian: bytes 01 02 give 0x0102 = 258.
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t CLV_Stream::ReadInt32() {
  uint8_t b[4];
  GetBytes(b, 4);
  return nativeOrder_ ? FromNative32(b) : FromBigEndian32(b);
}

void CLV_Stream::ReadData(CLV_MemoryBlock& block) {
  uint32_t length = ReadInt32();
  // An all-ones length word is read as an empty block.
  if (length == 0xFFFFFFFFu) length = 0;
  // The length is checked against the bytes left before SetLength, so a corrupt length word throws
  // instead of allocating a huge block.
  if (length > Remaining()) LV_THROW("ReadData out of range.", "CLV_Stream::ReadData");
  block.SetLength(length);
  if (length > 0) GetBytes(block.Bytes(), length);
}

CLV_String CLV_Stream::ReadString() {
  CLV_String text;
  // The stored bytes become the text as they are, with no conversion.
  ReadData(text);
  return text;
}

CLV_String CLV_Stream::ReadSystemString() {
  CLV_MemoryBlock raw;
  ReadData(raw);
  // The stored bytes are taken as the ANSI code page and converted to UTF-8.
  return CLV_String(raw, kLVEncodingANSI);
}

CLV_String CLV_Stream::ReadPascalString() {
  // A single length byte, so at most 255 bytes follow.
  const uint8_t length = ReadByte();
  CLV_MemoryBlock raw(length);
  if (length > 0) GetBytes(raw.Bytes(), length);
  // Mac OS Roman is refused even for an empty text.
  CLV_String text;
  CLV_String::ConvertString(raw.Bytes(), raw.Length(), kLVEncodingMacRoman, text, kLVEncodingUTF8);
  return text;
}

CLV_Color CLV_Stream::ReadColor() {
  CLV_Color color;
  color.red = ReadInt16();
  color.green = ReadInt16();
  color.blue = ReadInt16();
  return color;
}

CLV_Rect CLV_Stream::ReadRect() {
  CLV_Rect rect;
  // Each word is read unsigned and cast to signed: 0xFFFF gives -1.
  for (auto& v : rect.v) v = static_cast<int16_t>(ReadInt16());
  return rect;
}

bool CLV_Stream::PeekInt32(uint32_t& value) const {
  uint8_t b[4];
  // Returns false near the end instead of throwing, and never moves the position.
  if (static_cast<uint64_t>(position_) + 4 > GetLength() || !GetBytesAt(b, position_, 4)) return false;
  value = nativeOrder_ ? FromNative32(b) : FromBigEndian32(b);
  return true;
}

bool CLV_Stream::ScanForInt32(uint32_t value) {
  uint32_t candidate = 0;
  // Moves forward one byte at a time, so a value is found at any alignment. On success the
  // position rests on the first byte of the match, which is not consumed; on failure it ends at
  // the stream's length.
  while (PeekInt32(candidate)) {
    if (candidate == value) return true;
    ++position_;
  }
  position_ = GetLength();
  return false;
}

void CLV_Stream::WriteByte(uint8_t value) {
  PutBytes(&value, 1);
}

void CLV_Stream::WriteInt16(uint16_t value) {
  uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  // The big-endian bytes are replaced with the host bytes when native order is set.
  if (nativeOrder_) std::memcpy(b, &value, 2);
  PutBytes(b, 2);
}

void CLV_Stream::WriteInt32(uint32_t value) {
  uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                  static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  if (nativeOrder_) std::memcpy(b, &value, 4);
  PutBytes(b, 4);
}

void CLV_Stream::WriteData(const void* bytes, uint32_t n) {
  WriteInt32(n);
  // The length word is written even for n = 0, which ReadData reads back as an empty block.
  if (n > 0) PutBytes(bytes, n);
}

void CLV_Stream::WriteColor(const CLV_Color& color) {
  WriteInt16(color.red);
  WriteInt16(color.green);
  WriteInt16(color.blue);
}

void CLV_Stream::WriteRect(const CLV_Rect& rect) {
  for (auto v : rect.v) WriteInt16(static_cast<uint16_t>(v));
}

bool CLV_MemoryStream::GetBytesAt(void* destination, uint32_t position, uint32_t count) const {
  // Reports a short range as false instead of throwing; GetBytes turns that into an exception.
  if (static_cast<uint64_t>(position) + count > block_->Length()) return false;
  if (count > 0) std::memcpy(destination, block_->Bytes() + position, count);
  return true;
}

int32_t LoadFileIntoStream(const std::filesystem::path& path, std::unique_ptr<CLV_MemoryStream>& stream,
                           bool missingIsEmpty) {
  // The caller's stream is replaced only on success; on any returned error it is left untouched.
  if (path.empty()) {
    stream = std::make_unique<CLV_OwningMemoryStream>();
    return 0;
  }
  auto loaded = std::make_unique<CLV_OwningMemoryStream>();
  const int32_t error = CLV_PosixSystem::ReadWholeFile(path, loaded->Block());
  if (error != 0) {
    if (!(missingIsEmpty && (error == ENOENT || error == ENOTDIR))) return error;
    // The block is cleared, so a failed read leaves no partial bytes in the empty stream.
    loaded->Block().SetLength(0);
  }
  stream = std::move(loaded);
  return 0;
}

void CreateEmptyStream(std::unique_ptr<CLV_MemoryStream>& stream) {
  // An existing stream is kept as it is.
  if (!stream) stream = std::make_unique<CLV_OwningMemoryStream>();
}

int32_t SaveStreamToFile(const std::filesystem::path& path, const CLV_MemoryStream& stream, bool whole) {
  const CLV_MemoryBlock& block = stream.Block();
  // The min keeps a block shorter than 4 bytes from underflowing: a 3-byte block with whole false
  // saves 0 bytes.
  const uint32_t skip = whole ? 0 : std::min<uint32_t>(4, block.Length());
  return CLV_PosixSystem::WriteFileAtomically(path, block.Bytes() + skip, block.Length() - skip);
}

int32_t SaveBytesToFile(const std::filesystem::path& path, const void* bytes, size_t n) {
  return CLV_PosixSystem::WriteFileAtomically(path, bytes, n);
}

int32_t SaveWrittenToFile(const std::filesystem::path& path, const std::function<void(CLV_Stream&)>& write) {
  std::exception_ptr raised;
  // EIO makes the atomic write abandon its temporary file. The caught exception is kept and raised
  // again once the write has returned, so the caller gets the exception and not the error code.
  const int32_t error = CLV_PosixSystem::WriteFileAtomicallyFrom(path, [&write, &raised](int fd) -> int32_t {
    CLV_FileWriteStream stream(fd);
    try {
      write(stream);
    } catch (...) {
      // Not thrown through the save, which removes its temporary file on an error result.
      raised = std::current_exception();
      return EIO;
    }
    // Buffered bytes are flushed inside the callback, and a flush error becomes the save's result.
    return stream.Flush();
  });
  if (raised) std::rethrow_exception(raised);
  return error;
}

int32_t SavePrivateBytesToFile(const std::filesystem::path& path, const void* bytes, size_t n) {
  return CLV_PosixSystem::WriteFileAtomically(path, bytes, n, LVFilePermissions::kOwnerOnly);
}

int32_t CLV_OSFile::ReadContents() {
  // An empty path succeeds without reading anything.
  if (path_.IsEmpty()) return 0;
  CLV_MemoryBlock contents;
  // The file is read into a local block first, so data_ keeps its old contents when the read
  // fails.
  if (CLV_PosixSystem::ReadWholeFile(std::filesystem::path(path_.ToStdString()), contents) != 0)
    return kLVErrorFileAccess;
  data_ = std::move(contents);
  return 0;
}

int32_t CLV_OSFile::WriteContents() {
  // Saved as one sized block whose length word is not stored: exactly the data bytes.
  CLV_MemoryBlock framed;
  CLV_MemoryStream stream(framed);
  stream.WriteData(data_);
  return SaveStreamToFile(std::filesystem::path(path_.ToStdString()), stream, false) == 0
             ? 0
             : kLVErrorFileAccess;
}

CLV_StStreamReadBlock::CLV_StStreamReadBlock(CLV_Stream& stream, uint32_t tag) : stream_(stream), tag_(tag) {
  // Both words are read before the tag is compared, so the version is consumed even when the
  // constructor throws.
  const uint32_t found = stream_.ReadInt32();
  version_ = stream_.ReadInt32();
  if (found != tag_) LV_THROW_CODE(kLVErrorBadRecord, "CLV_StStreamReadBlock::CLV_StStreamReadBlock");
}

CLV_StStreamReadBlock::~CLV_StStreamReadBlock() {
  // The trailing tag is consumed but never rejects the record.
  try {
    if (stream_.ReadInt32() != tag_)
      LV_THROW_CODE(kLVErrorBadRecord, "CLV_StStreamReadBlock::~CLV_StStreamReadBlock");
  } catch (const CLV_Exception&) {
  }
}

CLV_StStreamWriteBlock::CLV_StStreamWriteBlock(CLV_Stream& stream, uint32_t tag, uint32_t version)
    : stream_(stream), tag_(tag) {
  stream_.WriteInt32(tag_);
  stream_.WriteInt32(version);
}

// Exceptions are swallowed, since a destructor that throws while the stack unwinds would end the
// program.
CLV_StStreamWriteBlock::~CLV_StStreamWriteBlock() {
  try {
    stream_.WriteInt32(tag_);
  } catch (...) {
  }
}

void CLV_MemoryBlockStreamCheck::Check() const {
  // Compares the bytes consumed since construction with the declared length, in unsigned
  // arithmetic.
  if (stream_.Position() - start_ != declared_)
    LV_THROW("corrupted data block", "CLV_MemoryBlockStreamCheck::Check");
}
