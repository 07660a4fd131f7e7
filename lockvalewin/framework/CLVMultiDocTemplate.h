#pragma once
// A document template makes documents of one kind together with their frame and view, keeps
// the open documents of that kind and finds them by path. Its document string (a numbered
// string of "\n"-separated fields) gives the window title, the default name and the file filter.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CLVDocument;
class CLVFrame;
class CLVView;

class CLVMultiDocTemplate {
 public:
  enum DocStringIndex {
    kWindowTitle = 0,
    kDocName = 1,
    kFileNewName = 2,
    kFilterName = 3,
    kFilterExt = 4,
    kRegFileTypeId = 5,
    kRegFileTypeName = 6,
  };

  using DocumentFactory = std::function<std::unique_ptr<CLVDocument>()>;
  // Frames and views are widgets: Qt owns them once made.
  using FrameFactory = std::function<CLVFrame*()>;
  using ViewFactory = std::function<CLVView*()>;

  CLVMultiDocTemplate(uint32_t resourceId, DocumentFactory makeDocument, FrameFactory makeFrame,
                      ViewFactory makeView);
  virtual ~CLVMultiDocTemplate();

  uint32_t ResourceId() const { return resourceId_; }
  QString GetDocString(DocStringIndex index) const;

  // Empty path: a new untitled document; otherwise the file opened. Null when it failed (the
  // frame is destroyed again).
  virtual CLVDocument* OpenDocumentFile(const QString& path, bool makeVisible = true);
  // The open document of this template with that file, comparing resolved absolute paths.
  CLVDocument* FindDocument(const QString& path) const;
  std::vector<CLVDocument*> Documents() const;

  virtual std::unique_ptr<CLVDocument> CreateNewDocument();
  // A hidden frame with a new view attached to the document.
  virtual CLVFrame* CreateNewFrame(CLVDocument* document);
  virtual void InitialUpdateFrame(CLVFrame* frame, CLVDocument* document, bool makeVisible);
  // "Untitled", or the document name of the document string.
  virtual void SetDefaultTitle(CLVDocument* document);

  // Takes a document into the list, which owns it.
  CLVDocument* AddDocument(std::unique_ptr<CLVDocument> document);
  // Takes a document out of the list; the caller owns it.
  std::unique_ptr<CLVDocument> RemoveDocument(CLVDocument* document);
  // Closes every document (frames included) without asking.
  void CloseAllDocuments();

  // Absolute path with symbolic links resolved when the file exists.
  static QString NormalizedPath(const QString& path);

 protected:
  ViewFactory& MakeView() { return makeView_; }
  FrameFactory& MakeFrame() { return makeFrame_; }

 private:
  uint32_t resourceId_;
  DocumentFactory makeDocument_;
  FrameFactory makeFrame_;
  ViewFactory makeView_;
  std::vector<std::unique_ptr<CLVDocument>> documents_;
};
