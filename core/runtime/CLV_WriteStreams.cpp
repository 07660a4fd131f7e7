/*
 * Implements the two chunked write streams. CheckGrowth caps each write so a stream never exceeds
 * the largest block length. The block stream fills fixed-size chunks and copies them out in order,
 * wiping each one as it goes. The file stream fills one buffer and empties it to the descriptor
 * whenever it is full or the owner calls Flush.
 */
#include "runtime/CLV_WriteStreams.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/CLV_Exception.h"

namespace {

// What a memory block could hold; a stream never grows beyond it either.
constexpr uint64_t kLargestLength = 0xFFFFFFF0u;

// The sum is taken in 64 bits so that a length near the cap plus a large count can't wrap past the
// check.
void CheckGrowth(uint32_t length, uint32_t count) {
  if (static_cast<uint64_t>(length) + count > kLargestLength)
    LV_THROW("Can't allocate", "CLV_System::Allocate");
}

}  // namespace

// --- CLV_ChunkedBlockStream ----------------------------------------------------------------------

bool CLV_ChunkedBlockStream::GetBytesAt(void*, uint32_t, uint32_t) const {
  return false;
}

void CLV_ChunkedBlockStream::PutBytes(const void* source, uint32_t count) {
  CheckGrowth(length_, count);
  const auto* from = static_cast<const uint8_t*>(source);
  while (count > 0) {
    // A new chunk starts when there is none or the last one is full. Writing 300 KiB to an empty
    // stream fills one 256 KiB chunk and puts 44 KiB in a second, leaving used_ at 44 KiB.
    if (chunks_.empty() || used_ == kChunkBytes) {
      chunks_.emplace_back(kChunkBytes);
      used_ = 0;
    }
    const uint32_t n = std::min(count, kChunkBytes - used_);
    std::memcpy(chunks_.back().Bytes() + used_, from, n);
    used_ += n;
    length_ += n;
    from += n;
    count -= n;
  }
}

void CLV_ChunkedBlockStream::MoveInto(CLV_MemoryBlock& block) {
  const uint32_t start = block.Length();
  CheckGrowth(start, length_);
  block.SetLength(start + length_);
  uint32_t offset = start;
  for (size_t i = 0; i < chunks_.size(); ++i) {
    // Every chunk but the last is full; the last holds used_ bytes.
    const uint32_t n = i + 1 == chunks_.size() ? used_ : kChunkBytes;
    std::memcpy(block.Bytes() + offset, chunks_[i].Bytes(), n);
    offset += n;
    chunks_[i] = CLV_MemoryBlock();  // wiped and freed now, not after the last copy
  }
  chunks_.clear();
  used_ = length_ = 0;
}

void CLV_ChunkedBlockStream::MoveInto(CLV_Stream& stream) {
  for (size_t i = 0; i < chunks_.size(); ++i) {
    stream.PutBytes(chunks_[i].Bytes(), i + 1 == chunks_.size() ? used_ : kChunkBytes);
    chunks_[i] = CLV_MemoryBlock();
  }
  chunks_.clear();
  used_ = length_ = 0;
}

// --- CLV_FileWriteStream -------------------------------------------------------------------------

bool CLV_FileWriteStream::GetBytesAt(void*, uint32_t, uint32_t) const {
  return false;
}

void CLV_FileWriteStream::PutBytes(const void* source, uint32_t count) {
  CheckGrowth(length_, count);
  // The length counts every byte offered, even those a failed write later drops.
  length_ += count;
  const auto* from = static_cast<const uint8_t*>(source);
  while (count > 0) {
    // A full buffer is emptied first; after a write error, the rest of this call is dropped.
    if (used_ == kBufferBytes && Flush() != 0) return;
    const uint32_t n = std::min(count, kBufferBytes - used_);
    std::memcpy(buffer_.Bytes() + used_, from, n);
    used_ += n;
    from += n;
    count -= n;
  }
}

int32_t CLV_FileWriteStream::Flush() {
  const uint8_t* p = buffer_.Bytes();
  uint32_t left = used_;
  while (error_ == 0 && left > 0) {
    const ssize_t written = ::write(fd_, p, left);
    if (written < 0) {
      // On EINTR the write is retried. Any other error is kept in error_, which ends the loop with
      // the remaining bytes unwritten.
      if (errno != EINTR) error_ = errno;
      continue;
    }
    p += written;
    left -= static_cast<uint32_t>(written);
  }
  // The bytes written (or dropped after a failure) are not kept in the buffer.
  LVSecureZero(buffer_.Bytes(), used_);
  used_ = 0;
  return error_;
}
