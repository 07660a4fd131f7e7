// Which files count as write-protected, and where file dialogs start.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/CLVFileAccess.h"
#include "platform/CLVFolders.h"

// The expected results do not depend on which user runs the test, so the answer must come from the
// permission bits rather than from whether a write would succeed. A file with group write but no
// owner write still counts as protected.
TEST(FileAccess, AFileWithoutItsOwnersWriteBitIsWriteProtectedEvenForTheSuperuser) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  struct Case {
    const char* name;
    QFile::Permissions permissions;
    bool writeProtected;
  };
  const Case cases[] = {
      {"private.lockvale4", QFile::ReadOwner | QFile::WriteOwner, false},
      {"shared.lockvale4", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther, false},
      {"read-only.lockvale4", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther, true},
      {"no-access.lockvale4", QFile::Permissions(), true},
      {"group-writable.lockvale4", QFile::ReadOwner | QFile::ReadGroup | QFile::WriteGroup, true},
  };
  for (const Case& c : cases) {
    const QString path = folder.filePath(QString::fromLatin1(c.name));
    QFile file(path);
    // The file has to exist before its permissions can be set, so an empty file is created and
    // closed first.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.name;
    file.close();
    ASSERT_TRUE(QFile::setPermissions(path, c.permissions)) << c.name;
    EXPECT_EQ(CLVFileAccess::IsWriteProtected(path), c.writeProtected) << c.name;
  }
  // Nothing there yet: nothing to protect.
  EXPECT_FALSE(CLVFileAccess::IsWriteProtected(folder.filePath(QStringLiteral("new.lockvale4"))));
  // An empty path is treated like a file that does not exist yet: not protected.
  EXPECT_FALSE(CLVFileAccess::IsWriteProtected(QString()));
}

TEST(FileDialogFolder, TheCurrentFilesFolderElseTheDocumentsElseTheHomeNeverTheWorkingFolder) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString home = folder.filePath(QStringLiteral("home"));
  const QString documents = home + QStringLiteral("/Documents");
  const QString wallets = folder.filePath(QStringLiteral("wallets"));
  ASSERT_TRUE(QDir().mkpath(wallets));
  ASSERT_TRUE(QDir().mkpath(home));
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", home.toUtf8());
  const QString oldWorking = QDir::currentPath();
  // The working folder is set to wallets, so a bare file name that resolved against it would
  // wrongly produce wallets.
  ASSERT_TRUE(QDir::setCurrent(wallets));

  // Without a documents folder, the home folder.
  EXPECT_EQ(CLVFolders::FileDialogFolder(), home);
  // The documents folder is created only after the first check, so the same test covers both the
  // home fallback and the documents preference.
  ASSERT_TRUE(QDir().mkpath(documents));
  struct Case {
    QString currentFile;
    QString folder;
  };
  // The missing folder "gone" and a bare name both fall back to documents, while an existing
  // folder is used even if the file in it does not exist.
  const Case cases[] = {
      {wallets + QStringLiteral("/Home.lockvale4"), wallets},
      {wallets + QStringLiteral("/not-saved-yet.lockvale4"), wallets},  // the folder is what counts
      {folder.filePath(QStringLiteral("gone/Home.lockvale4")), documents},
      {QStringLiteral("Home.lockvale4"), documents},  // a bare name would mean the working folder
      {QString(), documents},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CLVFolders::FileDialogFolder(c.currentFile), c.folder) << c.currentFile.toStdString();
  }

  // The working folder and HOME are restored so that later tests see the original environment.
  QDir::setCurrent(oldWorking);
  qputenv("HOME", oldHome);
}
