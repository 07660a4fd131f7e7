/*
 * Keeps up to kSize recent wallet paths in QSettings under the section "Recent File List". Read
 * skips empty and duplicate values. Add makes the path absolute, puts it first and trims the list.
 * Write rewrites every slot.
 */
#include "app/CRecentFileList.h"

#include <QFileInfo>
#include <QSettings>

namespace {

constexpr char kSection[] = "Recent File List";

QSettings Store() {
  return QSettings(QStringLiteral("Quillfield Software"), QStringLiteral("Lockvale"));
}

QString Key(int index) {
  // Index 0 maps to "Recent File List/File1".
  return QLatin1String(kSection) + QStringLiteral("/File%1").arg(index + 1);
}

}  // namespace

CRecentFileList CRecentFileList::Read() {
  CRecentFileList list;
  QSettings settings = Store();
  for (int i = 0; i < kSize; ++i) {
    const QString path = settings.value(Key(i)).toString();
    // When a path repeats, the first and newest occurrence is kept.
    if (!path.isEmpty() && !list.files_.contains(path)) list.files_.append(path);
  }
  return list;
}

void CRecentFileList::Write() const {
  QSettings settings = Store();
  for (int i = 0; i < kSize; ++i) {
    if (i < files_.size()) {
      settings.setValue(Key(i), files_[i]);
    } else {
      // Slots past the list are removed, so a shorter list does not leave older paths to be read
      // back.
      settings.remove(Key(i));
    }
  }
  settings.sync();
}

void CRecentFileList::Add(const QString& path) {
  if (path.isEmpty()) return;
  // Making the path absolute lets a relative and an absolute form of the same file match in
  // removeAll's exact comparison.
  const QString absolute = QFileInfo(path).absoluteFilePath();
  files_.removeAll(absolute);
  files_.prepend(absolute);
  while (files_.size() > kSize) files_.removeLast();
}

void CRecentFileList::Remove(int index) {
  if (index >= 0 && index < files_.size()) files_.removeAt(index);
}

QString CRecentFileList::MenuText(int index) const {
  if (index < 0 || index >= files_.size()) return {};
  QString name = QFileInfo(files_[index]).fileName();
  // '&' is doubled so the menu shows it instead of treating it as a mnemonic: index 0 with "a&b"
  // gives "&1 a&&b".
  name.replace(u'&', QStringLiteral("&&"));
  return QStringLiteral("&%1 %2").arg(index + 1).arg(name);
}
