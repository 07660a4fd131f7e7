// Where the program keeps its files, and the fallbacks when a folder cannot be had.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "ModalDriver.h"
#include "platform/CLVFolders.h"

namespace {

class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QDir().mkpath(Path("home"));
    qputenv("HOME", Path("home").toUtf8());
    qputenv("XDG_DATA_HOME", Path("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", Path("config").toUtf8());
  }
  QString Path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }
  QTemporaryDir folder_;
};

}  // namespace

TEST_F(FoldersTest, DataAndLogFoldersFollowTheUsersFoldersAndAreMadeWhenMissing) {
  const CLVFolders::ProgramPaths paths = CLVFolders::Paths();
  EXPECT_EQ(paths.dataFolder, Path("data") + QStringLiteral("/Lockvale"));
  EXPECT_TRUE(QFileInfo(paths.dataFolder).isDir());
  EXPECT_EQ(paths.preferenceFile, Path("data") + QStringLiteral("/Lockvale/pdata"));
  EXPECT_EQ(paths.caFile, Path("data") + QStringLiteral("/Lockvale/cafile"));
  EXPECT_EQ(paths.defaultLogFile, Path("home") + QStringLiteral("/Documents/Lockvale/lvlog.txt"));
  EXPECT_TRUE(QFileInfo(Path("home") + QStringLiteral("/Documents/Lockvale")).isDir());
}

TEST_F(FoldersTest, FoldersThatCannotBeMadeFallBackToTheWorkingFolder) {
  // A file where the folders would have to be.
  QFile blocker(Path("blocked"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  qputenv("XDG_DATA_HOME", Path("blocked").toUtf8());
  qputenv("HOME", Path("blocked").toUtf8());
  const CLVFolders::ProgramPaths paths = CLVFolders::Paths();
  EXPECT_TRUE(paths.dataFolder.isEmpty());
  EXPECT_EQ(paths.preferenceFile, QStringLiteral("./pdata"));
  EXPECT_EQ(paths.caFile, QStringLiteral("./cafile"));
  EXPECT_EQ(paths.defaultLogFile, QStringLiteral("./lvlog.txt"));
}

TEST_F(FoldersTest, ProgramFilesAreFoundBesideTheProgramOrInItsInstalledDataFolder) {
  const QString name = QStringLiteral("lockvale-folders-test-%1.txt").arg(QCoreApplication::applicationPid());
  const QString beside = CLVFolders::ProgramFolder() + u'/' + name;
  const QString installed = CLVFolders::InstalledDataFolder() + u'/' + name;
  EXPECT_EQ(CLVFolders::FindProgramFile(name), beside);  // neither exists: the place beside it
  ASSERT_TRUE(QDir().mkpath(CLVFolders::InstalledDataFolder()));
  QFile file(installed);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_EQ(CLVFolders::FindProgramFile(name), installed);
  QFile other(beside);
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  EXPECT_EQ(CLVFolders::FindProgramFile(name), beside);
  QFile::remove(beside);
  QFile::remove(installed);
  QDir().rmpath(CLVFolders::InstalledDataFolder());
}
