/*
 * Implements the file-pairs page. Load gathers pointers to the current source's pairs, in order,
 * for the list control to show and sets the merge checkbox from the source. Collect hands the
 * control the same pairs, now writable, so it stores its choices in them, and saves the checkbox.
 */
#include "ui/CSyncWizMatchFiles.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <vector>

#include "framework/CLVStrings.h"
#include "sync/CLV_SyncDriver.h"
#include "ui/CSyncFileListCtrl.h"
#include "ui/CSyncWizStringIds.h"

CSyncWizMatchFiles::CSyncWizMatchFiles(QWidget* parent)
    : CSyncWizPropertyPage(StepMatchFiles, IDS_SYNCWIZ_MATCH_HINT, parent) {
  list_ = new CSyncFileListCtrl(this);
  Layout()->addWidget(list_);
  mergeAlways_ = new QCheckBox(LVString(IDS_SYNCWIZ_MERGE_ALWAYS), this);
  mergeAlways_->setObjectName(QStringLiteral("mergeAlways"));
  Layout()->addWidget(mergeAlways_);
}

void CSyncWizMatchFiles::Load(CLV_SyncDriver& driver) {
  const CLV_SyncOneSourceInfo& source = driver.CurSource();
  std::vector<const CLV_SyncFilePair*> pairs;
  for (uint32_t i = 0; i < source.pairs.Count(); ++i) pairs.push_back(source.pairs[i]);
  list_->Fill(pairs);
  mergeAlways_->setChecked(source.mergeAlways);
}

void CSyncWizMatchFiles::Collect(CLV_SyncDriver& driver) {
  CLV_SyncOneSourceInfo& source = driver.CurSource();
  std::vector<CLV_SyncFilePair*> pairs;
  // Built in the same order as in Load, so each row written back lands on the pair it showed.
  for (uint32_t i = 0; i < source.pairs.Count(); ++i) pairs.push_back(source.pairs[i]);
  list_->WriteTo(pairs);
  source.mergeAlways = mergeAlways_->isChecked();
}
