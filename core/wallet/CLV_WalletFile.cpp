#include "wallet/CLV_WalletFile.h"

#include "platform/CLV_PosixSystem.h"
#include "wallet/CLV_Document.h"

namespace {

uint32_t TagAt(const CLV_MemoryBlock& block, uint32_t offset) {
  const uint8_t* b = block.Bytes() + offset;
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

}  // namespace

bool LVHasWalletStart(const CLV_MemoryBlock& start) {
  const uint32_t length = start.Length();
  if (length >= 4 && TagAt(start, 0) == CLV_Document::kTagFish) return true;
  return length >= 8 && TagAt(start, 0) == CLV_Document::kTagFile &&
         TagAt(start, 4) == CLV_Document::kTagFish;
}

int32_t LVReadWalletFile(const std::filesystem::path& path, CLV_MemoryBlock& bytes) {
  return CLV_PosixSystem::ReadWholeFileIfStartWanted(path, bytes, kLVWalletStartLength, LVHasWalletStart);
}
