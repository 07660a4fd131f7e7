#pragma once
// Step 11: the file pairs of the source with what the run will do with each, and whether every
// pair is merged both ways whatever its direction.

#include "ui/CSyncWizPropertyPage.h"

class CSyncFileListCtrl;
class QCheckBox;

class CSyncWizMatchFiles : public CSyncWizPropertyPage {
  Q_OBJECT

 public:
  explicit CSyncWizMatchFiles(QWidget* parent = nullptr);
  void Load(CLV_SyncDriver& driver) override;
  void Collect(CLV_SyncDriver& driver) override;
  CSyncFileListCtrl* FileList() const { return list_; }
  QCheckBox* MergeAlways() const { return mergeAlways_; }

 private:
  CSyncFileListCtrl* list_ = nullptr;
  QCheckBox* mergeAlways_ = nullptr;
};
