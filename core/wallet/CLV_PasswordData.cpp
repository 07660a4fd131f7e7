#include "wallet/CLV_PasswordData.h"

#include <algorithm>
#include <limits>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_System.h"
#include "wallet/CLV_BlowFish.h"
#include "wallet/CLV_Document.h"
#include "wallet/CLV_EntryTitles.h"
#include "wallet/CLV_WalletText.h"

namespace {

constexpr const char* kWrite = "CLV_PasswordData::WriteDataWithFish";
constexpr const char* kCompare = "CLV_PasswordData::Compare";
constexpr const char* kSerialize = "CLV_PasswordData::Serialize";
constexpr const char* kResolve = "CLV_PasswordData::ResolveField";
constexpr const char* kRead = "CLV_PasswordData::ReadDataWithFish";
constexpr uint32_t kCipherBlock = 8;

constexpr uint8_t kTransferFormVersion = 1;
// An accessed date this far after now was written by a clock gone wrong.
constexpr int64_t kAccessedFutureLimit = 31536000;  // 365 days
// Before this moment (2008-01-01) the local clock itself is not trusted for that check.
constexpr uint32_t kClockSanityStart = 220838400;

uint32_t ToStoredDate(uint32_t time) {
  return time == 0 ? 0 : time + CLV_PasswordData::kUnixEpochShift;
}

// Clamps a 64-bit difference into the signed 32-bit result of a comparison, keeping its sign.
int32_t ClampedDifference(int64_t difference) {
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(difference, -kLimit, kLimit));
}

// The browser from extension item 0: a string (sized data) when its length says so, otherwise
// UTF-16 big-endian text written by older programs.
CLV_String BrowserFromItem(const CLV_MemoryBlock& item) {
  const uint32_t length = item.Length();
  if (length >= 4) {
    const uint8_t* b = item.Bytes();
    const uint64_t declared = (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
                              (static_cast<uint32_t>(b[2]) << 8) | b[3];
    if (declared + 4 == length)
      return CLV_String(std::string_view(reinterpret_cast<const char*>(b + 4), length - 4));
  }
  CLV_WideBlock units;
  units.SetLength(length & ~1u);
  for (uint32_t i = 0; i + 1 < length; i += 2) {
    const uint16_t unit = static_cast<uint16_t>((item.Bytes()[i] << 8) | item.Bytes()[i + 1]);
    std::memcpy(units.Bytes() + i, &unit, 2);
  }
  return CLV_String::FromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(units.Bytes()), units.ItemCount()));
}

// "[:" title ":]"
CLV_String ReferenceTo(const CLV_String& title) {
  CLV_String reference("[:");
  reference.AppendString(title);
  reference.AppendUtf8(":]");
  return reference;
}

}  // namespace

CLV_PasswordData::CLV_PasswordData(CLV_Document* document) : CLV_PasswordData(document, CLV_System::Now()) {}

CLV_PasswordData::CLV_PasswordData(CLV_Document* document, uint32_t now) : document_(document) {
  modified_ = accessed_ = now;
}

CLV_PasswordData::CLV_PasswordData(const CLV_PasswordData& other) : CLV_Object(other) {
  *this = other;
}

CLV_PasswordData& CLV_PasswordData::operator=(const CLV_PasswordData& other) {
  if (this == &other) return *this;
  searchText_.Invalidate();
  uuid_ = other.uuid_;
  title_ = other.title_;
  category_ = other.category_;
  browser_ = other.browser_;
  url_ = other.url_;
  userName_ = other.userName_;
  userNameLabel_ = other.userNameLabel_;
  password_ = other.password_;
  passwordLabel_ = other.passwordLabel_;
  notes_ = other.notes_;
  flagByte_ = other.flagByte_;
  changedSinceSync_ = other.changedSinceSync_;
  carriedInteger_ = other.carriedInteger_;
  carriedBlock_ = other.carriedBlock_;
  checksumAtReKey_ = other.checksumAtReKey_;
  previousUUID_ = other.previousUUID_;
  storedEncryptedData_ = other.storedEncryptedData_;
  storedOldRecord_ = other.storedOldRecord_;
  recordChecksum_ = other.recordChecksum_;
  carriedSecretInteger_ = other.carriedSecretInteger_;
  // The items are copied, not shared: a copy can change without touching the original.
  extensionItems_.RemoveAllObjects();
  for (const CLV_MemoryBlock* item : other.extensionItems_) {
    extensionItems_.AddObject(std::make_unique<CLV_MemoryBlock>(*item));
  }
  colour_ = other.colour_;
  document_ = other.document_;
  modified_ = other.modified_;
  accessed_ = other.accessed_;
  dirty_ = other.dirty_;
  return *this;
}

