#pragma once
// The synchronization settings of the whole program: one tree of small records (all sources,
// each with its server description and its file pairs), saved as the data record "SyncPrefs" of
// the preference store and loaded once per process.
//
// Stored layout (every integer 32-bit big-endian, booleans one byte, strings sized UTF-8):
//   "ALLS" 1 { source }* "ALLS"
//   source:  "1SRC" 3 displayName mergeAlways acceptNewFiles [lastSyncTime v2+] [reservedFlag v3+]
//            server { pair }* "1SRC"
//   server:  "1SRV" 3 serverKind address pairingID userName savePassword trustAnyCertificate port
//            [reserved1 reserved2 dropboxFolder v2+] [manualAddress v3+] "1SRV"
//   pair:    "1FIL" 1 name direction enabled "1FIL"
// Lists carry no count: a reader takes another element while the next 32 bits are its magic.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "runtime/CLV_Array.h"
#include "runtime/CLV_Object.h"
#include "runtime/CLV_Stream.h"
#include "runtime/CLV_String.h"
#include "sync/CLV_PreferencesBase.h"

// Kinds of source.
enum CLV_SyncServerKind : int32_t {
  kLVServerDevice = 1,    // a device on the local network
  kLVServerMobileMe = 2,  // dropped whenever the settings are loaded
  kLVServerWebDAV = 3,
  kLVServerDropbox = 4,
  kLVServerITunes = 5,
};

// Configured direction of a file pair, and the effective action of one run.
enum CLV_SyncDirection : int32_t {
  kLVSyncMerge = 0,  // merge both ways (or copy the side that exists)
  kLVSyncLocalReplacesRemote = 1,
  kLVSyncRemoteReplacesLocal = 2,
  kLVSyncSkip = 3,  // as an effective action: nothing to do
};

// Where and how to reach a source.
class CLV_SyncServerInfo : public CLV_Object, public CLV_PreferencesBase {
 public:
  static constexpr uint32_t kMagic = LVTag("1SRV");
  static constexpr uint32_t kVersion = 3;

  explicit CLV_SyncServerInfo(uint32_t version = kVersion, uint32_t magic = kMagic)
      : CLV_PreferencesBase(version, magic) {}

  void WriteToStream(CLV_Stream& stream) const override;
  void ReadFromStream(CLV_Stream& stream) override;

  int32_t serverKind = kLVServerDropbox;
  CLV_String address;    // device: host name or IP address; WebDAV: server URL
  CLV_String pairingID;  // device: its "Pid"; Dropbox: the account name that keys the tokens
  CLV_String userName;
  bool savePassword = false;  // the password is kept in protected storage under the store key
  bool trustAnyCertificate = false;
  int32_t port = 1025;
  CLV_String reserved1;  // version 2 and later; kept, not used
  // Version 2 and later. On a device source: the credential ("Pid") with which a device paired
  // with this computer's sync server by the number the user saw. Only such credentials admit a
  // device to the server; pairingID also holds what a device's own server announced, which
  // anybody on the network can read.
  CLV_String reserved2;
  CLV_String dropboxFolder;
  bool manualAddress = false;  // version 3 and later

  // Not stored: filled at run time from protected storage or from the user.
  CLV_String password;
};

// One wallet synchronized with one file on the source.
class CLV_SyncFilePair : public CLV_Object, public CLV_PreferencesBase {
 public:
  static constexpr uint32_t kMagic = LVTag("1FIL");
  static constexpr uint32_t kVersion = 1;

  explicit CLV_SyncFilePair(uint32_t version = kVersion, uint32_t magic = kMagic)
      : CLV_PreferencesBase(version, magic) {}

  void WriteToStream(CLV_Stream& stream) const override;
  void ReadFromStream(CLV_Stream& stream) override;

  // What this run does with the pair, from the configured direction and which sides exist:
  // 0 merge or copy, 1 local replaces remote, 2 remote replaces local, 3 nothing.
  int32_t EffectiveAction(int32_t& configuredDirection) const;
  static int32_t EffectiveAction(int32_t direction, bool localPresent, bool remotePresent);

  CLV_String name;  // the file name on the source, also shown to the user
  int32_t direction = kLVSyncMerge;
  bool enabled = true;

  // Run-time state, not stored.
  CLV_OSFile localFile;  // the local wallet's path and bytes
  bool localPresent = false;
  CLV_OSFile remoteFile;  // the downloaded bytes of the file on the source
  bool remotePresent = false;
  // The ETag the source gave with remoteFile's bytes (empty: none), so that an upload replaces
  // only the version this run merged with.
  std::string remoteETag;
};

// One source: its name, options, server description and file pairs.
class CLV_SyncOneSourceInfo : public CLV_Object, public CLV_PreferencesBase {
 public:
  static constexpr uint32_t kMagic = LVTag("1SRC");
  static constexpr uint32_t kVersion = 3;

  explicit CLV_SyncOneSourceInfo(uint32_t version = kVersion, uint32_t magic = kMagic)
      : CLV_PreferencesBase(version, magic) {}
  CLV_SyncOneSourceInfo(const CLV_SyncOneSourceInfo&) = delete;
  CLV_SyncOneSourceInfo& operator=(const CLV_SyncOneSourceInfo&) = delete;

  void WriteToStream(CLV_Stream& stream) const override;
  void ReadFromStream(CLV_Stream& stream) override;

