// Where the program keeps its files, and the fallbacks when a folder cannot be had.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "ModalDriver.h"
#include "platform/CLVFolders.h"
#include "platform/CLVInstanceChannel.h"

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

// --- The runtime folder of the instance lock and socket -------------------------------------------

namespace {

constexpr uid_t kOtherUser = 65534;

// The temporary folder and the runtime folder variable of a test, and folders planted in it as
// another user would.
class RuntimeFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.isValid());
    savedTemp_ = qgetenv("TMPDIR");
    savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", temp_.path().toUtf8());
    qunsetenv("XDG_RUNTIME_DIR");
  }
  void TearDown() override {
    qputenv("TMPDIR", savedTemp_);
    qputenv("XDG_RUNTIME_DIR", savedRuntime_);
  }
  QString Candidate(int index) const {
    QString name = temp_.path() + QStringLiteral("/lockvale-runtime-%1").arg(geteuid());
    if (index > 0) name += QStringLiteral(".%1").arg(index);
    return name;
  }
  // A folder of that mode, handed to another user when `owner` is not this one.
  static void MakeFolder(const QString& path, mode_t mode, uid_t owner) {
    ASSERT_EQ(mkdir(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
    if (owner != geteuid()) {
      ASSERT_EQ(chown(QFile::encodeName(path).constData(), owner, owner), 0);
    }
  }
  static bool IsPrivate(const QString& path) {
    struct stat info {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == geteuid() && (info.st_mode & 0777) == 0700;
  }
  static bool CanActAsAnotherUser() { return geteuid() == 0; }

  QTemporaryDir temp_;
  QByteArray savedTemp_;
  QByteArray savedRuntime_;
};

}  // namespace

TEST_F(RuntimeFolderTest, APrivateRuntimeFolderOfTheUserIsUsed) {
  MakeFolder(temp_.filePath(QStringLiteral("run")), 0700, geteuid());
  qputenv("XDG_RUNTIME_DIR", temp_.filePath(QStringLiteral("run")).toUtf8());
  EXPECT_EQ(CLVFolders::RuntimeFolder(), temp_.filePath(QStringLiteral("run")));
  // Without one, the first candidate in the temporary folder is made, for this user alone.
  qunsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(CLVFolders::RuntimeFolder(), Candidate(0));
  EXPECT_TRUE(IsPrivate(Candidate(0)));
}

TEST_F(RuntimeFolderTest, FoldersOthersCanReachAreNeverUsed) {
  if (!CanActAsAnotherUser()) GTEST_SKIP() << "needs root to make folders of another user";
  // What another user, or a careless mode, may have left where the runtime folder would go:
  // the folder variable and the names in the temporary folder (ours, and the toolkit's own).
  struct Planted {
    const char* what;
    mode_t mode;
    uid_t owner;
    bool symlink;
  };
  const Planted cases[] = {
      {"another user's folder", 0700, kOtherUser, false},
      {"another user's open folder", 0777, kOtherUser, false},
      {"the user's folder open to others", 0755, geteuid(), false},
      {"the user's folder others may write to", 0733, geteuid(), false},
      {"a link to a private folder of the user", 0700, geteuid(), true},
  };
  for (const Planted& c : cases) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    qputenv("TMPDIR", temp.path().toUtf8());
    const QString runtime = temp.filePath(QStringLiteral("run"));
    const QString candidate = temp.path() + QStringLiteral("/lockvale-runtime-%1").arg(geteuid());
    const QString toolkits = temp.path() + QStringLiteral("/runtime-root");
    for (const QString& path : {runtime, candidate, toolkits}) {
      if (c.symlink) {
        MakeFolder(path + QStringLiteral(".target"), c.mode, c.owner);
        ASSERT_TRUE(QFile::link(path + QStringLiteral(".target"), path));
      } else {
        MakeFolder(path, c.mode, c.owner);
      }
    }
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    const QString chosen = CLVFolders::RuntimeFolder();
    EXPECT_EQ(chosen, candidate + QStringLiteral(".1")) << c.what;
    EXPECT_TRUE(IsPrivate(chosen)) << c.what;
    // The lock and the socket go there too.
    EXPECT_TRUE(CLVInstanceLock::LockPath().startsWith(chosen + u'/')) << c.what;
    EXPECT_TRUE(CLVInstanceServer::SocketPath().startsWith(chosen + u'/')) << c.what;
  }
}

TEST_F(RuntimeFolderTest, ASecondStartFindsTheFolderOfTheFirst) {
  if (!CanActAsAnotherUser()) GTEST_SKIP() << "needs root to make folders of another user";
  MakeFolder(Candidate(0), 0700, kOtherUser);
  MakeFolder(Candidate(1), 0700, kOtherUser);
  CLVInstanceLock first;
  ASSERT_EQ(first.Acquire(), CLVInstanceLock::kAcquired);
  EXPECT_EQ(CLVFolders::RuntimeFolder(), Candidate(2));
  // The other user removes the first folder; the second start still comes to the first's, where
  // the first start holds the lock.
  ASSERT_TRUE(QDir().rmdir(Candidate(0)));
  EXPECT_EQ(CLVFolders::RuntimeFolder(), Candidate(2));
  CLVInstanceLock second;
  EXPECT_EQ(second.Acquire(), CLVInstanceLock::kAlreadyRunning);
}

TEST_F(RuntimeFolderTest, WithoutAPrivateFolderThereIsNoLockAndNoChannel) {
  if (!CanActAsAnotherUser()) GTEST_SKIP() << "needs root to make folders of another user";
  for (int i = 0; i < 16; ++i) MakeFolder(Candidate(i), 0700, kOtherUser);
  EXPECT_TRUE(CLVFolders::RuntimeFolder().isEmpty());
  CLVInstanceLock lock;
  EXPECT_EQ(lock.Acquire(), CLVInstanceLock::kFailed);
  CLVInstanceServer server;
  QString error;
  EXPECT_FALSE(server.Listen(&error));
  EXPECT_EQ(CLVInstanceClient::SendMessage(LVRegisteredMessage(), 0, 0), std::nullopt);
  // Nothing was written into the other user's folders.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(QDir(Candidate(i)).isEmpty()) << i;
}
