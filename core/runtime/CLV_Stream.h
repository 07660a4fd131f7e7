#pragma once
// Big-endian serialization of every stored and transmitted record. Reading moves the position;
// writing always appends. Files are read into memory whole; they are written from memory whole or,
// when large, as they are made (SaveWrittenToFile).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_Object.h"
#include "runtime/CLV_String.h"

// A four-letter tag as the 32-bit value that, written big-endian, shows its letters in order.
constexpr uint32_t LVTag(const char (&text)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

struct CLV_Color {
  uint16_t red = 0, green = 0, blue = 0;
  friend bool operator==(const CLV_Color&, const CLV_Color&) = default;
};

struct CLV_Rect {
  int16_t v[4] = {0, 0, 0, 0};  // in the order stored
  friend bool operator==(const CLV_Rect&, const CLV_Rect&) = default;
};

class CLV_Stream {
 public:
  virtual ~CLV_Stream() = default;

  virtual uint32_t GetLength() const = 0;
  virtual bool GetBytesAt(void* destination, uint32_t position, uint32_t count) const = 0;
  virtual void PutBytes(const void* source, uint32_t count) = 0;

  // Reading.
  void GetBytes(void* destination, uint32_t n);
  uint8_t ReadByte();
  uint16_t ReadInt16();
  uint32_t ReadInt32();
  void ReadData(CLV_MemoryBlock& block);
  CLV_String ReadString();
  CLV_String ReadSystemString();
  CLV_String ReadPascalString();
  CLV_Color ReadColor();
  CLV_Rect ReadRect();
  bool PeekInt32(uint32_t& value) const;
  bool ScanForInt32(uint32_t value);
  bool AtEnd() const { return position_ >= GetLength(); }
  uint32_t Position() const { return position_; }
  void SetPosition(uint32_t position) { position_ = position; }
  uint32_t Remaining() const { return AtEnd() ? 0 : GetLength() - position_; }

  // Writing.
  void WriteByte(uint8_t value);
  void WriteInt16(uint16_t value);
  void WriteInt32(uint32_t value);
  void WriteData(const CLV_MemoryBlock& block) { WriteData(block.Bytes(), block.Length()); }
  void WriteData(const void* bytes, uint32_t n);
  void WriteString(const CLV_String& text) { WriteData(text); }
  void WriteBytes(const CLV_MemoryBlock& block) { PutBytes(block.Bytes(), block.Length()); }
  void WriteColor(const CLV_Color& color);
  void WriteRect(const CLV_Rect& rect);

  bool NativeOrder() const { return nativeOrder_; }
  void SetNativeOrder(bool native) { nativeOrder_ = native; }

 private:
  uint32_t position_ = 0;
  bool nativeOrder_ = false;
};

// A stream over a memory block that it does not own.
class CLV_MemoryStream : public CLV_Stream {
 public:
  explicit CLV_MemoryStream(CLV_MemoryBlock& block) : block_(&block) {}

  uint32_t GetLength() const override { return block_->Length(); }
  bool GetBytesAt(void* destination, uint32_t position, uint32_t count) const override;
  void PutBytes(const void* source, uint32_t count) override { block_->AppendBytes(source, count); }

  CLV_MemoryBlock& Block() const { return *block_; }

 private:
  CLV_MemoryBlock* block_;
};

// A memory stream that owns its block (what the whole-file operations create).
class CLV_OwningMemoryStream : public CLV_MemoryStream {
 public:
  CLV_OwningMemoryStream() : CLV_MemoryStream(owned_) {}
  CLV_OwningMemoryStream(const CLV_OwningMemoryStream&) = delete;
  CLV_OwningMemoryStream& operator=(const CLV_OwningMemoryStream&) = delete;

 private:
  CLV_MemoryBlock owned_;
};

// Whole-file access. Paths are the platform's (UTF-8 on this system). Results are 0, the system
// error code (errno) or a kLVFileError code of CLV_PosixSystem (CLV_PosixSystem::FileErrorText
// gives the text for any of them). Only regular files are read or replaced.
// An empty path gives a new empty stream. With missingIsEmpty, a missing file or folder gives an
// empty stream and success.
int32_t LoadFileIntoStream(const std::filesystem::path& path, std::unique_ptr<CLV_MemoryStream>& stream,
                           bool missingIsEmpty);
void CreateEmptyStream(std::unique_ptr<CLV_MemoryStream>& stream);
// Writes the stream's block (all of it with whole set, else all but its first 4 bytes) to a
// temporary file beside the target, flushes it and renames it over the target, so that a crash
// or a full disk never leaves a half-written file.
int32_t SaveStreamToFile(const std::filesystem::path& path, const CLV_MemoryStream& stream, bool whole);
int32_t SaveBytesToFile(const std::filesystem::path& path, const void* bytes, size_t n);
// The same for contents written to a stream as they are made (through a buffer of a fixed size),
// so that a large file is never held whole in memory. An exception that write raises ends the save
// with nothing replaced and is raised again here.
int32_t SaveWrittenToFile(const std::filesystem::path& path, const std::function<void(CLV_Stream&)>& write);
// The same for files that hold secrets in clear text (exports): the file is made 0600 (owner
// only) whatever the mode of the file it replaces.
int32_t SavePrivateBytesToFile(const std::filesystem::path& path, const void* bytes, size_t n);

// A file read and written as a whole.
class CLV_OSFile : public CLV_Object {
 public:
  CLV_OSFile() = default;
  explicit CLV_OSFile(const CLV_String& path) : path_(path) {}

  int32_t ReadContents();   // 0, or 11 when the file cannot be read
  int32_t WriteContents();  // 0, or 11 on failure

  CLV_String& Path() { return path_; }
  CLV_MemoryBlock& Data() { return data_; }

 private:
  CLV_String path_;
  CLV_MemoryBlock data_;
};

// Framing of a versioned record on reading: the constructor reads the leading tag (code 7 when
// it is not the class's tag) and the version; the destructor consumes the trailing tag and never
// rejects the record for it.
class CLV_StStreamReadBlock {
 public:
  CLV_StStreamReadBlock(CLV_Stream& stream, uint32_t tag);
  ~CLV_StStreamReadBlock();
  CLV_StStreamReadBlock(const CLV_StStreamReadBlock&) = delete;
  CLV_StStreamReadBlock& operator=(const CLV_StStreamReadBlock&) = delete;

  uint32_t Version() const { return version_; }

 private:
  CLV_Stream& stream_;
  uint32_t tag_;
  uint32_t version_ = 0;
};

// Framing of a versioned record on writing: tag and version now, the tag again at the end of
// the scope (also when a field write fails).
class CLV_StStreamWriteBlock {
 public:
  CLV_StStreamWriteBlock(CLV_Stream& stream, uint32_t tag, uint32_t version);
  ~CLV_StStreamWriteBlock();
  CLV_StStreamWriteBlock(const CLV_StStreamWriteBlock&) = delete;
  CLV_StStreamWriteBlock& operator=(const CLV_StStreamWriteBlock&) = delete;

 private:
  CLV_Stream& stream_;
  uint32_t tag_;
};

// Checks that a nested block consumed exactly its declared length.
class CLV_MemoryBlockStreamCheck {
 public:
  CLV_MemoryBlockStreamCheck(const CLV_Stream& stream, uint32_t declaredLength)
      : stream_(stream), start_(stream.Position()), declared_(declaredLength) {}
  void Check() const;  // "corrupted data block" when the consumed size differs

 private:
  const CLV_Stream& stream_;
  uint32_t start_;
  uint32_t declared_;
};
