#pragma once
// The process-wide settings record. It is filled once at start-up from the preference file
// "pdata" and written back whenever a settings page, the sync code or the update check changes
// something. Every value has its key in the file and a long name under which the settings dump
// writes it to the diagnostic log.
//
// Threads: the user interface, the sync thread (LocalFileWritten) and the update check's worker
// all save. Load, Save and every change of a value hold the record's guard (Lock or Change), so
// that no save reads a value while another thread writes it. The user interface reads the values
// it alone writes without the guard; a value another thread writes (LastUpdateCheck, the sync
// file list) is read under the guard (the list under its own lock).
//
// Lock order, the same on every thread: CFileSyncList::CriticalSection() first, then the
// record's own lock (the guard takes both, in that order), then the sync sources' lock
// (CLV_SyncSourcesLock), then the preference store's writer lock, which Save takes last.

#include <QString>
#include <cstdint>
#include <mutex>

#include "app/CFileSyncList.h"
#include "app/SystemTime.h"

class CAppSettings {
 public:
  // The value of "UUID" written by old installers in place of a real identifier.
  static constexpr char16_t kPlaceholderUUID[] = u"11111111-2222-3333-4444-555555555555";
  static constexpr int kMaxTextLength = 1022;
  // The shortest idle time before the program saves and closes that the settings page offers. A
  // shorter stored time would end the program before anybody could change it, so it loads as this.
  static constexpr int32_t kShortestIdleSeconds = 30;
  // Where Load for the start keeps a preference file it could not read, beside it.
  static constexpr char kDamagedSuffix[] = ".damaged";

  // What the start's load found.
  struct StartLoad {
    bool damaged = false;  // the file could not be read: the defaults are in use
    QString keptAs;        // where the damaged file was kept; empty when it could not be moved
  };

  CAppSettings();

  // The defaults of every value, with the current time as LastUpdateCheck.
  void SetDefaults();
  // Reads every key, each with its default when absent (an idle time shorter than the shortest
  // the settings page offers loads as that); makes and saves a new pdata_uuid when the file has
  // none; dumps the settings to the log when "Logging" is not 0. A preference file that
  // does not start with version 1 raises "Invalid pref file version".
  void Load();
  // Load for the program's start, which never throws: a preference file that does not read whole
  // (cut short, bytes changed, lengths beyond its end, texts that are not UTF-8, another version)
  // is moved aside under the first free name of "pdata.damaged", "pdata.damaged-2", ..., every
  // value takes its default and a new file is started. A file that cannot be moved is left as it
  // is and not written (the store leaves a file alone that it cannot read).
  StartLoad LoadForStart();
  // Writes every key. Failures to write the file are silent; the values in memory stay.
  void Save();
  void DumpToLog() const;

  // The file-list lock, then the record's lock: the order every thread keeps. Both are
  // recursive, so a holder may call Save.
  class Guard {
   public:
    explicit Guard(const CAppSettings& settings)
        : list_(CFileSyncList::CriticalSection()), record_(settings.lock_) {}

   private:
    std::lock_guard<std::recursive_mutex> list_;
    std::lock_guard<std::recursive_mutex> record_;
  };
  [[nodiscard]] Guard Lock() const { return Guard(*this); }

  // Changes values and saves them, all under the guard: no other thread's save sees half of the
  // change, and none writes an older value over it.
  template <class Changer>
  void Change(Changer&& change) {
    const Guard guard(*this);
    change(*this);
    Save();
  }

  int32_t version = 1;                    // "VERS"
  int32_t itemDisplayType = 1;            // "IDTP": 1 hide, 2 show, 3 as stored in the wallet
  bool collapseRows = true;               // "CLRR"
  bool quitAfterLastClosed = true;        // "KQALC"
  int32_t intialDocFocus = 2;             // "IDCF"
  bool updateLastModifiedOnOpen = false;  // "ULMO"
  bool recordItemAccessDate = false;      // "RIAD"
  bool autoTypeSubstitute = true;         // "AUTS"
  bool autoTypeStartBeep = false;         // "ATSB"
  bool autoTypeEndBeep = false;           // "ATEB"
  bool autoTypeShowGlobal = true;         // "ATSG"
  bool autoTypeShowInstructions = true;   // "ATSI"
  QString defaultFile;                    // "DFFL"
  int32_t secsClearAutoType = 60;         // "SCAT"
  int32_t secsReverttoBullets = 30;       // "SRTB"
  int32_t secsClearClipboard = 30;        // "SCCB"
  int32_t secsCloseFullScreen = 30;       // "SCFS"
  int32_t secsIdleSaveAndClose = 120;     // "SISC": -1 never
  bool checkForUpdates = true;            // "CHFU"
  int32_t updateIntervalDays = 7;         // "UPID"
  int32_t pwGenType = 1;                  // "PWGT": 1 template, 2 pronounceable, 3 random
  QString pwGenTemplates;                 // "PGTM"
  bool pwSaveOldOnGenerate = true;        // "PWSO"
  bool pwColorDigits = true;              // "PWCD"
  bool pwShowSamples = true;              // "PWSS"
  bool showURLShortcut = true;            // "SURL"
  bool showUsernameShortcut = true;       // "SUSR"
  bool showPasswordShortcut = true;       // "SPWS"
  bool showAutoTypeShortcut = true;       // "SAUT"
  bool showCategoriesInRows = true;       // "SCIN"
  int32_t listTabBehavior = 2;            // "LTBH"
  int32_t listEditBehavior = 2;           // "LEBH"
  int32_t listFontSize = 3;               // "LFSZ"
  QString syncFileName;                   // "SYFN"
  int32_t syncFileStyle = 0;              // "SYFS"
  bool visualStyle = true;                // "VIST"
  bool confirmPW = true;                  // "CNPW"
  bool acceptSyncRequests = false;        // "SASR"
  bool logSyncStatuc = false;             // "SLSS"
  int32_t syncInterval = -1;              // "IVSI": seconds between timed synchronizations
  SYSTEMTIME lastTimedSync;               // "LTSD"
  // "KLFL", guarded by CFileSyncList::CriticalSection().
  CFileSyncList fileSyncList;
  QString pdata_uuid;          // "UUID"
  SYSTEMTIME LastUpdateCheck;  // "CHLU"

  // The registry value "Logging", copied in at start-up.
  uint32_t logging = 0;

 private:
  // Whether every text record of the record set holds UTF-8, as the store writes texts.
  static bool TextsAreUtf8();

  mutable std::recursive_mutex lock_;
};