CLV_PasswordData::~CLV_PasswordData() = default;

const CLV_String& CLV_PasswordData::Field(int32_t field) const {
  static const CLV_String kEmpty;
  switch (field) {
    case kLVFieldTitle:
      return title_;
    case kLVFieldCategory:
      return category_;
    case kLVFieldBrowser:
      return browser_;
    case kLVFieldURL:
      return url_;
    case kLVFieldUserName:
      return userName_;
    case kLVFieldUserNameLabel:
      return userNameLabel_;
    case kLVFieldPassword:
      return password_;
    case kLVFieldPasswordLabel:
      return passwordLabel_;
    case kLVFieldNotes:
      return notes_;
    default:
      return kEmpty;
  }
}

CLV_String& CLV_PasswordData::MutableField(int32_t field) {
  // Whoever asks for a text to change it is about to change it.
  searchText_.Invalidate();
  return const_cast<CLV_String&>(Field(field));
}

const CLV_EntrySearchText& CLV_PasswordData::FoldedSearchText() const {
  searchText_.BuildIfNeeded(SearchFields());
  return searchText_;
}

void CLV_PasswordData::SetField(int32_t field, const CLV_String& text) {
  if (field < kLVFieldTitle || field > kLVFieldNotes) return;
  CLV_String& current = MutableField(field);
  if (current.IsEqualBytes(text)) return;
  current = text;
  dirty_ = true;
  changedSinceSync_ = 1;
  ReKey();
}

void CLV_PasswordData::CopyDataFrom(const CLV_PasswordData& source) {
  if (&source == this) return;
  for (int32_t field = kLVFieldTitle; field <= kLVFieldNotes; ++field)
    MutableField(field) = source.Field(field);
  modified_ = source.modified_;
  accessed_ = source.accessed_;
  colour_ = source.colour_;
  extensionItems_.RemoveAllObjects();
  for (const CLV_MemoryBlock* item : source.extensionItems_) {
    extensionItems_.AddObject(std::make_unique<CLV_MemoryBlock>(*item));
  }
  dirty_ = true;
  changedSinceSync_ = 1;
}

void CLV_PasswordData::TouchModified() {
  modified_ = CLV_System::Now();
  searchText_.CountChangeOfEntry();
  changedSinceSync_ = 1;
}

void CLV_PasswordData::TouchAccessed() {
  if (CLV_System::Query(kLVQueryRecordAccessDates, 0) != 0) {
    accessed_ = CLV_System::Now();
    searchText_.CountChangeOfEntry();
  }
}

bool CLV_PasswordData::KeepsEncrypted() const {
  // An entry that outlived its document still carries what that document made of it: only a
  // document without its password keeps encrypted parts.
  return document_ != nullptr ? document_->KeepsEncrypted() : !storedEncryptedData_.IsEmpty();
}

void CLV_PasswordData::ReKey() {
  if (uuid_.IsEmpty() || !previousUUID_.IsEmpty()) return;
  previousUUID_ = uuid_;
  checksumAtReKey_ = static_cast<uint16_t>(recordChecksum_);
  if (document_ != nullptr) document_->AddDeletion(previousUUID_, static_cast<uint16_t>(recordChecksum_));
  uuid_ = CLV_System::NewUUIDString();
  searchText_.CountChangeOfEntry();
}

// --- Stored record ----------------------------------------------------------------------------

