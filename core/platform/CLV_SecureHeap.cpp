#include "platform/CLV_SecureHeap.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>

// Under AddressSanitizer the heap tells it which bytes are handed out, so that overflows and
// uses after release inside a slab are still found, and LeakSanitizer scans the mappings for the
// pointers they hold (arrays of objects keep their pointers in blocks).
#if defined(__SANITIZE_ADDRESS__)
#define LV_WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LV_WITH_ASAN 1
#endif
#endif
#ifdef LV_WITH_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#ifdef LV_WITH_ASAN
void Poison(void* p, size_t n) {
  ASAN_POISON_MEMORY_REGION(p, n);
}
void Unpoison(void* p, size_t n) {
  ASAN_UNPOISON_MEMORY_REGION(p, n);
}
void RegisterRoot(void* p, size_t n) {
  __lsan_register_root_region(p, n);
}
void UnregisterRoot(void* p, size_t n) {
  __lsan_unregister_root_region(p, n);
}
#else
void Poison(void*, size_t) {}
void Unpoison(void*, size_t) {}
void RegisterRoot(void*, size_t) {}
void UnregisterRoot(void*, size_t) {}
#endif

constexpr size_t kSlabBytes = CLV_SecureHeap::kSlabBytes;
constexpr size_t kHeaderBytes = 80;
constexpr uint32_t kSlabMagic = 0x4C56534Cu;   // "LVSL"
constexpr uint32_t kLargeMagic = 0x4C564C47u;  // "LVLG"

// Size classes: steps of 16 bytes up to 256, then four per doubling up to the largest pooled
// block, so that no block wastes more than a quarter of its slot.
constexpr size_t kSmallClasses = 16;
constexpr size_t kClassCount = kSmallClasses + 4 * 5;

constexpr size_t ClassBytes(size_t index) {
  if (index < kSmallClasses) return (index + 1) * 16;
  const size_t doubling = (index - kSmallClasses) / 4;
  const size_t quarter = (index - kSmallClasses) % 4;
  const size_t base = size_t{256} << doubling;
  return base + (quarter + 1) * (base / 4);
}
static_assert(ClassBytes(kClassCount - 1) == CLV_SecureHeap::kLargestPooledBlock);

constexpr size_t ClassOf(size_t n) {
  if (n <= 256) return n == 0 ? 0 : (n + 15) / 16 - 1;
  const size_t power = std::bit_width(n - 1) - 1;  // 2^power < n <= 2^(power + 1)
  const size_t step = size_t{1} << (power - 2);
  return kSmallClasses + (power - 8) * 4 + (n - (size_t{1} << power) + step - 1) / step - 1;
}
static_assert(ClassOf(16) == 0 && ClassOf(17) == 1 && ClassOf(256) == 15 && ClassOf(257) == 16 &&
              ClassBytes(ClassOf(320)) == 320 && ClassBytes(ClassOf(321)) == 384 &&
              ClassOf(8192) == kClassCount - 1);

// The header at the start of every mapping.
struct Mapping {
  uint32_t magic;
  uint32_t sizeClass;
  size_t length;
  size_t requested;  // a large block's size as asked for: the bytes that may have been written
  void* freeList;    // released slots, linked through their first word
  Mapping* previous;
  Mapping* next;          // slabs of the class with a free slot
  Mapping* olderMapping;  // every mapping of the heap, for WipeEverything
  Mapping* newerMapping;
  uint16_t slotBytes;
  uint16_t slots;
  uint32_t used;
  uint32_t carved;  // slots handed out at least once; the rest have never been touched
  bool locked;
};
static_assert(sizeof(Mapping) <= kHeaderBytes);

// Large blocks get mappings of rounded lengths, eight steps per doubling (and whole pages), so
// that a released mapping can serve the next blocks of about its size: an array that grows by
// a few hundred bytes at a time alternates between two mappings instead of mapping, faulting
// in and unmapping a new one at every step.
size_t LargeMappingLength(size_t n) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t wanted = kHeaderBytes + n;
  const size_t power = std::bit_width(wanted - 1) - 1;
  const size_t step = std::max(page, (size_t{1} << power) / 8);
  return (wanted + step - 1) / step * step;
}

// Released large mappings kept for reuse (wiped, still excluded and locked), the oldest given
// back first.
constexpr size_t kCachedMappings = 4;
constexpr size_t kLargestCachedMapping = 4 << 20;

uint8_t* Body(Mapping* m) {
  return reinterpret_cast<uint8_t*>(m) + kHeaderBytes;
}

class Heap {
 public:
  constexpr Heap() = default;

