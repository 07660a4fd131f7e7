#include "ui/LVOnceNotice.h"

#include <QMessageBox>
#include <set>

#include "framework/CLVCommandIds.h"
#include "framework/CLVStrings.h"

namespace {
// Only the interface thread shows notices.
std::set<uint32_t>& ShownIds() {
  static std::set<uint32_t> shown;
  return shown;
}
}  // namespace

QMessageBox* LVOnceNotice::Show(uint32_t stringId) {
  if (!ShownIds().insert(stringId).second) return nullptr;
  // No parent: the window that hits the limit may be the hidden tray window.
  auto* notice = new QMessageBox(QMessageBox::Information, LVString(AFX_IDS_APP_TITLE), LVString(stringId),
                                 QMessageBox::Ok);
  notice->setTextFormat(Qt::PlainText);
  notice->setAttribute(Qt::WA_DeleteOnClose);
  notice->setModal(false);
  notice->show();
  return notice;
}

bool LVOnceNotice::Shown(uint32_t stringId) {
  return ShownIds().contains(stringId);
}