void CLV_PasswordData::WriteSecretBlock(CLV_Stream& stream) const {
  stream.WriteString(title_);
  stream.WriteString(url_);
  stream.WriteString(userName_);
  stream.WriteString(password_);
  stream.WriteString(userNameLabel_);
  stream.WriteString(passwordLabel_);
  stream.WriteString(notes_);
  stream.WriteInt32(ToStoredDate(modified_));
  stream.WriteInt32(ToStoredDate(accessed_));
  stream.WriteInt32(carriedSecretInteger_);
  stream.WriteColor(colour_);

  // Item 0 carries the browser. It is left out when the browser is empty, except when further
  // items follow: then an empty item 0 keeps them in their places.
  CLV_MemoryBlock list;
  CLV_MemoryStream listStream(list);
  const uint32_t carriedItems = extensionItems_.Count() > 1 ? extensionItems_.Count() - 1 : 0;
  if (!browser_.IsEmpty() || carriedItems > 0) {
    CLV_MemoryBlock item;
    CLV_MemoryStream itemStream(item);
    itemStream.WriteString(browser_);
    listStream.WriteData(item);
  }
  for (uint32_t i = 1; i < extensionItems_.Count(); ++i) listStream.WriteData(*extensionItems_[i]);
  stream.WriteData(list);
}

void CLV_PasswordData::WriteDataWithFish(CLV_MemoryBlock& block, const CLV_BlowFish& cipher) {
  const bool keepEncrypted = KeepsEncrypted();
  CLV_MemoryBlock secret;
  if (!keepEncrypted) {
    CLV_MemoryStream secretStream(secret);
    WriteSecretBlock(secretStream);
    cipher.EncryptMemoryBlock(secret);
  } else if (!storedOldRecord_.IsEmpty()) {
    block.Assign(storedOldRecord_);
    return;
  } else if (storedEncryptedData_.IsEmpty()) {
    LV_THROW("no original encrypted data to write", kWrite);
  }

  block.SetLength(0);
  CLV_MemoryStream stream(block);
  stream.WriteInt32(kRecordVersion);
  stream.WriteString(uuid_);
  stream.WriteByte(flagByte_);
  stream.WriteByte(changedSinceSync_);
  stream.WriteString(category_);
  stream.WriteData(carriedBlock_);
  stream.WriteInt32(carriedInteger_);
  stream.WriteData(keepEncrypted ? storedEncryptedData_ : secret);
  if (!keepEncrypted) recordChecksum_ = block.Checksum16();
}

void CLV_PasswordData::ReadSecretBlock(CLV_Stream& stream, uint32_t version, uint32_t now) {
  if (version >= 4) {
    title_ = stream.ReadString();
    url_ = stream.ReadString();
    userName_ = stream.ReadString();
    password_ = stream.ReadString();
    userNameLabel_ = stream.ReadString();
    passwordLabel_ = stream.ReadString();
    notes_ = stream.ReadString();
  } else {
    title_ = stream.ReadPascalString();
    url_ = stream.ReadPascalString();
    userName_ = stream.ReadPascalString();
    password_ = stream.ReadPascalString();
    notes_ = version == 3 ? stream.ReadSystemString() : stream.ReadPascalString();
  }

  const uint32_t modified = stream.ReadInt32();
  if (version >= 4) {
    // Stored from 1970; the subtraction wraps for values before 2001 and the write adds the
    // same amount back, so such a date survives a round trip unchanged.
    modified_ = modified == 0 ? 0 : modified - kUnixEpochShift;
  } else {
    modified_ = modified > kOldEpochShift ? modified - kOldEpochShift : modified;
  }

  if (version >= 4) {
    const uint32_t accessed = stream.ReadInt32();
    accessed_ = accessed > kUnixEpochShift ? accessed - kUnixEpochShift : accessed;
    if (now > kClockSanityStart && static_cast<int64_t>(accessed_) - now > kAccessedFutureLimit)
      accessed_ = 0;
    carriedSecretInteger_ = stream.ReadInt32();
    colour_ = stream.ReadColor();
  }

  if (version >= 3) {
    CLV_MemoryBlock list;
    stream.ReadData(list);
    CLV_MemoryStream listStream(list);
    extensionItems_.RemoveAllObjects();
    while (!listStream.AtEnd()) {
      auto item = std::make_unique<CLV_MemoryBlock>();
      listStream.ReadData(*item);
      extensionItems_.AddObject(std::move(item));
    }
    if (extensionItems_.Count() > 0) browser_ = BrowserFromItem(*extensionItems_[0]);
  }
}

