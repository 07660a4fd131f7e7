#pragma once
// Write-only streams for large outputs (a whole wallet file). A memory block grows by a bounded
// step, so appending a large file to one bit by bit copies it over and over; these streams keep
// their bytes in chunks of a fixed size instead, so that every byte is copied a bounded number of
// times whatever the size of the file. Both keep their chunks in the secure heap (a wallet's
// categories and UUIDs are stored in clear) and wipe them when they let go of them.

#include <cstdint>
#include <vector>

#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_Stream.h"

// Collects what is written in chunks, then hands it over as one block.
class CLV_ChunkedBlockStream : public CLV_Stream {
 public:
  static constexpr uint32_t kChunkBytes = 256 * 1024;

  uint32_t GetLength() const override { return length_; }
  // Write-only: nothing can be read back.
  bool GetBytesAt(void* destination, uint32_t position, uint32_t count) const override;
  void PutBytes(const void* source, uint32_t count) override;

  // Appends everything written to the block (sized once), releasing each chunk as soon as it is
  // copied; the stream is empty afterwards.
  void MoveInto(CLV_MemoryBlock& block);
  // The same for any other stream, one chunk at a time.
  void MoveInto(CLV_Stream& stream);

 private:
  std::vector<CLV_MemoryBlock> chunks_;  // each of kChunkBytes; the last one filled up to used_
  uint32_t used_ = 0;
  uint32_t length_ = 0;
};

// Writes to an open file through a buffer of a fixed size. A failed write is kept (errno) and
// every later write is dropped; the owner checks Flush's result before it keeps the file.
class CLV_FileWriteStream : public CLV_Stream {
 public:
  static constexpr uint32_t kBufferBytes = 256 * 1024;

  explicit CLV_FileWriteStream(int fd) : fd_(fd), buffer_(kBufferBytes) {}

  uint32_t GetLength() const override { return length_; }
  bool GetBytesAt(void* destination, uint32_t position, uint32_t count) const override;
  void PutBytes(const void* source, uint32_t count) override;

  // Writes what the buffer holds; 0 or the first write error (errno).
  int32_t Flush();

 private:
  int fd_;
  CLV_MemoryBlock buffer_;
  uint32_t used_ = 0;
  uint32_t length_ = 0;
  int32_t error_ = 0;
};