  void* Allocate(size_t n);
  bool Release(void* p);
  void WipeEverything();
  void SetLocking(bool enabled) { locking_.store(enabled); }
  CLV_SecureHeap::Statistics Statistics() const {
    CLV_SecureHeap::Statistics s;
    s.mappedBytes = mapped_.load();
    s.lockedBytes = locked_.load();
    s.excludedBytes = excluded_.load();
    s.lockFailures = lockFailures_.load();
    return s;
  }

 private:
  Mapping* Map(size_t length);
  void Unmap(Mapping* m);
  void PushPartial(Mapping* m);
  void RemovePartial(Mapping* m);
  // The list of every mapping; both under lock_.
  void Register(Mapping* m);
  void Forget(Mapping* m);

  std::mutex lock_;
  Mapping* partial_[kClassCount] = {};
  Mapping* cached_[kCachedMappings] = {};
  Mapping* newest_ = nullptr;
  std::atomic<bool> locking_{true};
  std::atomic<size_t> mapped_{0};
  std::atomic<size_t> locked_{0};
  std::atomic<size_t> excluded_{0};
  std::atomic<size_t> lockFailures_{0};
};

// Constant-initialised and never destroyed: blocks are released until the very end of the
// process, by destructors of other static objects too.
static_assert(std::is_trivially_destructible_v<Heap>);
constinit Heap gHeap;

// A fresh zeroed mapping at a multiple of kSlabBytes, excluded from core files and locked when
// the limit allows.
Mapping* Heap::Map(size_t length) {
  const size_t span = length + kSlabBytes;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + kSlabBytes - 1) & ~(kSlabBytes - 1);
  const size_t head = start - reinterpret_cast<uintptr_t>(raw);
  if (head != 0) ::munmap(raw, head);
  if (span - head - length != 0) ::munmap(reinterpret_cast<void*>(start + length), span - head - length);
  auto* m = reinterpret_cast<Mapping*>(start);
  m->length = length;
  if (::madvise(m, length, MADV_DONTDUMP) == 0) excluded_ += length;
  m->locked = false;
  if (locking_.load()) {
    // Over the limit (RLIMIT_MEMLOCK for a user without CAP_IPC_LOCK) the memory stays
    // unlocked: still out of core files, and the program keeps working.
    m->locked = ::mlock(m, length) == 0;
    if (m->locked) {
      locked_ += length;
    } else {
      ++lockFailures_;
    }
  }
  mapped_ += length;
  RegisterRoot(m, length);
  return m;
}

void Heap::Unmap(Mapping* m) {
  const size_t length = m->length;
  const bool locked = m->locked;
  m->magic = 0;
  UnregisterRoot(m, length);
  Unpoison(m, length);
  mapped_ -= length;
  excluded_ -= length;
  if (locked) {
    ::munlock(m, length);
    locked_ -= length;
  }
  ::munmap(m, length);
}

void Heap::Register(Mapping* m) {
  m->olderMapping = newest_;
  m->newerMapping = nullptr;
  if (newest_ != nullptr) newest_->newerMapping = m;
  newest_ = m;
}

void Heap::Forget(Mapping* m) {
  if (m->newerMapping != nullptr) {
    m->newerMapping->olderMapping = m->olderMapping;
  } else {
    newest_ = m->olderMapping;
  }
  if (m->olderMapping != nullptr) m->olderMapping->newerMapping = m->newerMapping;
}

void Heap::WipeEverything() {
  std::lock_guard guard(lock_);
  for (Mapping* m = newest_; m != nullptr; m = m->olderMapping) {
    // A slab's slots beyond the carved ones were never handed out. A large block is wiped whole:
    // its requested length may be changing in another thread, which reuses a cached mapping
    // without the lock.
    const size_t used = m->magic == kSlabMagic ? size_t{m->carved} * m->slotBytes : m->length - kHeaderBytes;
    Unpoison(Body(m), used);
    ::explicit_bzero(Body(m), used);
  }
}

void Heap::PushPartial(Mapping* m) {
  Mapping*& head = partial_[m->sizeClass];
  m->previous = nullptr;
  m->next = head;
  if (head != nullptr) head->previous = m;
  head = m;
}

void Heap::RemovePartial(Mapping* m) {
  if (m->previous != nullptr) {
    m->previous->next = m->next;
  } else {
    partial_[m->sizeClass] = m->next;
  }
  if (m->next != nullptr) m->next->previous = m->previous;
  m->previous = m->next = nullptr;
}