void CLV_PasswordData::ReadDataWithFish(const CLV_MemoryBlock& block, const CLV_BlowFish& cipher) {
  ReadDataWithFish(block, cipher, CLV_System::Now());
}

void CLV_PasswordData::ReadDataWithFish(const CLV_MemoryBlock& block, const CLV_BlowFish& cipher,
                                        uint32_t now) {
  // The read replaces texts as it goes, and may stop half-way.
  searchText_.Invalidate();
  storedOldRecord_.SetLength(0);
  recordChecksum_ = block.Checksum16();
  checksumAtReKey_ = static_cast<uint16_t>(recordChecksum_);

  // The stream only reads; it never appends to the block.
  CLV_MemoryStream stream(const_cast<CLV_MemoryBlock&>(block));
  const uint32_t version = stream.ReadInt32();
  if (version >= 4) {
    uuid_ = stream.ReadString();
  } else {
    if (version == 3) {
      stream.ReadByte();
      stream.ReadByte();
    }
    const uint8_t b = stream.ReadByte();
    const uint32_t n = stream.ReadInt32();
    uuid_ = CLV_System::LegacyUUIDString(n, b, static_cast<uint16_t>(recordChecksum_));
  }
  flagByte_ = stream.ReadByte();
  changedSinceSync_ = stream.ReadByte();
  const bool keepEncrypted = KeepsEncrypted();
  if (version >= 3) {
    if (version >= 4) {
      category_ = stream.ReadString();
    } else if (keepEncrypted) {
      // Its text has a code page this platform cannot convert; a record carried whole does not
      // need it.
      const uint8_t length = stream.ReadByte();
      CLV_MemoryBlock skipped(length);
      if (length > 0) stream.GetBytes(skipped.Bytes(), length);
    } else {
      category_ = stream.ReadPascalString();
    }
    stream.ReadData(carriedBlock_);
    carriedInteger_ = stream.ReadInt32();
  }

  CLV_MemoryBlock secret;
  stream.ReadData(secret);
  if (!stream.AtEnd()) LV_THROW("bytes after the encrypted part of a record", kRead);
  // The message the cipher gives when asked to decrypt such a part.
  if (secret.Length() % kCipherBlock != 0)
    LV_THROW("handle length not rounded to 64-bits", "CLV_BlowFish::DecryptMemoryBlock");
  if (secret.IsEmpty()) LV_THROW("a record without an encrypted part", kRead);
  if (keepEncrypted) {
    storedEncryptedData_ = std::move(secret);
    if (version < kRecordVersion) storedOldRecord_.Assign(block);
    return;
  }
  cipher.DecryptMemoryBlock(secret);
  CLV_MemoryStream secretStream(secret);
  ReadSecretBlock(secretStream, version, now);
}

void CLV_PasswordData::CheckEncryptedPart(const CLV_BlowFish& cipher) const {
  // An older record's secret block has a layout this platform cannot read: it is carried as it is.
  if (IsKeptOldRecord()) return;
  CLV_MemoryBlock secret(storedEncryptedData_);
  cipher.DecryptMemoryBlock(secret);
  CLV_MemoryStream stream(secret);
  CLV_PasswordData scratch;
  scratch.ReadSecretBlock(stream, kRecordVersion, CLV_System::Now());
}

// --- Plain transfer form ----------------------------------------------------------------------

std::unique_ptr<CLV_MemoryBlock> CLV_PasswordData::Serialize() const {
  if (KeepsEncrypted()) LV_THROW_CODE(kLVErrorStillEncrypted, kSerialize);
  auto block = std::make_unique<CLV_MemoryBlock>();
  CLV_MemoryStream stream(*block);
  stream.WriteByte(kTransferFormVersion);
  stream.WriteString(title_);
  stream.WriteString(url_);
  stream.WriteString(userName_);
  stream.WriteString(password_);
  stream.WriteString(userNameLabel_);
  stream.WriteString(passwordLabel_);
  stream.WriteString(notes_);
  stream.WriteInt32(modified_);
  stream.WriteInt32(accessed_);
  stream.WriteColor(colour_);
  stream.WriteString(browser_);
  stream.WriteString(category_);
  return block;
}

