#pragma once
// Open wallets merged with files on disk: the sync driver's use of a local wallet that is open
// in a wallet window (see LVAppFileSync.cpp), and the local file merge with the sync file.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class ClockvalewinApp;
class ClockvalewinDoc;
class CLVDocument;
class CLV_SyncClientNotificationOfFileUseChangeInfo;
struct LVSyncFileHold;

class LVAppFileSync {
 public:
  explicit LVAppFileSync(ClockvalewinApp& app);
  ~LVAppFileSync();
  LVAppFileSync(const LVAppFileSync&) = delete;
  LVAppFileSync& operator=(const LVAppFileSync&) = delete;

  bool MergeWithSyncFile(ClockvalewinDoc* document);
  void FileUseChanged(CLV_SyncClientNotificationOfFileUseChangeInfo& info);
  ClockvalewinDoc* WalletDocumentWithPath(const QString& path) const;
  bool IsHeld(const CLVDocument* document) const;
  bool HoldsAnyWallet() const { return !holds_.empty(); }
  bool DeferCloseWhileHeld(const CLVDocument* document);
  // An exit (or the idle time-out's save and exit) asked for while the driver holds wallets: it
  // runs once the last one is let go.
  void ExitWhenLetGo() { exitAfterSync_ = true; }
  void IdleExitWhenLetGo() { idleExitAfterSync_ = true; }

 private:
  void FileUseStarts(CLV_SyncClientNotificationOfFileUseChangeInfo& info);
  void FileUseEnds(CLV_SyncClientNotificationOfFileUseChangeInfo& info);
  // A run left the document modified: how it looks now, so that a later run can tell its own
  // changes from the user's.
  void RememberSyncResult(ClockvalewinDoc& document);
  // The document is modified by sync runs alone.
  bool OnlySyncChanged(ClockvalewinDoc& document);

  ClockvalewinApp& app_;
  // The wallet windows whose documents the sync driver is merging into, and an exit asked for
  // meanwhile (it runs once the last one is let go).
  std::vector<std::shared_ptr<LVSyncFileHold>> holds_;
  bool exitAfterSync_ = false;
  bool idleExitAfterSync_ = false;
  // The open wallets that sync runs left modified, each with what the last run made of it.
  std::vector<std::pair<QPointer<ClockvalewinDoc>, QByteArray>> syncResults_;
};
