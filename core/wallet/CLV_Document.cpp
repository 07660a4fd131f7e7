#include "wallet/CLV_Document.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_System.h"

namespace {
constexpr const char* kAsk = "CLV_Document::AskUserPassword";
constexpr int kPasswordTries = 3;
}  // namespace

CLV_Document::CLV_Document(bool keepEncrypted)
    : keepEncrypted_(keepEncrypted), categories_(this), browsers_(this) {
  preferences_.openingTime = CLV_System::Now();
  preferences_.maskPasswords = CLV_System::Query(kLVQueryDefaultBrowserType, 0) != 2;
}

CLV_Document::CLV_Document(const CLV_Document& other)
    : CLV_Object(other),
      keepEncrypted_(other.keepEncrypted_),
      stream_(other.stream_),
      referenceBuffer_(other.referenceBuffer_),
      cipher_(other.cipher_),
      password_(other.password_),
      headerOnly_(other.headerOnly_),
      versionRead_(other.versionRead_),
      askMode_(other.askMode_),
      // A copy is the same wallet: it shares the identity, which therefore must exist now.
      documentUUID_(other.EnsureDocumentUUID()),
      partnerUUID_(other.partnerUUID_),
      path_(other.path_),
      categories_(this),
      browsers_(this),
      search_(other.search_),
      searchInResults_(other.searchInResults_),
      searchText_(other.searchText_),
      preferences_(other.preferences_),
      preferencesAsRead_(other.preferencesAsRead_) {
  for (const CLV_Deletion* deletion : other.deletions_) {
    deletions_.AddObject(std::make_unique<CLV_Deletion>(*deletion));
  }
  std::map<const CLV_PasswordData*, CLV_PasswordData*> copies;
  for (const CLV_PasswordData* entry : other.allEntries_) {
    auto copy = std::make_unique<CLV_PasswordData>(*entry);
    copy->SetDocument(this);
    copies[entry] = allEntries_.AddObject(std::move(copy));
  }
  for (const CLV_PasswordData* entry : other.shownEntries_) {
    auto found = copies.find(entry);
    if (found != copies.end()) {
      shownEntries_.AddObject(found->second);
    } else {
      // Shown but no longer in the list of all entries: it still gets its own copy.
      auto copy = std::make_unique<CLV_PasswordData>(*entry);
      copy->SetDocument(this);
      shownEntries_.AddObject(std::move(copy));
    }
  }
  for (const CLV_String* name : other.categories_.Names()) {
    categories_.Names().AddObject(std::make_unique<CLV_String>(*name));
  }
  for (const CLV_String* name : other.browsers_.Names()) {
    browsers_.Names().AddObject(std::make_unique<CLV_String>(*name));
  }
}

CLV_Document::~CLV_Document() {
  // Entries held elsewhere (a clipboard copy, a merge partner) must not point at a dead document.
  for (CLV_PasswordData* entry : allEntries_) {
    if (entry->Document() == this && entry->RetainCount() > 1) entry->SetDocument(nullptr);
  }
  for (CLV_PasswordData* entry : shownEntries_) {
    if (entry->Document() == this && entry->RetainCount() > 1) entry->SetDocument(nullptr);
  }
  // The entries go in the order of their addresses, which is about the order in which they were
  // read: freeing (and wiping) them in a sorted list's order instead visits their memory at
  // random, which costs a large wallet more than reading it did.
  try {
    shownEntries_.RemoveAllObjects();
    std::vector<uint32_t> byAddress(allEntries_.Count());
    std::iota(byAddress.begin(), byAddress.end(), 0u);
    const auto lower = [this](uint32_t a, uint32_t b) {
      return reinterpret_cast<uintptr_t>(allEntries_.ObjectAtIndex(a)) <
             reinterpret_cast<uintptr_t>(allEntries_.ObjectAtIndex(b));
    };
    if (!std::is_sorted(byAddress.begin(), byAddress.end(), lower)) {
      std::sort(byAddress.begin(), byAddress.end(), lower);
      allEntries_.PermuteByPositions(byAddress);
    }
  } catch (...) {
    // Without memory for the positions the list's own order serves.
  }
}

