#pragma once
// Root of every data object of the core: an intrusive reference count held by containers,
// a text description and a three-way comparison.

#include <cstdint>
#include <memory>
#include <utility>

class CLV_String;

class CLV_Object {
 public:
  CLV_Object() = default;
  // A copy is a new object: it starts unowned whatever the source's count was.
  CLV_Object(const CLV_Object&) : refCount_(0) {}
  CLV_Object& operator=(const CLV_Object&) { return *this; }
  virtual ~CLV_Object();

  CLV_Object* Retain() {
    ++refCount_;
    return this;
  }
  // Decrements the count and returns the new one. Never destroys: that is the releasing
  // container's step. Releasing at count 0 raises "Reference count corrupted.".
  int32_t Release();
  int32_t RetainCount() const { return refCount_; }

  virtual std::unique_ptr<CLV_String> Description() const;
  virtual int32_t Compare(const CLV_Object& other) const;

 private:
  int32_t refCount_ = 0;
};

// Releases one owning reference and destroys the object when it was the last one.
inline void LVReleaseAndDestroy(CLV_Object* object) {
  if (object != nullptr && object->Release() == 0) delete object;
}

// An owning handle that behaves like a one-element container: it retains what it holds and
// destroys the object when it drops the last reference.
template <class T>
class CLV_Ref {
 public:
  CLV_Ref() = default;
  explicit CLV_Ref(T* object) : object_(object) {
    if (object_ != nullptr) object_->Retain();
  }
  explicit CLV_Ref(std::unique_ptr<T> object) : CLV_Ref(object.release()) {}
  CLV_Ref(const CLV_Ref& other) : CLV_Ref(other.object_) {}
  CLV_Ref(CLV_Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  CLV_Ref& operator=(CLV_Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~CLV_Ref() { LVReleaseAndDestroy(object_); }

  void Reset(T* object = nullptr) { *this = CLV_Ref(object); }
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

template <class T, class... Args>
CLV_Ref<T> LVMakeRef(Args&&... args) {
  return CLV_Ref<T>(std::make_unique<T>(std::forward<Args>(args)...));
}