bool CLV_PasswordData::Deserialize(const CLV_MemoryBlock& block) {
  if (block.IsEmpty() || block.Bytes()[0] != kTransferFormVersion) return false;
  CLV_MemoryStream stream(const_cast<CLV_MemoryBlock&>(block));
  // Everything is read before anything is taken: a form cut short leaves the entry unchanged.
  try {
    stream.ReadByte();
    CLV_String title = stream.ReadString();
    CLV_String url = stream.ReadString();
    CLV_String userName = stream.ReadString();
    CLV_String password = stream.ReadString();
    CLV_String userNameLabel = stream.ReadString();
    CLV_String passwordLabel = stream.ReadString();
    CLV_String notes = stream.ReadString();
    const uint32_t modified = stream.ReadInt32();
    const uint32_t accessed = stream.ReadInt32();
    const CLV_Color colour = stream.ReadColor();
    CLV_String browser = stream.ReadString();
    CLV_String category = stream.ReadString();
    searchText_.Invalidate();
    title_ = std::move(title);
    url_ = std::move(url);
    userName_ = std::move(userName);
    password_ = std::move(password);
    userNameLabel_ = std::move(userNameLabel);
    passwordLabel_ = std::move(passwordLabel);
    notes_ = std::move(notes);
    modified_ = modified;
    accessed_ = accessed;
    colour_ = colour;
    browser_ = std::move(browser);
    category_ = std::move(category);
    return true;
  } catch (const CLV_Exception&) {
    return false;
  }
}

// --- Ordering ---------------------------------------------------------------------------------

int32_t CLV_PasswordData::Compare(const CLV_PasswordData& other, int32_t sortField, bool descending) const {
  const bool mineEncrypted = KeepsEncrypted();
  const bool otherEncrypted = other.KeepsEncrypted();
  int32_t result = 0;
  if (mineEncrypted && otherEncrypted) {
    result = uuid_.Compare(other.uuid_);
    if (result == 0) result = category_.Compare(other.category_);
  } else if (mineEncrypted != otherEncrypted) {
    // Either way round the secret fields of one side are unknown, so no order exists.
    LV_THROW("can't compare encrypted with unencrypted data.", kCompare);
  } else {
    switch (sortField) {
      case kLVSortTitle:
        result = title_.CompareCaseInsensitive(other.title_);
        break;
      case kLVSortURL:
        result = url_.CompareCaseInsensitive(other.url_);
        break;
      case kLVSortUserName:
        result = userName_.CompareCaseInsensitive(other.userName_);
        break;
      case kLVSortCategory:
        result = category_.CompareCaseInsensitive(other.category_);
        break;
      case kLVSortPassword:
        result = password_.CompareCaseInsensitive(other.password_);
        break;
      case kLVSortModified:
        result = ClampedDifference(static_cast<int64_t>(modified_) - static_cast<int64_t>(other.modified_));
        break;
      case kLVSortAccessed:
        result = ClampedDifference(static_cast<int64_t>(accessed_) - static_cast<int64_t>(other.accessed_));
        break;
      default:
        LV_THROW("unknown sort field id", kCompare);
    }
  }
  return descending ? -result : result;
}

int32_t CLV_PasswordData::Compare(const CLV_Object& other) const {
  const auto& entry = static_cast<const CLV_PasswordData&>(other);
  if (document_ == nullptr) return Compare(entry, kLVSortTitle, false);
  return Compare(entry, document_->SortField(), document_->SortDescending());
}

// --- References -------------------------------------------------------------------------------