  // The name by kind; with forStore, the key of the source's password in protected storage:
  // "KeychainStore:" followed by the name with every "/", " " and ":" turned into "_".
  CLV_String DisplayName(bool forStore) const;
  void UpdateDisplayName() { displayName = DisplayName(false); }
  // displayName, ", ", then the date and time of the last sync or " n/a".
  CLV_String LastSyncText() const;
  // The root address of the source, ending in "/" (empty for kinds without one).
  CLV_String BaseURL() const;

  CLV_String displayName;
  bool mergeAlways = true;     // merge every pair both ways whatever its direction
  bool acceptNewFiles = true;  // files found on the source become new pairs
  uint32_t lastSyncTime = 0;   // version 2 and later; core seconds, 0 = never
  bool reservedFlag = false;   // version 3 and later; kept, not used
  CLV_SyncServerInfo serverInfo;
  CLV_Array<CLV_SyncFilePair> pairs;

 private:
  friend class CLV_SyncAllSourcesInfo;
  // Not stored: which source of the list a run's copy stands for (0: none yet).
  uint64_t listKey_ = 0;
};

// The root of the tree, one per process (see SyncSources).
//
// Threads: the sync server's workers (admission and pairing), the sync thread (runs, background
// runs) and the user interface (settings and wizard pages) share the process-wide sources. One
// lock guards the list and every source in it: the members below take it themselves, and code
// that reads or changes `sources` directly takes a CLV_SyncSourcesLock around it. A sync run
// never changes a source of the list: it works on a copy (CopyForRun, CopyNextForRun) and stores
// the copy's values back under the lock (StoreRunSource, UpdateStoredSource).
//
// Lock order: this lock comes after the settings' locks (CAppSettings::Guard) and before the
// preference store's writer lock (taken by Save). It is never held across a call that waits for
// another thread.
class CLV_SyncAllSourcesInfo : public CLV_Object, public CLV_PreferencesBase {
 public:
  static constexpr uint32_t kMagic = LVTag("ALLS");
  static constexpr uint32_t kVersion = 1;
  // The name of the record in the preference store.
  static constexpr char16_t kPreferenceName[] = u"SyncPrefs";

  explicit CLV_SyncAllSourcesInfo(uint32_t version = kVersion, uint32_t magic = kMagic)
      : CLV_PreferencesBase(version, magic) {}
  CLV_SyncAllSourcesInfo(const CLV_SyncAllSourcesInfo&) = delete;
  CLV_SyncAllSourcesInfo& operator=(const CLV_SyncAllSourcesInfo&) = delete;

  void WriteToStream(CLV_Stream& stream) const override;
  // Sources of kind 2 are read and discarded. A source is added only once it was read whole,
  // so a damaged record leaves the sources before it.
  void ReadFromStream(CLV_Stream& stream) override;

  // Replaces the sources by those of "SyncPrefs"; a damaged value logs "Bad preferences,
  // resetting." and keeps what was read before the damage. Never throws.
  void Load();
  // Writes the whole tree as "SyncPrefs".
  void Save() const;

  uint32_t Count() const;

  // A run's own copy of the source at the index (none when the index is out of range): its
  // stored values and password, no run-time state of its pairs.
  CLV_Ref<CLV_SyncOneSourceInfo> CopyForRun(int32_t index) const;
  // A copy of the first source after the index that is wanted; the index becomes its position.
  CLV_Ref<CLV_SyncOneSourceInfo> CopyNextForRun(
      int32_t& index, const std::function<bool(const CLV_SyncOneSourceInfo&)>& wanted) const;
  // Stores what a run made of its copy, then saves: the source the copy was made from takes the
  // copy's values, except the two that others change while a run goes on (acceptNewFiles, set
  // on the settings page, and the paired credential, set by the sync server). A copy of no
  // source in the list (a new source, or one removed meanwhile) gets its display name and is
  // added.
  void StoreRunSource(CLV_SyncOneSourceInfo& run);
  // As StoreRunSource for a run's copy of a listed source; nothing for any other.
  void UpdateStoredSource(const CLV_SyncOneSourceInfo& run);

  // A device paired with the sync server: sets the identifier (and the paired credential) of
  // every device source with that address, or adds a device source; then saves.
  void RememberDevice(const CLV_String& deviceName, const CLV_String& pairingID);
  // Whether a device source holds this pairing identifier.
  bool ContainsPairingID(const CLV_String& pairingID) const;
  // The sync server's admission test: whether a device paired with this computer's server using
  // this credential (see CLV_SyncServerInfo::reserved2). A source this computer made as a client
  // of another device never admits anybody.
  bool IsPairedDevice(const CLV_String& credential) const;

  // Guarded by the lock (CLV_SyncSourcesLock).
  CLV_Array<CLV_SyncOneSourceInfo> sources;

 private:
  friend class CLV_SyncSourcesLock;
  // The listed source that a run's copy stands for, or null.
  CLV_SyncOneSourceInfo* FindListed(const CLV_SyncOneSourceInfo& run) const;

  mutable std::recursive_mutex mutex_;
  mutable uint64_t lastListKey_ = 0;
};

// Holds the lock of the sources for a scope (see CLV_SyncAllSourcesInfo for the order).
class CLV_SyncSourcesLock {
 public:
  explicit CLV_SyncSourcesLock(const CLV_SyncAllSourcesInfo& sources) : lock_(sources.mutex_) {}

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};

// The process-wide sources, created and loaded on first use and never destroyed (the sync
// thread may still use them while the process ends).
CLV_SyncAllSourcesInfo& SyncSources();
