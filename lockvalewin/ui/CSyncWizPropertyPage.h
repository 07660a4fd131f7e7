#pragma once
// One page of the sync wizard. Load fills the controls from the driver's current source when the
// page is shown; Collect writes them back into the driver when the user presses Next. Both run on
// the user-interface thread while the driver waits.

#include <QWidget>
#include <cstdint>

#include "sync/CLV_SyncUISteps.h"

class CLV_SyncDriver;
class QVBoxLayout;

class CSyncWizPropertyPage : public QWidget {
  Q_OBJECT

 public:
  CSyncWizPropertyPage(CLV_SyncUISteps step, uint32_t hintId, QWidget* parent = nullptr);

  CLV_SyncUISteps Step() const { return step_; }
  virtual void Load(CLV_SyncDriver& /*driver*/) {}
  virtual void Collect(CLV_SyncDriver& /*driver*/) {}
  // The page became the active one, or stopped being it.
  virtual void OnActivated() {}
  virtual void OnDeactivated() {}
  // The wizard window became the active window again while this page is shown.
  virtual void OnWindowActivated() {}

 protected:
  QVBoxLayout* Layout() const { return layout_; }

 private:
  CLV_SyncUISteps step_;
  QVBoxLayout* layout_ = nullptr;
};
