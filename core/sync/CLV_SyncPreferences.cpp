/*
 * Stores the sync settings tree in the preference store and reads it back, and manages the
 * process-wide list of sources that sync runs copy from and store back into. Each record writes
 * its fields inside a magic-and-version block and then its children, and a reader takes list
 * elements only while the next 32 bits peeked are the child's magic. A run gets a detached copy
 * through CopyForRun or CopyNextForRun, tagged with an in-memory list key. StoreRunSource or
 * UpdateStoredSource finds the listed original by that key and saves. Device pairing and admission
 * checks read the same list under the same recursive lock.
 */
#include "sync/CLV_SyncPreferences.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_System.h"

namespace {

// Any nonzero byte reads as true; WriteBool only ever writes 0 or 1.
bool ReadBool(CLV_Stream& stream) {
  return stream.ReadByte() != 0;
}
void WriteBool(CLV_Stream& stream, bool value) {
  stream.WriteByte(value ? 1 : 0);
}
// Signed values travel as the stream's unsigned 32 bits, so -1 is written as 0xFFFFFFFF and comes
// back as -1.
int32_t ReadSigned(CLV_Stream& stream) {
  return static_cast<int32_t>(stream.ReadInt32());
}
void WriteSigned(CLV_Stream& stream, int32_t value) {
  stream.WriteInt32(static_cast<uint32_t>(value));
}

// Whether the next 32 bits of the stream are this magic (the lists carry no count).
bool NextIs(const CLV_Stream& stream, uint32_t magic) {
  // When the peek reports no value, the result is false and the list ends there; otherwise the
  // element's own read block consumes the magic seen here.
  uint32_t next = 0;
  return stream.PeekInt32(next) && next == magic;
}

// The stored values of one source into another through their stored form, so that no value is
// forgotten; the password (not stored) travels too, the pairs' run-time state does not.
void CopySourceValues(CLV_SyncOneSourceInfo& to, const CLV_SyncOneSourceInfo& from) {
  // The round trip runs through ReadFromStream, which clears `to`'s pairs and rebuilds them from
  // the stored fields. So the copy's pairs start with no local or remote files, presence flags or
  // ETag, and listKey_ is not carried over either.
  CLV_MemoryBlock bytes;
  CLV_MemoryStream out(bytes);
  from.WriteToStream(out);
  CLV_MemoryStream in(bytes);
  to.ReadFromStream(in);
  to.serverInfo.password = from.serverInfo.password;
}

bool StartsWithCaseInsensitive(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// --- CLV_SyncServerInfo ---------------------------------------------------------------------

void CLV_SyncServerInfo::WriteToStream(CLV_Stream& stream) const {
  // Fields are written in exactly the order ReadFromStream reads them, and the version_ gates mean
  // that an object built with an older version writes that older, shorter layout.
  CLV_StStreamWriteBlock block(stream, magic_, version_);
  WriteSigned(stream, serverKind);
  stream.WriteString(address);
  stream.WriteString(pairingID);
  stream.WriteString(userName);
  WriteBool(stream, savePassword);
  WriteBool(stream, trustAnyCertificate);
  WriteSigned(stream, port);
  if (version_ >= 2) {
    stream.WriteString(reserved1);
    stream.WriteString(reserved2);
    stream.WriteString(dropboxFolder);
  }
  if (version_ >= 3) WriteBool(stream, manualAddress);
}

void CLV_SyncServerInfo::ReadFromStream(CLV_Stream& stream) {
  CLV_StStreamReadBlock block(stream, magic_);
  // readVersion_ records the stream's version. Fields that an older record lacks are not read and
  // keep their current values, which are the defaults on a fresh object.
  readVersion_ = block.Version();
  serverKind = ReadSigned(stream);
  address = stream.ReadString();
  pairingID = stream.ReadString();
  userName = stream.ReadString();
  savePassword = ReadBool(stream);
  trustAnyCertificate = ReadBool(stream);
  port = ReadSigned(stream);
  if (readVersion_ >= 2) {
    reserved1 = stream.ReadString();
    reserved2 = stream.ReadString();
    dropboxFolder = stream.ReadString();
  }
  if (readVersion_ >= 3) manualAddress = ReadBool(stream);
  // A Dropbox account keeps its tokens in protected storage and has no certificate choice.
  if (serverKind == kLVServerDropbox) {
    savePassword = false;
    trustAnyCertificate = false;
  }
}

// --- CLV_SyncFilePair -----------------------------------------------------------------------

void CLV_SyncFilePair::WriteToStream(CLV_Stream& stream) const {
  CLV_StStreamWriteBlock block(stream, magic_, version_);
  stream.WriteString(name);
  WriteSigned(stream, direction);
  WriteBool(stream, enabled);
}

void CLV_SyncFilePair::ReadFromStream(CLV_Stream& stream) {
  CLV_StStreamReadBlock block(stream, magic_);
  readVersion_ = block.Version();
  name = stream.ReadString();
  direction = ReadSigned(stream);
  enabled = ReadBool(stream);
}

// Examples: with neither side present the result is skip, whatever the direction. Direction 1 with
// only the remote file gives merge, so the file is copied here. Direction 2 with both sides stays
// 2. An unrecognised direction such as 7 gives skip with both sides and merge with one.
int32_t CLV_SyncFilePair::EffectiveAction(int32_t direction, bool localPresent, bool remotePresent) {
  if (!localPresent && !remotePresent) return kLVSyncSkip;
  switch (direction) {
    case kLVSyncMerge:
      return kLVSyncMerge;
    case kLVSyncLocalReplacesRemote:
      // With only the remote file there is nothing to replace it with: copy it here.
      return remotePresent && !localPresent ? kLVSyncMerge : kLVSyncLocalReplacesRemote;
    case kLVSyncRemoteReplacesLocal:
      return localPresent && !remotePresent ? kLVSyncMerge : kLVSyncRemoteReplacesLocal;
    case kLVSyncSkip:
      return kLVSyncSkip;
    default:
      // An unknown direction never overwrites an existing file; a lone file is copied.
      return localPresent && remotePresent ? kLVSyncSkip : kLVSyncMerge;
  }
}

// Reports the stored direction through the out-parameter and decides with this pair's run-time
// presence flags, which a run must fill first.
int32_t CLV_SyncFilePair::EffectiveAction(int32_t& configuredDirection) const {
  configuredDirection = direction;
  return EffectiveAction(direction, localPresent, remotePresent);
}

// --- CLV_SyncOneSourceInfo ------------------------------------------------------------------

void CLV_SyncOneSourceInfo::WriteToStream(CLV_Stream& stream) const {
  CLV_StStreamWriteBlock block(stream, magic_, version_);
  stream.WriteString(displayName);
  WriteBool(stream, mergeAlways);
  WriteBool(stream, acceptNewFiles);
  // lastSyncTime is written as raw 32 bits and read back the same way.
  if (version_ >= 2) stream.WriteInt32(lastSyncTime);
  if (version_ >= 3) WriteBool(stream, reservedFlag);
  serverInfo.WriteToStream(stream);
  // Pairs follow one after another with no count; the list ends at the first 32 bits that are not
  // "1FIL".
  for (CLV_SyncFilePair* pair : pairs) pair->WriteToStream(stream);
}

void CLV_SyncOneSourceInfo::ReadFromStream(CLV_Stream& stream) {
  CLV_StStreamReadBlock block(stream, magic_);
  readVersion_ = block.Version();
  displayName = stream.ReadString();
  mergeAlways = ReadBool(stream);
  acceptNewFiles = ReadBool(stream);
  if (readVersion_ >= 2) lastSyncTime = stream.ReadInt32();
  if (readVersion_ >= 3) reservedFlag = ReadBool(stream);
  serverInfo.ReadFromStream(stream);
  // The list is cleared first, so reading into a used object replaces its pairs instead of
  // appending to them.
  pairs.RemoveAllObjects();
  // After the last pair, the next 32 bits are this source's closing "1SRC", which ends the loop.
  while (NextIs(stream, CLV_SyncFilePair::kMagic)) {
    auto pair = std::make_unique<CLV_SyncFilePair>();
    pair->ReadFromStream(stream);
    pairs.AddObject(std::move(pair));
  }
}

// For device and WebDAV sources the stored displayName is ignored and the address is used. Example
// with forStore: the address "my server:8080/dav" becomes "KeychainStore:my_server_8080_dav".
CLV_String CLV_SyncOneSourceInfo::DisplayName(bool forStore) const {
  CLV_String name;
  switch (serverInfo.serverKind) {
    case kLVServerDevice:
    case kLVServerWebDAV:
      name = serverInfo.address;
      break;
    case kLVServerMobileMe:
      name.SetUtf8("MobileMe-");
      name.AppendString(serverInfo.userName);
      break;
    case kLVServerDropbox:
      name.SetUtf8("Dropbox");
      break;
    case kLVServerITunes:
      name.SetUtf8("iTunes");
      break;
    default:
      name = displayName;
      break;
  }
  if (!forStore) return name;
  // The three characters are ASCII, so they are replaced byte by byte in the UTF-8 text.
  for (uint32_t i = 0; i < name.Length(); ++i) {
    const uint8_t c = name.ByteAtIndex(i);
    if (c == '/' || c == ' ' || c == ':') name.SetByteAtIndex('_', i);
  }
  CLV_String key("KeychainStore:");
  key.AppendString(name);
  return key;
}

CLV_String CLV_SyncOneSourceInfo::LastSyncText() const {
  // With no sync yet, the ", " separator and " n/a" together leave two spaces in the text.
  CLV_String text = displayName;
  text.AppendUtf8(", ");
  if (lastSyncTime == 0) {
    text.AppendUtf8(" n/a");
  } else {
    text.AppendString(CLV_System::FormatDate(lastSyncTime, 0));
    text.AppendUtf8(" ");
    text.AppendString(CLV_System::FormatDate(lastSyncTime, 4));
  }
  return text;
}

CLV_String CLV_SyncOneSourceInfo::BaseURL() const {
  CLV_String url;
  switch (serverInfo.serverKind) {
    case kLVServerDevice:
      url.SetUtf8("http://");
      url.AppendString(serverInfo.address);
      if (serverInfo.port != 80) url.AppendUtf8(":" + std::to_string(serverInfo.port));
      break;
    case kLVServerMobileMe:
      url.SetUtf8("https://idisk.me.com/");
      url.AppendString(serverInfo.userName);
      url.AppendUtf8("/Documents/");
      break;
    case kLVServerWebDAV: {
      // Addresses are often pasted with stray spaces or line breaks.
      CLV_String cleaned;
      for (uint32_t i = 0; i < serverInfo.address.Length(); ++i) {
        const uint8_t c = serverInfo.address.ByteAtIndex(i);
        if (c != ' ' && c != '\n' && c != '\r') cleaned.AppendByte(c);
      }
      const std::string_view text = cleaned.AsStringView();
      // An address that already has either scheme, in any letter case, keeps it unchanged.
      if (!StartsWithCaseInsensitive(text, "http://") && !StartsWithCaseInsensitive(text, "https://")) {
        url.SetUtf8("http://");
      }
      url.AppendString(cleaned);
      break;
    }
    case kLVServerDropbox:
      url.SetUtf8("/");
      if (!serverInfo.dropboxFolder.IsEmpty()) {
        url.AppendString(serverInfo.dropboxFolder);
        url.AppendUtf8("/");
      }
      break;
    default:
      break;
  }
  // The slash is added only when one is missing, so the Dropbox forms are not doubled, and an
  // empty result stays empty.
  if (!url.IsEmpty() && url.ByteAtIndex(url.Length() - 1) != '/') url.AppendUtf8("/");
  return url;
}

// --- CLV_SyncAllSourcesInfo -----------------------------------------------------------------

void CLV_SyncAllSourcesInfo::WriteToStream(CLV_Stream& stream) const {
  CLV_StStreamWriteBlock block(stream, magic_, version_);
  // Sources follow one after another with no count; the reader stops at the closing "ALLS".
  for (CLV_SyncOneSourceInfo* source : sources) source->WriteToStream(stream);
}

void CLV_SyncAllSourcesInfo::ReadFromStream(CLV_Stream& stream) {
  CLV_StStreamReadBlock block(stream, magic_);
  readVersion_ = block.Version();
  // The list is not cleared here; Load clears it before reading.
  while (NextIs(stream, CLV_SyncOneSourceInfo::kMagic)) {
    auto source = std::make_unique<CLV_SyncOneSourceInfo>();
    source->ReadFromStream(stream);
    // MobileMe no longer exists: its sources are dropped and vanish with the next save.
    if (source->serverInfo.serverKind == kLVServerMobileMe) continue;
    sources.AddObject(std::move(source));
  }
}

void CLV_SyncAllSourcesInfo::Load() {
  // The lock covers the whole replacement, so other threads never see a half-loaded list. A
  // missing or empty record leaves the list empty.
  const CLV_SyncSourcesLock lock(*this);
  sources.RemoveAllObjects();
  try {
    CLV_MemoryBlock value;
    if (!CLV_System::GetPreferenceData(kPreferenceName, value) || value.IsEmpty()) return;
    CLV_MemoryStream stream(value);
    ReadFromStream(stream);
  } catch (...) {
    // The value is not rewritten here: the next save replaces it.
    CLV_System::LogWriteNarrow("Bad preferences, resetting.");
  }
}

// Serializing under the lock makes the written tree one consistent snapshot of the list.
void CLV_SyncAllSourcesInfo::Save() const {
  const CLV_SyncSourcesLock lock(*this);
  CLV_MemoryBlock value;
  CLV_MemoryStream stream(value);
  WriteToStream(stream);
  // Stored under the lock too: two saves never leave the older tree in the file.
  CLV_System::SetPreferenceData(kPreferenceName, value);
}

uint32_t CLV_SyncAllSourcesInfo::Count() const {
  const CLV_SyncSourcesLock lock(*this);
  return sources.Count();
}

CLV_SyncOneSourceInfo* CLV_SyncAllSourcesInfo::FindListed(const CLV_SyncOneSourceInfo& run) const {
  // Key 0 means the copy was never tied to a list entry. Keys come only from ++lastListKey_, so
  // real keys start at 1. Callers hold the lock, because this lookup does not take it.
  if (run.listKey_ == 0) return nullptr;
  for (CLV_SyncOneSourceInfo* source : sources) {
    if (source->listKey_ == run.listKey_) return source;
  }
  return nullptr;
}

CLV_Ref<CLV_SyncOneSourceInfo> CLV_SyncAllSourcesInfo::CopyForRun(int32_t index) const {
  const CLV_SyncSourcesLock lock(*this);
  if (index < 0 || static_cast<uint32_t>(index) >= sources.Count()) return {};
  CLV_SyncOneSourceInfo& listed = *sources[static_cast<uint32_t>(index)];
  // A source gets its key on its first copy. Keys live only in memory, so after a restart every
  // source starts again at 0.
  if (listed.listKey_ == 0) listed.listKey_ = ++lastListKey_;
  auto copy =
      LVMakeRef<CLV_SyncOneSourceInfo>(CLV_SyncOneSourceInfo::kVersion, CLV_SyncOneSourceInfo::kMagic);
  CopySourceValues(*copy, listed);
  copy->listKey_ = listed.listKey_;
  return copy;
}

CLV_Ref<CLV_SyncOneSourceInfo> CLV_SyncAllSourcesInfo::CopyNextForRun(
    int32_t& index, const std::function<bool(const CLV_SyncOneSourceInfo&)>& wanted) const {
  const CLV_SyncSourcesLock lock(*this);
  // An index of -1 starts the search at the first source. The wanted test runs with the lock held.
  // CopyForRun takes the lock again, which the recursive mutex allows.
  for (uint32_t i = static_cast<uint32_t>(std::max(index + 1, 0)); i < sources.Count(); ++i) {
    if (!wanted(*sources[i])) continue;
    index = static_cast<int32_t>(i);
    return CopyForRun(index);
  }
  return {};
}

void CLV_SyncAllSourcesInfo::StoreRunSource(CLV_SyncOneSourceInfo& run) {
  const CLV_SyncSourcesLock lock(*this);
  // The display name is set on the run's own copy before it is copied, and the run keeps the new
  // key, so a later UpdateStoredSource finds this entry.
  if (FindListed(run) == nullptr) {
    run.UpdateDisplayName();
    auto added = std::make_unique<CLV_SyncOneSourceInfo>(CLV_SyncOneSourceInfo::kVersion,
                                                         CLV_SyncOneSourceInfo::kMagic);
    CopySourceValues(*added, run);
    added->listKey_ = ++lastListKey_;
    run.listKey_ = added->listKey_;
    sources.AddObject(std::move(added));
    Save();
    return;
  }
  UpdateStoredSource(run);
}

void CLV_SyncAllSourcesInfo::UpdateStoredSource(const CLV_SyncOneSourceInfo& run) {
  const CLV_SyncSourcesLock lock(*this);
  CLV_SyncOneSourceInfo* listed = FindListed(run);
  if (listed == nullptr) return;
  // These two values are saved before the copy overwrites them and restored afterwards. Otherwise
  // a run would undo changes that the settings page or the sync server made while it went on.
  const bool acceptNewFiles = listed->acceptNewFiles;
  const CLV_String pairedCredential = listed->serverInfo.reserved2;
  CopySourceValues(*listed, run);
  listed->acceptNewFiles = acceptNewFiles;
  listed->serverInfo.reserved2 = pairedCredential;
  Save();
}

void CLV_SyncAllSourcesInfo::RememberDevice(const CLV_String& deviceName, const CLV_String& pairingID) {
  const CLV_SyncSourcesLock lock(*this);
  bool found = false;
  for (CLV_SyncOneSourceInfo* source : sources) {
    // Only device sources: the address of another kind is not a device name, and a Dropbox
    // source's identifier names its stored tokens.
    if (source->serverInfo.serverKind != kLVServerDevice) continue;
    if (source->serverInfo.address.Compare(deviceName) != 0) continue;
    source->serverInfo.pairingID = pairingID;
    source->serverInfo.reserved2 = pairingID;
    found = true;
  }
  if (!found) {
    // Apart from the kind, address and identifiers set below, the new source keeps the constructor
    // defaults, such as port 1025 and mergeAlways true.
    auto source = std::make_unique<CLV_SyncOneSourceInfo>();
    source->serverInfo.serverKind = kLVServerDevice;
    source->serverInfo.address = deviceName;
    source->serverInfo.pairingID = pairingID;
    source->serverInfo.reserved2 = pairingID;
    source->UpdateDisplayName();
    sources.AddObject(std::move(source));
  }
  Save();
}

bool CLV_SyncAllSourcesInfo::ContainsPairingID(const CLV_String& pairingID) const {
  // An empty identifier would match every source that was never paired.
  if (pairingID.IsEmpty()) return false;
  const CLV_SyncSourcesLock lock(*this);
  for (const CLV_SyncOneSourceInfo* source : sources) {
    if (source->serverInfo.serverKind == kLVServerDevice &&
        source->serverInfo.pairingID.Compare(pairingID) == 0) {
      return true;
    }
  }
  return false;
}

bool CLV_SyncAllSourcesInfo::IsPairedDevice(const CLV_String& credential) const {
  if (credential.IsEmpty()) return false;
  const CLV_SyncSourcesLock lock(*this);
  for (const CLV_SyncOneSourceInfo* source : sources) {
    if (source->serverInfo.serverKind == kLVServerDevice &&
        source->serverInfo.reserved2.IsEqualBytes(credential))
      return true;
  }
  return false;
}

// The lambda runs once under C++ thread-safe static initialization, so concurrent first callers
// wait for a single Load. release() hands over ownership, and the object is never deleted.
CLV_SyncAllSourcesInfo& SyncSources() {
  // Deliberately never destroyed: the sync thread lives until the process ends and may still
  // use the sources while static objects are torn down.
  static CLV_SyncAllSourcesInfo* const sources = [] {
    auto created = std::make_unique<CLV_SyncAllSourcesInfo>(CLV_SyncAllSourcesInfo::kVersion,
                                                            CLV_SyncAllSourcesInfo::kMagic);
    created->Load();
    return created.release();
  }();
  return *sources;
}