void* Heap::Allocate(size_t n) {
  if (n > CLV_SecureHeap::kLargestPooledBlock) {
    if (n > (size_t{1} << 40)) return nullptr;
    const size_t length = LargeMappingLength(n);
    Mapping* m = nullptr;
    {
      std::lock_guard guard(lock_);
      for (Mapping*& cached : cached_) {
        if (cached != nullptr && cached->length == length) {
          m = std::exchange(cached, nullptr);
          break;
        }
      }
    }
    if (m == nullptr) {
      m = Map(length);
      if (m == nullptr) return nullptr;
      m->magic = kLargeMagic;
      Poison(Body(m), length - kHeaderBytes);
      std::lock_guard guard(lock_);
      Register(m);
    }
    m->requested = n;
    Unpoison(Body(m), n);
    return Body(m);
  }
  const size_t sizeClass = ClassOf(n);
  uint8_t* slot = nullptr;
  {
    std::lock_guard guard(lock_);
    Mapping* m = partial_[sizeClass];
    if (m == nullptr) {
      m = Map(kSlabBytes);
      if (m == nullptr) return nullptr;
      m->magic = kSlabMagic;
      m->sizeClass = static_cast<uint32_t>(sizeClass);
      m->slotBytes = static_cast<uint16_t>(ClassBytes(sizeClass));
      m->slots = static_cast<uint16_t>((kSlabBytes - kHeaderBytes) / m->slotBytes);
      m->used = m->carved = 0;
      m->freeList = nullptr;
      Poison(Body(m), kSlabBytes - kHeaderBytes);
      PushPartial(m);
      Register(m);
    }
    if (m->freeList != nullptr) {
      slot = static_cast<uint8_t*>(m->freeList);
      Unpoison(slot, sizeof(void*));
      std::memcpy(&m->freeList, slot, sizeof(void*));
      std::memset(slot, 0, sizeof(void*));  // the rest of the slot was wiped on release
    } else {
      slot = Body(m) + static_cast<size_t>(m->carved) * m->slotBytes;
      ++m->carved;
    }
    if (++m->used == m->slots) RemovePartial(m);
  }
  Unpoison(slot, n);
  return slot;
}

bool Heap::Release(void* p) {
  if (p == nullptr) return true;
  auto* m = reinterpret_cast<Mapping*>(reinterpret_cast<uintptr_t>(p) & ~(kSlabBytes - 1));
  if (m->magic == kLargeMagic) {
    if (p != Body(m)) return false;
    // Only the requested bytes were handed out; the rest of the mapping is still zero.
    ::explicit_bzero(p, m->requested);
    Poison(p, m->length - kHeaderBytes);
    Mapping* evicted = m;
    {
      std::lock_guard guard(lock_);
      if (m->length <= kLargestCachedMapping) {
        evicted = cached_[0];
        std::move(cached_ + 1, cached_ + kCachedMappings, cached_);
        cached_[kCachedMappings - 1] = m;
      }
      if (evicted != nullptr) Forget(evicted);
    }
    if (evicted != nullptr) Unmap(evicted);
    return true;
  }
  if (m->magic != kSlabMagic) return false;
  const size_t offset = static_cast<size_t>(static_cast<uint8_t*>(p) - Body(m));
  if (offset % m->slotBytes != 0) return false;
  Mapping* empty = nullptr;
  {
    std::lock_guard guard(lock_);
    // Other threads carve slots of the same slab meanwhile: the count is read under the lock.
    if (offset / m->slotBytes >= m->carved) return false;
    // Released slots are all zeros (but for their link), so that Allocate needs no clearing.
    Unpoison(p, m->slotBytes);
    ::explicit_bzero(p, m->slotBytes);
    std::memcpy(p, &m->freeList, sizeof(void*));
    m->freeList = p;
    Poison(p, m->slotBytes);
    if (m->used == m->slots) PushPartial(m);
    // An empty slab goes back to the system when its class has another slab with room, so that
    // closing a large wallet gives its memory back, and a class at rest keeps one slab.
    if (--m->used == 0 && (partial_[m->sizeClass] != m || m->next != nullptr)) {
      RemovePartial(m);
      Forget(m);
      empty = m;
    }
  }
  if (empty != nullptr) Unmap(empty);
  return true;
}

}  // namespace

void* CLV_SecureHeap::Allocate(size_t n) {
  return gHeap.Allocate(n);
}

bool CLV_SecureHeap::Release(void* p) {
  return gHeap.Release(p);
}

void CLV_SecureHeap::WipeEverything() {
  gHeap.WipeEverything();
}

void CLV_SecureHeap::SetLocking(bool enabled) {
  gHeap.SetLocking(enabled);
}

CLV_SecureHeap::Statistics CLV_SecureHeap::CurrentStatistics() {
  return gHeap.Statistics();
}
