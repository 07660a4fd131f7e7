#pragma once
// The document of a wallet window. It owns one core wallet (CLV_Document) and turns the
// framework's new, open, save and close into the core's operations: the whole file is read into
// memory and parsed by the core (which asks for the master password), a new wallet gets its
// first master password before its first save, and a lock folder beside the file ("." + the
// file's name) keeps the wallet from being edited in two places at once. A wallet whose lock is
// taken elsewhere opens read-only unless the user overrides the lock: it can be changed on screen
// but is never marked modified and cannot be saved.

#include <QString>

#include "framework/CLVDocument.h"
#include "runtime/CLV_Object.h"

class CLV_Document;
class CLV_PasswordData;

// Update hints of wallet documents.
constexpr intptr_t kLVHintRefresh = 0;
constexpr intptr_t kLVHintRebuild = 1;
constexpr intptr_t kLVHintRemoveRow = 2;
constexpr intptr_t kLVHintNewWallet = 3;
constexpr intptr_t kLVHintFontAndRebuild = 4;

class ClockvalewinDoc : public CLVDocument {
  Q_OBJECT

 public:
  ClockvalewinDoc();
  ~ClockvalewinDoc() override;

  // The wallet in memory; null only before the first new or open step.
  CLV_Document* Wallet() const { return wallet_.Get(); }

  bool ReadFailed() const { return readFailed_; }
  bool FirstPasswordCancelled() const { return firstPasswordCancelled_; }
  bool NeedsFirstPassword() const { return needsFirstPassword_; }
  bool IsReadOnly() const { return readOnly_; }
  bool HoldsLock() const { return holdsLock_; }
  // Why the last load failed, for the user; empty when the user cancelled.
  const QString& LoadFailure() const { return loadFailure_; }

  // "." + the file's name, in the file's folder.
  static QString LockFolderPath(const QString& walletPath);

  bool OnNewDocument() override;
  bool OnOpenDocument(const QString& path) override;
  bool OnSaveDocument(const QString& path) override;
  void OnCloseDocument() override;
  void SetModifiedFlag(bool modified = true) override;
  void Serialize(CLVArchive& archive) override;

  // Gives the lock folder back (unless the wallet was opened read-only) and forgets it: the new
  // wallet command reuses this document for an empty wallet.
  void ReleaseLock();

 private:
  void Load(CLVArchive& archive);
  void Store(CLVArchive& archive);
  // Takes the lock folder or, when it is taken, asks whether to override it.
  void TakeLock(const QString& path);

  CLV_Ref<CLV_Document> wallet_;
  bool readFailed_ = false;
  bool firstPasswordCancelled_ = false;
  bool needsFirstPassword_ = false;
  bool readOnly_ = false;
  bool holdsLock_ = false;
  QString lockPath_;
  QString loadFailure_;
};
