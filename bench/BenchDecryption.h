#pragma once
// The pure decryption of a wallet file, the yardstick of the open benchmarks: OpenSSL's Blowfish
// with one key setup decrypting every encrypted part of the file (the reference buffer and each
// entry's secret block), nothing else.

// OpenSSL's low-level Blowfish is deprecated; it is the reference here on purpose.
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <openssl/blowfish.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BenchWallets.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_Stream.h"

namespace lvbench {

// The best of several runs, in seconds.
inline double Best(int runs, const std::function<void()>& action) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    action();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// The processor time this process has used, in seconds: on a machine shared with other work it
// counts only this program's own turns.
inline double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The best of several runs in processor time.
inline double BestCpu(int runs, const std::function<void()>& action) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const double start = ProcessCpuSeconds();
    action();
    best = std::min(best, ProcessCpuSeconds() - start);
  }
  return best;
}

// Every encrypted part of the file: the reference buffer and each entry's secret block.
inline std::vector<CLV_MemoryBlock> EncryptedParts(const CLV_MemoryBlock& file) {
  std::vector<CLV_MemoryBlock> parts;
  CLV_MemoryStream stream(const_cast<CLV_MemoryBlock&>(file));
  stream.ReadInt32();  // "LV_4"
  stream.ReadInt32();  // "Fish"
  stream.ReadData(parts.emplace_back());
  CLV_MemoryBlock skip;
  stream.ReadInt32();
  stream.ReadData(skip);  // "Pref"
  stream.ReadInt32();
  stream.ReadData(skip);  // "Dele"
  stream.ReadInt32();
  stream.ReadString();
  stream.ReadString();  // "SyIn"
  CLV_MemoryBlock record;
  while (!stream.AtEnd()) {
    stream.ReadInt32();  // "Pdat"
    stream.ReadData(record);
    CLV_MemoryStream recordStream(record);
    recordStream.ReadInt32();
    recordStream.ReadString();
    recordStream.ReadByte();
    recordStream.ReadByte();
    recordStream.ReadString();
    recordStream.ReadData(skip);
    recordStream.ReadInt32();
    recordStream.ReadData(parts.emplace_back());
  }
  return parts;
}

// What OpenSSL needs for the same work: one key setup and the decryption of every part.
// In processor time with cpuTime, else in wall-clock time.
inline double OpenSslDecryptTime(const std::vector<CLV_MemoryBlock>& parts, int runs, bool cpuTime = false) {
  std::vector<uint8_t> buffer;
  return (cpuTime ? BestCpu : Best)(runs, [&] {
    BF_KEY key;
    BF_set_key(&key, static_cast<int>(std::char_traits<char>::length(kPassword)),
               reinterpret_cast<const unsigned char*>(kPassword));
    for (const CLV_MemoryBlock& part : parts) {
      buffer.assign(part.Bytes(), part.Bytes() + part.Length());
      for (size_t i = 0; i + 8 <= buffer.size(); i += 8) {
        BF_ecb_encrypt(buffer.data() + i, buffer.data() + i, &key, BF_DECRYPT);
      }
    }
  });
}

}  // namespace lvbench
