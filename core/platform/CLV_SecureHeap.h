#pragma once
// Memory for secrets: every block of the core (passwords, keys, decrypted entries) and the
// cipher's key schedule live here. Its pages are excluded from core files (MADV_DONTDUMP) and
// locked into RAM (mlock) as far as the process's limit allows; beyond the limit they are only
// excluded, quietly. Everything handed back is wiped before it can be reused or unmapped.
//
// Layout, so that the cost per block stays that of an ordinary allocator: blocks up to
// kLargestPooledBlock bytes come from slabs of kSlabBytes, one slab per size class at a time,
// and the madvise/mlock calls are made once per slab; larger blocks get a mapping of their own
// (of a rounded length; the last few released ones are kept, wiped, for the next blocks of
// their size). Empty slabs beyond one per size class go back to the system.
// Every mapping starts at a multiple of kSlabBytes with a small header, so that a block's
// mapping is found from its address alone.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

class CLV_SecureHeap {
 public:
  static constexpr size_t kSlabBytes = 64 * 1024;
  static constexpr size_t kLargestPooledBlock = 8192;

  // n zeroed bytes, aligned to 16 bytes; null when the system has no memory left.
  static void* Allocate(size_t n);
  // Wipes and returns a block of this heap (null is accepted). When the heap's bookkeeping does
  // not recognise the pointer as one of its blocks, the memory is left alone and false returned.
  static bool Release(void* p);

  // For a process that ends now: wipes the bytes of every block, handed out or released, in one
  // pass over the heap's memory, instead of block by block as each is released. Blocks still
  // handed out hold zeros afterwards, their guards too: nothing may use or release them, and the
  // process must end without running destructors (_exit).
  static void WipeEverything();

  // Whether new mappings are locked (they are by default). Benchmarks compare both; already
  // mapped memory keeps what it has.
  static void SetLocking(bool enabled);

  struct Statistics {
    size_t mappedBytes = 0;
    size_t lockedBytes = 0;    // mappings the kernel agreed to lock
    size_t excludedBytes = 0;  // mappings marked MADV_DONTDUMP
    size_t lockFailures = 0;   // mappings left unlocked because of the limit
  };
  static Statistics CurrentStatistics();
};

// A plain value (a key schedule) in the secure heap, zeroed at first, wiped when released.
template <class T>
class CLV_SecretValue {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  CLV_SecretValue() : value_(static_cast<T*>(CLV_SecureHeap::Allocate(sizeof(T)))) {
    if (value_ == nullptr) throw std::bad_alloc();
  }
  CLV_SecretValue(const CLV_SecretValue& other) : CLV_SecretValue() { *value_ = *other.value_; }
  CLV_SecretValue& operator=(const CLV_SecretValue& other) {
    *value_ = *other.value_;
    return *this;
  }
  ~CLV_SecretValue() { CLV_SecureHeap::Release(value_); }

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_; }
  const T* operator->() const { return value_; }

 private:
  T* value_;
};
