/*
 * In-memory data sources: a fixed buffer that is only read, and an append buffer that collects
 * written bytes up to a limit, can be read back from its own position and hands its bytes over
 * with TakeContents. Both seek through SeekWithin, which keeps each position inside the data.
 */
#include "CUT_DataSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Returns the new position, or -1 with the position unchanged when the target falls before 0 or
// past the end; e.g. length 10, position 4: offset 3 from current gives 7, offset 7 gives -1.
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
  // Only reading from the start is supported; any other mode fails.
  if (mode != kReadFromStart) return false;
  position_ = 0;
  return true;
}

size_t CUT_BufferDataSource::Read(void* buffer, size_t length) {
  const size_t n = std::min(length, bytes_.Length() - position_);
  if (n > 0) std::memcpy(buffer, bytes_.Bytes() + position_, n);
  position_ += n;
  return n;
}

int64_t CUT_BufferDataSource::Seek(int64_t offset, SeekOrigin origin) {
  return SeekWithin(position_, bytes_.Length(), offset, origin);
}

bool CLVUT_AppendBufferDataSource::Open(OpenMode mode) {
  if (mode == kWriteFromStart) {
    bytes_.SetLength(0);
    announced_ = 0;
  }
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
  // A write that would take the length past what the block's 32-bit length holds is refused
  // without setting limitReached_.
  if (length > UINT32_MAX - 16 - bytes_.Length()) return 0;
  // Two tests, so that limit_ - length is only computed when it cannot wrap.
  if (length > limit_ || bytes_.Length() > limit_ - length) {
    limitReached_ = true;
    return 0;
  }
  if (length == 0) return 0;
  const auto old = static_cast<size_t>(bytes_.Length());
  const size_t wanted = old + length;
  // A memory block adds a bounded step when it grows; room is made here instead, so that the
  // block is reallocated a few times in all. The room never passes the limit or what a block
  // can hold.
  size_t room = wanted;
  if (wanted > bytes_.Capacity()) {
    const size_t largest = std::min<size_t>(limit_, 0xFFFFFFF0u - 256);
    // E.g. capacity 1000, all used, a 10-byte write: room = max(1010, min(largest, 2000)) = 2000.
    room = std::max(room, std::min(largest, 2 * static_cast<size_t>(bytes_.Capacity())));
    if (old == 0) {
      const uint64_t announced = std::min<uint64_t>(announced_, kLargestAnnouncedRoom);
      room = std::max(room, static_cast<size_t>(std::min<uint64_t>(announced, largest)));
    }
  }
  // The length goes up to room to make that room, then back down to the bytes actually held.
  bytes_.SetLength(static_cast<uint32_t>(room));
  std::memcpy(bytes_.Bytes() + old, buffer, length);
  bytes_.SetLength(static_cast<uint32_t>(wanted));
  return length;
}

int64_t CLVUT_AppendBufferDataSource::Seek(int64_t offset, SeekOrigin origin) {
  return SeekWithin(readPosition_, bytes_.Length(), offset, origin);
}

CLV_MemoryBlock CLVUT_AppendBufferDataSource::TakeContents() {
  CLV_MemoryBlock taken(std::move(bytes_));
  // Leaves an empty block, so the source can be written again after its contents are taken.
  bytes_ = CLV_MemoryBlock();
  readPosition_ = 0;
  return taken;
}
