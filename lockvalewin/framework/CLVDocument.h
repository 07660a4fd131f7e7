#pragma once
// The document of the document/view layer: the data behind one or more views, with its path,
// title and modified flag, and the framework's new, open, save and close steps. Subclasses read
// and write their data in Serialize; the framework reads the whole file before Serialize runs
// and writes the whole result atomically after it, so a failed save never leaves half a file.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <vector>

#include "framework/CLVCmdTarget.h"
#include "runtime/CLV_MemoryBlock.h"

class CLVFrame;
class CLVMultiDocTemplate;
class CLVView;

// The bytes of one load or one save. Loading: the file's contents, read before Serialize runs.
// Storing: what Serialize appends is written to the path when it returns, unless it aborts.
class CLVArchive {
 public:
  enum Mode { kLoading, kStoring };

  CLVArchive(Mode mode, const QString& path) : mode_(mode), path_(path) {}

  bool IsLoading() const { return mode_ == kLoading; }
  bool IsStoring() const { return mode_ == kStoring; }
  const QString& Path() const { return path_; }
  CLV_MemoryBlock& Bytes() { return bytes_; }
  const CLV_MemoryBlock& Bytes() const { return bytes_; }
  void Write(const void* bytes, uint32_t n) { bytes_.AppendBytes(bytes, n); }
  // Storing: nothing is written and the save fails.
  void Abort() { aborted_ = true; }
  bool IsAborted() const { return aborted_; }

 private:
  Mode mode_;
  QString path_;
  CLV_MemoryBlock bytes_;
  bool aborted_ = false;
};

class CLVDocument : public QObject, public CLVCmdTarget {
  Q_OBJECT

 public:
  CLVDocument();
  ~CLVDocument() override;

  CLVMultiDocTemplate* GetDocTemplate() const { return template_; }

  const QString& GetTitle() const { return title_; }
  virtual void SetTitle(const QString& title);
  // The title as the document's windows show it; a subclass may mark it (read-only).
  virtual QString GetFrameTitle() const { return title_; }
  const QString& GetPathName() const { return path_; }
  // Records the absolute path and makes the file name the title; an empty path forgets it.
  virtual void SetPathName(const QString& path);
  bool IsModified() const { return modified_; }
  virtual void SetModifiedFlag(bool modified = true);

  // --- Views ---------------------------------------------------------------------------------
  const std::vector<CLVView*>& Views() const { return views_; }
  void AddView(CLVView* view);
  // The last view leaving an auto-deleting document closes it.
  void RemoveView(CLVView* view);
  // Every view but the sender gets OnUpdate with the hint.
  void UpdateAllViews(CLVView* sender, intptr_t hint = 0, QObject* hintObject = nullptr);
  // The distinct frames of the views, in view order.
  std::vector<CLVFrame*> Frames() const;
  void UpdateFrameTitles();
  bool AutoDelete() const { return autoDelete_; }
  void SetAutoDelete(bool autoDelete) { autoDelete_ = autoDelete; }
  bool IsClosing() const { return closing_; }

  // --- Framework steps ------------------------------------------------------------------------
  virtual bool OnNewDocument();
  // Reads the whole file and runs Serialize while loading; a file that cannot be read or a load
  // that throws is reported and fails.
  virtual bool OnOpenDocument(const QString& path);
  // Runs Serialize while storing and replaces the file atomically with what it wrote.
  virtual bool OnSaveDocument(const QString& path);
  // Destroys the frames, deletes the contents and (auto-delete) the document itself, later.
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  virtual void Serialize(CLVArchive& archive);
  // Asks to save a modified document: Yes saves, No discards, Cancel refuses (false).
  virtual bool SaveModified();
  virtual bool CanCloseFrame(CLVFrame* frame);
  virtual void PreCloseFrame(CLVFrame*) {}
  // The save command: to the path when it has one and the file is not write-protected, else
  // save-as.
  virtual bool DoFileSave();
  // Empty path: asks for one. replace: the document takes the new path.
  virtual bool DoSave(const QString& path, bool replace = true);
  // The save-as question, starting in the document's folder (the documents folder for a new
  // one); an empty result cancels.
  virtual QString PromptSavePath();

 protected:
  // Changes the flag without any of the subclass's reactions.
  void SetModifiedFlagOnly(bool modified);
  // The message of a failed load or save; empty texts report nothing.
  virtual void ReportLoadFailure(const QString& path, const QString& reason);
  virtual void ReportSaveFailure(const QString& path, const QString& reason);

 private:
  friend class CLVMultiDocTemplate;

  CLVMultiDocTemplate* template_ = nullptr;
  std::vector<CLVView*> views_;
  QString title_;
  QString path_;
  bool modified_ = false;
  bool autoDelete_ = true;
  bool closing_ = false;
};