// The state of one resolution: the entries on the way down, and what may still be spent.
// Texts built to make the expansion run away (references that double at every step, or that
// rebuild themselves from the text around them) stop at these bounds with their remaining
// references left in place; real references stay far below them.
struct CLV_PasswordData::ResolveContext {
  static constexpr uint32_t kMaxLength = 64 * 1024;
  std::vector<const CLV_PasswordData*> path;
  int substitutionsLeft = 256;
  const CLV_EntryTitles* titles = nullptr;  // without one, the document's list is searched
};

CLV_String CLV_PasswordData::ResolveField(bool userNameField) const {
  ResolveContext context;
  return ResolveField(userNameField, context);
}

CLV_String CLV_PasswordData::ResolveField(bool userNameField, const CLV_EntryTitles& titles) const {
  ResolveContext context;
  context.titles = &titles;
  return ResolveField(userNameField, context);
}

CLV_String CLV_PasswordData::ResolveField(bool userNameField, ResolveContext& context) const {
  // A reference loop is an entry met again on the way down (compared by title, as entries are
  // named by title). An entry reached along two different ways is no loop.
  for (const CLV_PasswordData* visited : context.path) {
    if (LVSameText(visited->title_, title_)) LV_THROW_CODE(kLVErrorCancelledOrLoop, kResolve);
  }
  context.path.push_back(this);

  CLV_String text(userNameField ? userName_ : password_);
  // Most texts hold no reference at all: they are not measured in UTF-16 units for nothing.
  if (document_ != nullptr && text.AsStringView().find("[:") != std::string_view::npos) {
    static const CLV_String kStart("[:");
    static const CLV_String kEnd(":]");
    uint32_t from = 0;  // references before this position name no entry
    while (context.substitutionsLeft > 0) {
      const uint32_t length16 = text.Length16();
      const CLV_Range start = text.RangeOfStringInRange(kStart, {from, length16 - std::min(from, length16)});
      if (!start.Found()) break;
      // The reference ends at the first end tag after its start tag.
      const uint32_t inner = start.location + start.length;
      const CLV_Range end = text.RangeOfStringInRange(kEnd, {inner, length16 - inner});
      if (!end.Found()) break;
      const CLV_String title = text.SubstringWithRange({inner, end.location - inner});
      const CLV_PasswordData* target = nullptr;
      if (!title.IsEmpty())
        target = context.titles != nullptr ? context.titles->Find(title) : document_->FindEntryByTitle(title);
      if (target == nullptr) {
        // Left in place; later references are still resolved.
        from = start.location + 1;
        continue;
      }
      const CLV_String resolved = target->ResolveField(userNameField, context);
      const CLV_String reference = ReferenceTo(title);
      CLV_PodBlock<CLV_Range> occurrences;
      const uint64_t count = text.RangesOfString(reference, occurrences);
      const uint64_t growth =
          resolved.Length() > reference.Length() ? resolved.Length() - reference.Length() : 0;
      if (text.Length() + count * growth > ResolveContext::kMaxLength) break;
      text.ReplaceAll(reference, resolved);
      --context.substitutionsLeft;
      from = 0;
    }
  }
  context.path.pop_back();
  return text;
}

void CLV_PasswordData::RenameTitle(const CLV_String& newTitle, bool alsoSetOwnTitle) {
  if (title_.IsEqualBytes(newTitle)) return;
  if (document_ != nullptr) {
    const CLV_String oldReference = ReferenceTo(title_);
    const CLV_String newReference = ReferenceTo(newTitle);
    // Entries may be re-keyed on the way; the list itself does not change.
    for (CLV_PasswordData* entry : document_->AllEntries()) {
      bool contained = false;
      bool changed = false;
      for (CLV_String* field : {&entry->userName_, &entry->password_}) {
        if (!field->ContainsString(oldReference)) continue;
        contained = true;
        const CLV_String before(*field);
        entry->searchText_.Invalidate();
        field->ReplaceAll(oldReference, newReference);
        if (!field->IsEqualBytes(before)) changed = true;
      }
      if (contained) entry->changedSinceSync_ = 1;
      if (changed) {
        entry->dirty_ = true;
        entry->ReKey();
      }
    }
  }
  if (alsoSetOwnTitle) SetField(kLVFieldTitle, newTitle);
}
