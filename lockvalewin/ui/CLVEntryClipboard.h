#pragma once
// The entries cut or copied in any wallet window, as their plain transfer forms. One list serves
// every window of the process and lives until the program ends, so entries can be pasted into
// this wallet or another, as often as wanted. It is not the desktop's clipboard: the forms hold
// passwords in plain text and never leave the process; each form is wiped when it goes.

#include <cstddef>
#include <memory>
#include <vector>

#include "runtime/CLV_MemoryBlock.h"

class CLVEntryClipboard {
 public:
  static CLVEntryClipboard& Get();

  bool IsEmpty() const { return forms_.empty(); }
  size_t Count() const { return forms_.size(); }
  const CLV_MemoryBlock& At(size_t index) const { return *forms_.at(index); }
  void Clear() { forms_.clear(); }
  void Append(std::unique_ptr<CLV_MemoryBlock> form) { forms_.push_back(std::move(form)); }

 private:
  std::vector<std::unique_ptr<CLV_MemoryBlock>> forms_;
};
