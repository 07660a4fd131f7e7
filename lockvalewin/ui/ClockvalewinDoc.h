#pragma once
// The document of a wallet window. It owns one core wallet (CLV_Document) and turns the
// framework's new, open, save and close into the core's operations: the whole file is read into
// memory and parsed by the core (which asks for the master password), a new wallet gets its
// first master password before its first save, and a lock folder beside the file ("." + the
// file's name) keeps the wallet from being edited in two places at once; the document takes it
// whenever it gets a path, by opening or by saving. A wallet whose lock is taken elsewhere (unless
// the user overrides it) or whose file is write-protected opens read-only: it can be changed on
// screen and its changes saved to another file, but its own file is never replaced without the
// user's say, and closing it with changes asks what to do with them.

#include <QString>
#include <cstdint>

class QDate;

#include "framework/CLVDocument.h"
#include "runtime/CLV_Object.h"

class CLV_Document;
class CLV_PasswordData;
struct CLV_CsvExportOptions;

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
  // The lock was taken elsewhere and not overridden, or the file is write-protected.
  bool IsReadOnly() const { return lockedOut_ || writeProtected_; }
  bool IsLockedOut() const { return lockedOut_; }
  bool IsWriteProtected() const { return writeProtected_; }
  bool HoldsLock() const { return holdsLock_; }
  // Why the last load failed, for the user; empty when the user cancelled.
  const QString& LoadFailure() const { return loadFailure_; }

  // "." + the file's name, in the file's folder.
  static QString LockFolderPath(const QString& walletPath);

  bool OnNewDocument() override;
  bool OnOpenDocument(const QString& path) override;
  // Refuses the document's own file while it is read-only; writes any other.
  bool OnSaveDocument(const QString& path) override;
  void OnCloseDocument() override;
  void SetModifiedFlag(bool modified = true) override;
  void Serialize(CLVArchive& archive) override;
  QString GetFrameTitle() const override;
  // Read-only: says why the file cannot be saved and offers another file.
  bool DoFileSave() override;
  // Takes the target's lock before writing (asking when it is in use elsewhere), asks before
  // replacing a write-protected file, and moves the document's lock to its new path.
  bool DoSave(const QString& path, bool replace = true) override;
  // Read-only with changes: save them to another file, discard them, or stay.
  bool SaveModified() override;

  // Export as Text: the master password again, a file, the shown entries written to it.
  void OnExportText();
  // Import Text: a file, its rows in the mapping grid, the new entries.
  void OnImportText();
  // Reads the file with the reader of the format, shows the grid and imports; false when nothing
  // was imported (unreadable file, no rows, cancelled, a row in error).
  bool ImportTextFile(const QString& path, int32_t format);
  // Import from Another Program: a CSV file, the preview of its rows and what the import does
  // with them, the new entries.
  void OnImportCsv();
  // Reads the file, shows the preview and adds its entries; false when nothing was added (the
  // file refused, cancelled, nothing new). The result is told in a message.
  bool ImportCsvFile(const QString& path);
  // Export for Another Program: the master password again, the layout, a file, the shown entries
  // written to it.
  void OnExportCsv();
  // Writes the shown entries as CSV; false when the file was not written (the user was told).
  bool WriteCsvExport(const QString& path, const CLV_CsvExportOptions& options);
  // Export as web pages: the choices, a file, the generated pages written to it (one page) or
  // into a folder named after it (several pages, or files asked for).
  void OnExportHtml(bool files);
  // Generates and writes the pages; false when they could not be made or one was not written
  // (the user was told).
  bool WriteHtmlExport(const QString& path, bool files, int32_t entriesPerFile, int32_t entriesPerIndex,
                       bool serifFont, int32_t fontSizeIncrease, bool dataAddress);
  // The folder of a multi-page export: the chosen path cut at its last "." or "/".
  static QString HtmlExportFolder(const QString& chosenPath);
  // The export's proposed file name: the title up to its last ".", a space and the date.
  static QString ProposedExportName(const QString& title, const QDate& today);
  // A path the document takes goes to the top of the recent-file list.
  void SetPathName(const QString& path) override;

  // Gives the lock folder back (unless the wallet was opened read-only) and forgets it: the new
  // wallet command reuses this document for an empty wallet.
  void ReleaseLock();

 private:
  void RegisterTextCommands();
  void RegisterCsvCommands();
  void RegisterHtmlCommands();
  void Load(CLVArchive& archive);
  void Store(CLVArchive& archive);
  // Takes the lock folder or, when it is taken, asks whether to override it.
  void TakeLock(const QString& path);
  // Makes the lock folder; false when it exists (the wallet is open elsewhere). A folder that
  // cannot be made for another reason (a read-only medium) guards nothing and counts as made.
  static bool MakeLockFolder(const QString& lockPath);
  bool IsOwnFile(const QString& path) const;
  // A new wallet's first password, asked before its first save; false when cancelled.
  bool TakeFirstPassword(const QString& path);
  // Writes the wallet to that path, streamed and atomically; failing when the first password was
  // cancelled or the file could not be written (the user was told).
  bool WriteWallet(const QString& path);
  // The question of a read-only wallet whose changes can only go to another file.
  QString ReadOnlySaveQuestion() const;

  CLV_Ref<CLV_Document> wallet_;
  bool readFailed_ = false;
  bool firstPasswordCancelled_ = false;
  bool needsFirstPassword_ = false;
  bool lockedOut_ = false;
  bool writeProtected_ = false;
  bool holdsLock_ = false;
  QString lockPath_;
  QString loadFailure_;
};
