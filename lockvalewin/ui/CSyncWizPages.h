#pragma once
// The pages of the sync wizard, one per step of the driver (the Dropbox, find-device and
// match-files pages have files of their own).

#include <QStringList>
#include <QTimer>

#include "ui/CSyncWizPropertyPage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QRadioButton;
class QTextEdit;

// Step 1: the stored sources, and how to go on.
class CSyncWizRecentSyncs : public CSyncWizPropertyPage {
  Q_OBJECT
 public:
  explicit CSyncWizRecentSyncs(QWidget* parent = nullptr);
  void Load(CLV_SyncDriver& driver) override;
  void Collect(CLV_SyncDriver& driver) override;
  QListWidget* Sources() const { return sources_; }

 private:
  QListWidget* sources_ = nullptr;
  QRadioButton* newSync_ = nullptr;
  QRadioButton* quickSync_ = nullptr;
  QRadioButton* allPages_ = nullptr;
};

// Step 2: the wallets of this computer that take part: those of the sync file list, then the
// other local wallets (the open ones chosen, the recent ones not), each with its check box.
// Collect makes the sync file list the chosen wallets, as the wallet window's command does for its
// own wallet.
class CSyncWizChooseLocalFiles : public CSyncWizPropertyPage {
  Q_OBJECT
 public:
  explicit CSyncWizChooseLocalFiles(QWidget* parent = nullptr);
  void Load(CLV_SyncDriver& driver) override;
  void Collect(CLV_SyncDriver& driver) override;
  QListWidget* Files() const { return files_; }
  // The checked paths, in the list's order.
  QStringList Chosen() const;

 private:
  void AddFile(const QString& path, bool takesPart);

  QListWidget* files_ = nullptr;
};

// Step 3: the kind of source.
class CSyncWizChooseSyncSource : public CSyncWizPropertyPage {
  Q_OBJECT
 public:
  explicit CSyncWizChooseSyncSource(QWidget* parent = nullptr);
  void Load(CLV_SyncDriver& driver) override;
  void Collect(CLV_SyncDriver& driver) override;

 private:
  QRadioButton* device_ = nullptr;
  QRadioButton* mobileMe_ = nullptr;
  QRadioButton* webDav_ = nullptr;
  QRadioButton* dropbox_ = nullptr;
};

// Steps 4 and 5: the login of a MobileMe member or of a WebDAV server (with its address).
class CSyncWizLogin : public CSyncWizPropertyPage {
  Q_OBJECT
 public:
  CSyncWizLogin(CLV_SyncUISteps step, uint32_t hintId, bool withAddress, QWidget* parent = nullptr);
  ~CSyncWizLogin() override;
  void Load(CLV_SyncDriver& driver) override;
  void Collect(CLV_SyncDriver& driver) override;
  void OnDeactivated() override;

 private:
  QLineEdit* address_ = nullptr;
  QLineEdit* userName_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* savePassword_ = nullptr;
  QCheckBox* trustAny_ = nullptr;
};

class CSyncWizMobileMeLogin : public CSyncWizLogin {
  Q_OBJECT
 public:
  explicit CSyncWizMobileMeLogin(QWidget* parent = nullptr);
};

class CSyncWizWebDAVLogin : public CSyncWizLogin {
  Q_OBJECT
 public:
  explicit CSyncWizWebDAVLogin(QWidget* parent = nullptr);
};

// Step 8: the number the device shows.
class CSyncWizPairing : public CSyncWizPropertyPage {
  Q_OBJECT
 public:
  explicit CSyncWizPairing(QWidget* parent = nullptr);
  void Load(CLV_SyncDriver& driver) override;
  void Collect(CLV_SyncDriver& driver) override;

 private:
  QLineEdit* number_ = nullptr;
};

// Steps 9 and 10: texts only.
class CSyncWizResetStart : public CSyncWizPropertyPage {
  Q_OBJECT
 public:
  explicit CSyncWizResetStart(QWidget* parent = nullptr);
};

class CSyncWizAcceptNewData : public CSyncWizPropertyPage {
  Q_OBJECT
 public:
  explicit CSyncWizAcceptNewData(QWidget* parent = nullptr);
};

// Step 12: the sync log, one block per run.
class CSyncWizResults : public CSyncWizPropertyPage {
  Q_OBJECT
 public:
  explicit CSyncWizResults(QWidget* parent = nullptr);
  void Load(CLV_SyncDriver& driver) override;
  QString Text() const;
  // The wallets whose copy on the source the last run could not merge (damaged, or under another
  // master password): each gets a button that, once the user confirms, has this computer's wallet
  // replace that copy in a run that starts at once.
  QStringList ReplaceableWallets() const;

 private:
  void OfferReplacements(CLV_SyncDriver& driver);
  void ReplaceRemote(const QString& wallet);

  QTextEdit* log_ = nullptr;
  QWidget* offers_ = nullptr;
  CLV_SyncDriver* driver_ = nullptr;
};

// Step 13: a background run is under way.
class CSyncWizBackgroundProgress : public CSyncWizPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kUpdateMs = 100;
  explicit CSyncWizBackgroundProgress(QWidget* parent = nullptr);
  void OnActivated() override;
  void OnDeactivated() override;
  QProgressBar* Bar() const { return bar_; }
  QTimer& UpdateTimer() { return timer_; }

 private:
  QProgressBar* bar_ = nullptr;
  QTimer timer_;
};