const CLV_String& CLV_Document::EnsureDocumentUUID() const {
  if (documentUUID_.IsEmpty()) documentUUID_ = CLV_System::NewUUIDString();
  return documentUUID_;
}

void CLV_Document::SetPassword(const CLV_String& password) {
  cipher_.SetPassword(password);
  password_ = password;
}

void CLV_Document::AskUserPassword(int32_t askMode) {
  // The password is kept in a wiping string; the temporaries here are wiping strings too.
  CLV_String candidate(password_);
  if (askMode == kLVAskInteractive) {
    candidate = CLV_String();
    if (std::optional<CLV_String> remembered = CLV_System::TakeRememberedPassword()) {
      cipher_.SetPassword(*remembered);
      if (cipher_.VerifyReference(referenceBuffer_)) {
        password_ = *remembered;
        return;
      }
    }
    if (!headerOnly_) {
      for (int attempt = 0; attempt < kPasswordTries; ++attempt) {
        CLV_String answer;
        passwordTriesFailed_ = attempt;
        const bool answered = CLV_System::AskPassword(answer, this);
        passwordTriesFailed_ = 0;
        if (!answered) LV_THROW_CODE(kLVErrorCancelledOrLoop, kAsk);
        cipher_.SetPassword(answer);
        if (cipher_.VerifyReference(referenceBuffer_)) {
          password_ = answer;
          return;
        }
        CLV_System::Beep();
        candidate = answer;
      }
    }
  }
  cipher_.SetPassword(candidate);
  if (!cipher_.VerifyReference(referenceBuffer_)) LV_THROW_CODE(kLVErrorWrongPassword, kAsk);
  password_ = candidate;
}

void CLV_Document::AddDeletion(const CLV_String& uuid, uint16_t checksum) {
  deletions_.AddObject(std::make_unique<CLV_Deletion>(uuid, checksum));
}

void CLV_Document::SetSortSetting(int32_t field, bool descending) {
  const uint32_t setting =
      (static_cast<uint32_t>(field) & ~kSortDescendingBit) | (descending ? kSortDescendingBit : 0u);
  if (setting == preferences_.sortSetting) return;
  preferences_.sortSetting = setting;
  PreferencesChanged();
}

void CLV_Document::SetListColour(const CLV_Color& colour) {
  if (colour == preferences_.listColour) return;
  preferences_.listColour = colour;
  PreferencesChanged();
}

bool CLV_Document::IsListColourDark() const {
  const CLV_Color& c = preferences_.listColour;
  const float brightness = (static_cast<float>(c.red) / 65535.0f + static_cast<float>(c.green) / 65535.0f +
                            static_cast<float>(c.blue) / 65535.0f) /
                           3.0f;
  return brightness < 0.3f;
}

void CLV_Document::SetMaskPasswords(bool mask) {
  if (mask == preferences_.maskPasswords) return;
  preferences_.maskPasswords = mask;
  PreferencesChanged();
}

void CLV_Document::SetSaveAfterEveryChange(bool save) {
  if (save == preferences_.saveAfterEveryChange) return;
  preferences_.saveAfterEveryChange = save;
  PreferencesChanged();
}

int32_t CLV_Document::Compare(const CLV_Object& other) const {
  // Writing may complete the documents (a new document UUID, a first key), which is what a save
  // would do as well; the comparison is of what the two would save.
  CLV_MemoryBlock mine;
  CLV_MemoryBlock theirs;
  const_cast<CLV_Document*>(this)->WriteToBlock(mine);
  const_cast<CLV_Document&>(static_cast<const CLV_Document&>(other)).WriteToBlock(theirs);
  return mine.Compare(theirs);
}
