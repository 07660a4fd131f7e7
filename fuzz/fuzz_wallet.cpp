// Arbitrary bytes read as a wallet file: once by a normal document that is given the password
// "abc" through the application's password callback (the seed wallets use it, so entries are
// decrypted and exercised), once by a document that keeps its entries encrypted. Whatever the
// input, reading must end with a result or a CLV_Exception; a kept-encrypted document must write
// back what it read such that reading and writing that again changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_System.h"
#include "wallet/CLV_Document.h"

namespace {

void Exercise(CLV_Document& document) {
  // The operations the application runs on what it read.
  CLV_Array<CLV_PasswordData> entries(document.AllEntries());
  for (CLV_PasswordData* entry : entries) {
    try {
      entry->ResolveField(true);
      entry->ResolveField(false);
    } catch (const CLV_Exception&) {
    }
    auto form = entry->Serialize();
    CLV_PasswordData pasted;
    pasted.Deserialize(*form);
  }
  document.SearchText(CLV_String("ab"), false);
  document.ShowCategory(CLV_String("a"), false);
  document.ShowAll();
  try {
    document.SortEntries();
  } catch (const CLV_Exception&) {
    // A stored sort field outside 1 ... 7 is refused by the comparison.
  }
  document.Categories().RebuildCategoryList();
  CLV_MemoryBlock written;
  document.WriteToBlock(written);
}

void ReadNormal(const CLV_MemoryBlock& input) {
  CLV_Document document;
  CLV_MemoryStream stream(const_cast<CLV_MemoryBlock&>(input));
  document.SetStream(&stream);
  try {
    document.ReadVersion4FileContents(kLVAskInteractive);
  } catch (const CLV_Exception&) {
    return;
  }
  document.SetStream(nullptr);
  Exercise(document);
}

void ReadKeptEncrypted(const CLV_MemoryBlock& input) {
  CLV_MemoryBlock first;
  try {
    CLV_Document sealed(true);
    sealed.ReadFromBlock(input);
    sealed.WriteToBlock(first);
  } catch (const CLV_Exception&) {
    return;  // unreadable, or entries recovered without their encrypted parts
  }
  CLV_Document again(true);
  CLV_MemoryBlock second;
  if (again.ReadFromBlock(first) != 0) std::abort();
  again.WriteToBlock(second);
  if (second.Compare(first) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool initialised = [] {
    CLV_System::SetAskPasswordCallback([](CLV_String& password, CLV_Document*) {
      password = CLV_String("abc");
      return true;
    });
    CLV_System::SetBeepCallback([] {});
    return true;
  }();
  (void)initialised;
  if (size > 1u << 20) return 0;
  const CLV_MemoryBlock input(data, static_cast<uint32_t>(size));
  ReadNormal(input);
  ReadKeptEncrypted(input);
  return 0;
}
