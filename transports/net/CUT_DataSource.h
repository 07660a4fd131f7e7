#pragma once
// Bodies of HTTP transfers: a request body is read from a source, a response body is written
// into a sink. The client rewinds both before every retry, so a retried upload sends the whole
// body again and a retried download does not keep the bytes of the failed attempt.

#include <cstddef>
#include <cstdint>

#include "runtime/CLV_MemoryBlock.h"

class CUT_DataSource {
 public:
  enum OpenMode : int32_t { kReadFromStart = 0, kWriteFromStart = 1, kAppend = 2 };
  enum SeekOrigin : int32_t { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

  CUT_DataSource() = default;
  CUT_DataSource(const CUT_DataSource&) = delete;
  CUT_DataSource& operator=(const CUT_DataSource&) = delete;
  virtual ~CUT_DataSource() = default;

  virtual bool Open(OpenMode mode) = 0;
  virtual void Close() {}
  // Bytes read into buffer (0 at the end).
  virtual size_t Read(void* buffer, size_t length) = 0;
  // Bytes taken from buffer; fewer than length means the sink is full or refuses.
  virtual size_t Write(const void* buffer, size_t length) = 0;
  // The new position; with kFromEnd and offset 0, the length of the contents. -1 when refused.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  // What the sender says the coming body holds (its Content-Length). Only a hint for room made
  // in advance: the sender is not trusted, and the bytes that really arrive decide.
  virtual void ExpectLength(uint64_t) {}

  // The length of the contents; the position stays where it was.
  int64_t Length() {
    const int64_t position = Seek(0, kFromCurrent);
    const int64_t length = Seek(0, kFromEnd);
    if (position >= 0) Seek(position, kFromStart);
    return length;
  }
};

// Reads a fixed byte buffer; writes are refused. The bytes are copied into a wiping block, so
// the source does not depend on the lifetime of what it was made from.
class CUT_BufferDataSource : public CUT_DataSource {
 public:
  explicit CUT_BufferDataSource(const CLV_MemoryBlock& bytes) : bytes_(bytes) {}
  CUT_BufferDataSource(const void* bytes, uint32_t length) : bytes_(bytes, length) {}

  bool Open(OpenMode mode) override;
  size_t Read(void* buffer, size_t length) override;
  size_t Write(const void*, size_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override;

  const CLV_MemoryBlock& Bytes() const { return bytes_; }

 private:
  CLV_MemoryBlock bytes_;
  size_t position_ = 0;
};

// Collects a response body in a block that grows as bytes arrive and wipes whatever it releases
// (a response may be a wallet). The block's room doubles whenever it is full, and the first bytes
// get the room the sender announced, up to the limit and kLargestAnnouncedRoom: a body arriving
// in many small pieces is copied a few times in all, not once per piece.
class CLVUT_AppendBufferDataSource : public CUT_DataSource {
 public:
  // Far beyond any wallet sent today; a larger body grows by doubling as it arrives.
  static constexpr size_t kLargestAnnouncedRoom = 64 * 1024 * 1024;

  bool Open(OpenMode mode) override;
  size_t Read(void* buffer, size_t length) override;
  size_t Write(const void* buffer, size_t length) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  void ExpectLength(uint64_t length) override { announced_ = length; }

  const CLV_MemoryBlock& Contents() const { return bytes_; }
  CLV_MemoryBlock TakeContents();
  // Refuses bytes beyond this many (the transfer then fails), so that a hostile answer cannot
  // fill the memory; and tells whether that happened since the last Open.
  void SetLimit(size_t bytes) { limit_ = bytes; }
  bool LimitReached() const { return limitReached_; }

 private:
  CLV_MemoryBlock bytes_;
  size_t readPosition_ = 0;
  size_t limit_ = SIZE_MAX;
  bool limitReached_ = false;
  uint64_t announced_ = 0;
};
