/*
 * Provides in-memory data sources: a read-only one over a fixed block, and an appendable one that
 * collects writes up to a limit and can be read back or taken whole. Both seek through SeekWithin.
 * Open resets the read position, so it belongs before reading.
 */
#include "CUT_DataSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A target outside 0..length returns -1 and leaves position unchanged. For example, with length 10
// and position 4, offset -6 from the current position gives -2 and is refused.
int64_t SeekWithin(size_t& position, size_t length, int64_t offset, CUT_DataSource::SeekOrigin origin) {
  int64_t base = 0;
  if (origin == CUT_DataSource::kFromCurrent) base = static_cast<int64_t>(position);
  if (origin == CUT_DataSource::kFromEnd) base = static_cast<int64_t>(length);
  const int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(length)) return -1;
  position = static_cast<size_t>(target);
  return target;
}

}  // namespace

bool CUT_BufferDataSource::Open(OpenMode mode) {
  if (mode != kReadFromStart) return false;
  position_ = 0;
  return true;
}

size_t CUT_BufferDataSource::Read(void* buffer, size_t length) {
  // Seek keeps position_ within the length, so the subtraction cannot wrap; at the end, n is 0.
  const size_t n = std::min(length, bytes_.Length() - position_);
  if (n > 0) std::memcpy(buffer, bytes_.Bytes() + position_, n);
  position_ += n;
  return n;
}

int64_t CUT_BufferDataSource::Seek(int64_t offset, SeekOrigin origin) {
  return SeekWithin(position_, bytes_.Length(), offset, origin);
}

bool CLVUT_AppendBufferDataSource::Open(OpenMode mode) {
  if (mode == kWriteFromStart) bytes_.SetLength(0);
  readPosition_ = 0;
  limitReached_ = false;
  return true;
}

size_t CLVUT_AppendBufferDataSource::Read(void* buffer, size_t length) {
  const size_t n = std::min(length, bytes_.Length() - readPosition_);
  if (n > 0) std::memcpy(buffer, bytes_.Bytes() + readPosition_, n);
  readPosition_ += n;
  return n;
}

size_t CLVUT_AppendBufferDataSource::Write(const void* buffer, size_t length) {
  // Keeps the block within 32 bits with 16 bytes spare; this refusal does not set limitReached_.
  if (length > UINT32_MAX - 16 - bytes_.Length()) return 0;
  // Split into two checks so that limit_ - length cannot underflow. For example, with limit 100,
  // length 30 and 80 bytes held, 80 > 70, so the write is refused.
  if (length > limit_ || bytes_.Length() > limit_ - length) {
    limitReached_ = true;
    return 0;
  }
  bytes_.AppendBytes(buffer, static_cast<uint32_t>(length));
  return length;
}

int64_t CLVUT_AppendBufferDataSource::Seek(int64_t offset, SeekOrigin origin) {
  return SeekWithin(readPosition_, bytes_.Length(), offset, origin);
}

CLV_MemoryBlock CLVUT_AppendBufferDataSource::TakeContents() {
  CLV_MemoryBlock taken(std::move(bytes_));
  // Resetting the moved-from block leaves the source empty and ready for writing again.
  bytes_ = CLV_MemoryBlock();
  readPosition_ = 0;
  return taken;
}
