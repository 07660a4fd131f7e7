/*
 * Implements the reference-counted root's out-of-line parts: a release that raises instead of
 * going below zero, an empty description, and a comparison that raises unless overridden.
 */
#include "runtime/CLV_Object.h"

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_String.h"

CLV_Object::~CLV_Object() = default;

int32_t CLV_Object::Release() {
  if (refCount_ == 0) LV_THROW("Reference count corrupted.", "CLV_Object::Release");
  return --refCount_;
}

std::unique_ptr<CLV_String> CLV_Object::Description() const {
  return std::make_unique<CLV_String>();
}

int32_t CLV_Object::Compare(const CLV_Object&) const {
  LV_THROW("unimplemented virtual method!", "CLV_Object::Compare");
}
