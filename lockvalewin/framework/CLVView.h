#pragma once
// A view shows one document inside a frame. The document tells its views about changes with
// hints (UpdateAllViews); the first update after the frame is built is OnInitialUpdate.

#include <QWidget>
#include <cstdint>

#include "framework/CLVCmdTarget.h"

class CLVDocument;
class CLVFrame;

class CLVView : public QWidget, public CLVCmdTarget {
  Q_OBJECT

 public:
  explicit CLVView(QWidget* parent = nullptr) : QWidget(parent) {}
  ~CLVView() override;

  CLVDocument* GetDocument() const { return document_; }
  CLVFrame* GetParentFrame() const { return frame_; }

  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
  virtual void OnUpdate(CLVView* sender, intptr_t hint, QObject* hintObject);
  virtual void OnActivateView(bool) {}

 private:
  friend class CLVDocument;
  friend class CLVFrame;

  CLVDocument* document_ = nullptr;
  CLVFrame* frame_ = nullptr;
};
