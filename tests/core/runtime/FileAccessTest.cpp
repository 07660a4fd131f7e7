// Whole-file reads and atomic saves against what a user's folder may really hold: pipes,
// devices, sockets, folders, symbolic links, huge files, and the leftovers of interrupted saves.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "platform/CLV_PosixSystem.h"
#include "runtime/CLV_Stream.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Runs the action in a child process and returns its exit code, or -1 when it did not end within
// the time limit (it is killed then): a read that blocks must fail the test, not hang it.
int ExitCodeInChild(const std::function<int()>& action,
                    std::chrono::seconds limit = std::chrono::seconds(10)) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(action());
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Exit codes that carry a file function's result from a child.
int Coded(int32_t error) {
  if (error == 0) return 0;
  if (error == kLVFileErrorNotRegular) return 1;
  if (error == kLVFileErrorTooLarge) return 2;
  if (error == EISDIR) return 3;
  return 4;
}

// A listening UNIX socket bound in the folder; closed at the end.
class BoundSocket {
 public:
  explicit BoundSocket(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("bind failed");
  }
  ~BoundSocket() { ::close(fd_); }

 private:
  int fd_;
};

enum class Kind { kFifo, kSocket, kDevice, kFolder, kLinkToFifo };

// Makes a non-regular file of the kind at the path; false when this machine cannot (a device
// node needs root).
bool MakeSpecial(Kind kind, const fs::path& path, std::unique_ptr<BoundSocket>& socket) {
  switch (kind) {
    case Kind::kFifo:
      return ::mkfifo(path.c_str(), 0600) == 0;
    case Kind::kSocket:
      socket = std::make_unique<BoundSocket>(path);
      return true;
    case Kind::kDevice:  // the null device's numbers
      return ::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
    case Kind::kFolder:
      return fs::create_directory(path);
    case Kind::kLinkToFifo:
      return ::mkfifo((path.string() + ".fifo").c_str(), 0600) == 0 &&
             ::symlink((path.filename().string() + ".fifo").c_str(), path.c_str()) == 0;
  }
  return false;
}

struct SpecialCase {
  Kind kind;
  const char* name;
  int32_t expected;
};

const SpecialCase kSpecials[] = {
    {Kind::kFifo, "pipe", kLVFileErrorNotRegular},
    {Kind::kSocket, "socket", kLVFileErrorNotRegular},
    {Kind::kDevice, "device", kLVFileErrorNotRegular},
    {Kind::kFolder, "folder", EISDIR},
    {Kind::kLinkToFifo, "link to a pipe", kLVFileErrorNotRegular},
};

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
  return names;
}

TEST(ReadWholeFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
  for (const SpecialCase& c : kSpecials) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::unique_ptr<BoundSocket> socket;
    if (!MakeSpecial(c.kind, dir / "wallet.lockvale4", socket)) {
      ASSERT_EQ(c.kind, Kind::kDevice) << "cannot make the " << c.name;
      continue;  // device nodes need root
    }
    const fs::path path = dir / "wallet.lockvale4";
    EXPECT_EQ(ExitCodeInChild([&] {
                CLV_MemoryBlock bytes;
                return Coded(CLV_PosixSystem::ReadWholeFile(path, bytes));
              }),
              Coded(c.expected));
    std::unique_ptr<CLV_MemoryStream> stream;
    EXPECT_EQ(ExitCodeInChild([&] { return Coded(LoadFileIntoStream(path, stream, true)); }),
              Coded(c.expected));
    // The look before anything is asked opens nothing.
    EXPECT_EQ(ExitCodeInChild([&] { return Coded(CLV_PosixSystem::CheckRegularFile(path)); }),
              Coded(c.expected));
  }
}

// The look a program takes before it asks for a password (what is not a regular file is refused
// by the test above, without waiting either).
TEST(CheckRegularFile, FollowsLinksAndTellsAFileFromNothing) {
  TempDir dir;
  WriteFileBytes(dir / "wallet.lockvale4", {'w'});
  fs::create_symlink("wallet.lockvale4", dir / "link");
  fs::create_symlink("missing", dir / "dangling");
  EXPECT_EQ(CLV_PosixSystem::CheckRegularFile(dir / "wallet.lockvale4"), 0);
  EXPECT_EQ(CLV_PosixSystem::CheckRegularFile(dir / "link"), 0);
  EXPECT_EQ(CLV_PosixSystem::CheckRegularFile(dir / "missing"), ENOENT);
  EXPECT_EQ(CLV_PosixSystem::CheckRegularFile(dir / "dangling"), ENOENT);
}

TEST(ReadWholeFile, RefusesAFileFarBeyondAnyWalletBeforeReadingIt) {
  TempDir dir;
  const fs::path path = dir / "huge.lockvale4";
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kLVMaxWholeFileBytes + 1)), 0);  // sparse: no disk used
    ::close(fd);
  }
  CLV_MemoryBlock bytes("old", 3);
  EXPECT_EQ(CLV_PosixSystem::ReadWholeFile(path, bytes), kLVFileErrorTooLarge);
  EXPECT_EQ(bytes.Length(), 3u);  // nothing was read into it
  EXPECT_NE(CLV_PosixSystem::FileErrorText(kLVFileErrorTooLarge).find("1 GiB"), std::string::npos);
  EXPECT_NE(CLV_PosixSystem::FileErrorText(kLVFileErrorNotRegular).find("not a regular file"),
            std::string::npos);
  EXPECT_EQ(CLV_PosixSystem::FileErrorText(ENOENT), std::strerror(ENOENT));
}

TEST(WriteFileAtomically, NeverReplacesWhatIsNotARegularFile) {
  for (const SpecialCase& c : kSpecials) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::unique_ptr<BoundSocket> socket;
    const fs::path path = dir / "wallet.lockvale4";
    if (!MakeSpecial(c.kind, path, socket)) continue;  // device nodes need root
    const auto before = fs::symlink_status(path).type();
    const auto namesBefore = Names(dir.Path());
    EXPECT_EQ(ExitCodeInChild([&] { return Coded(CLV_PosixSystem::WriteFileAtomically(path, "new", 3)); }),
              Coded(c.expected));
    EXPECT_EQ(fs::symlink_status(path).type(), before);
    EXPECT_EQ(Names(dir.Path()), namesBefore);  // no temporary file left either
  }
}

TEST(WriteFileAtomically, ReplacesTheFileALinkPointsToAndKeepsTheLink) {
  TempDir dir;
  fs::create_directories(dir / "sync" / "deep");
  WriteFileBytes(dir / "sync" / "deep" / "real.lockvale4", {'o', 'l', 'd'});
  ::chmod((dir / "sync" / "deep" / "real.lockvale4").c_str(), 0640);
  // A chain: an absolute link to a relative one.
  fs::create_symlink("deep/real.lockvale4", dir / "sync" / "hop");
  fs::create_symlink(dir / "sync" / "hop", dir / "wallet.lockvale4");
  ASSERT_EQ(CLV_PosixSystem::WriteFileAtomically(dir / "wallet.lockvale4", "new", 3), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "wallet.lockvale4"));
  EXPECT_TRUE(fs::is_symlink(dir / "sync" / "hop"));
  EXPECT_EQ(ReadFileBytes(dir / "sync" / "deep" / "real.lockvale4"), (std::vector<uint8_t>{'n', 'e', 'w'}));
  struct stat info {};
  ASSERT_EQ(::stat((dir / "sync" / "deep" / "real.lockvale4").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(dir / "sync" / "deep"), (std::set<std::string>{"real.lockvale4"}));

  // A link to nothing: the file it names is made.
  fs::create_symlink("missing.lockvale4", dir / "dangling");
  ASSERT_EQ(CLV_PosixSystem::WriteFileAtomically(dir / "dangling", "x", 1), 0);
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(ReadFileBytes(dir / "missing.lockvale4"), (std::vector<uint8_t>{'x'}));

  // A loop of links is an error, not a hang.
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  EXPECT_EQ(CLV_PosixSystem::WriteFileAtomically(dir / "loop-a", "x", 1), ELOOP);
}

TEST(WriteFileAtomically, KeepsTheModeOrMakesTheFilePrivate) {
  TempDir dir;
  struct Case {
    const char* name;
    bool exists;
    mode_t before;
    bool private_;
    mode_t after;
  } cases[] = {
      {"new", false, 0, false, 0600},
      {"kept", true, 0644, false, 0644},
      {"export over a shared file", true, 0644, true, 0600},
      {"new export", false, 0, true, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    if (c.exists) {
      WriteFileBytes(path, {'a'});
      ::chmod(path.c_str(), c.before);
    }
    const int32_t result =
        c.private_ ? SavePrivateBytesToFile(path, "text", 4) : SaveBytesToFile(path, "text", 4);
    ASSERT_EQ(result, 0);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.after);
  }
}

// An export told not to replace anything: a file that is there, directly or at the end of a
// link, stays as it is.
TEST(WriteFileAtomically, KeepsAnExistingFileWhenToldTo) {
  TempDir dir;
  const fs::path path = dir / "export.txt";
  ASSERT_EQ(CLV_PosixSystem::WriteFileAtomically(path, "new", 3, LVFilePermissions::kOwnerOnly,
                                                 LVExistingFile::kKeep),
            0);
  EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{'n', 'e', 'w'}));
  fs::create_symlink("export.txt", dir / "link");
  for (const fs::path& target : {path, dir / "link"}) {
    SCOPED_TRACE(target.filename());
    EXPECT_EQ(CLV_PosixSystem::WriteFileAtomically(target, "other", 5, LVFilePermissions::kOwnerOnly,
                                                   LVExistingFile::kKeep),
              EEXIST);
    EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"export.txt", "link"}));
  }
}

// Where the file that must not be replaced appears while a save runs.
fs::path gAppearingFile;

void MakeTheFileAppear(LVSaveStage stage) {
  if (stage == LVSaveStage::kTemporaryNamed) WriteFileBytes(gAppearingFile, {'m', 'i', 'n', 'e'});
}

TEST(WriteFileAtomically, KeepsAFileThatAppearsWhileTheSaveRuns) {
  for (const bool namedOnly : {false, true}) {
    SCOPED_TRACE(namedOnly ? "named temporary" : "unnamed temporary");
    TempDir dir;
    gAppearingFile = dir / "export.txt";
    CLV_PosixSystem::SetSaveTestSeams({MakeTheFileAppear, namedOnly});
    const int32_t result = CLV_PosixSystem::WriteFileAtomically(
        gAppearingFile, "secret", 6, LVFilePermissions::kOwnerOnly, LVExistingFile::kKeep);
    CLV_PosixSystem::SetSaveTestSeams({});
    EXPECT_EQ(result, EEXIST);
    EXPECT_EQ(ReadFileBytes(gAppearingFile), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"export.txt"})) << "a temporary was left behind";
  }
}

// --- Interrupted saves --------------------------------------------------------------------------

// The child's end of a pipe that tells the parent the save reached the stage.
int gStageReached = -1;
LVSaveStage gStopAt = LVSaveStage::kBytesWritten;

void StopAtStage(LVSaveStage stage) {
  if (stage != gStopAt) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(gStageReached, &byte, 1);
  for (;;) ::pause();
}

// A child that starts saving the target and stops at the stage; the parent decides its fate.
class StoppedSave {
 public:
  StoppedSave(const fs::path& target, LVSaveStage stage, bool namedOnly, char fill) {
    int reached[2];
    if (::pipe(reached) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(reached[0]);
      gStageReached = reached[1];
      gStopAt = stage;
      CLV_PosixSystem::SetSaveTestSeams({StopAtStage, namedOnly});
      const std::string bytes(1 << 20, fill);
      ::_exit(CLV_PosixSystem::WriteFileAtomically(target, bytes.data(), bytes.size()) == 0 ? 0 : 1);
    }
    ::close(reached[1]);
    char byte = 0;
    reachedStage_ = ::read(reached[0], &byte, 1) == 1;
    ::close(reached[0]);
  }
  ~StoppedSave() {
    if (pid_ > 0) Kill();
  }
  StoppedSave(const StoppedSave&) = delete;
  StoppedSave& operator=(const StoppedSave&) = delete;

  bool ReachedStage() const { return reachedStage_; }
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool reachedStage_ = false;
};

void MakeOld(const fs::path& path) {
  const struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

TEST(InterruptedSave, AKilledSaveLeavesTheWalletWholeAndTheNextSaveCleansUp) {
  struct Case {
    const char* name;
    LVSaveStage stage;
    bool namedOnly;
    size_t leftovers;  // temporaries right after the kill
  } cases[] = {
      {"killed while writing", LVSaveStage::kBytesWritten, false, 0},
      {"killed before the rename", LVSaveStage::kTemporaryNamed, false, 1},
      {"killed while writing, file system without unnamed files", LVSaveStage::kBytesWritten, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path wallet = dir / "wallet.lockvale4";
    WriteFileBytes(wallet, {'o', 'l', 'd'});
    {
      StoppedSave save(wallet, c.stage, c.namedOnly, 'x');
      ASSERT_TRUE(save.ReachedStage());
      save.Kill();
    }
    EXPECT_EQ(ReadFileBytes(wallet), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(Names(dir.Path()).size(), 1 + c.leftovers);
    // Once nobody has touched them for a while, the next save of the wallet removes them.
    for (const auto& name : Names(dir.Path()))
      if (name != "wallet.lockvale4") MakeOld(dir / name);
    ASSERT_EQ(CLV_PosixSystem::WriteFileAtomically(wallet, "new", 3), 0);
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"wallet.lockvale4"}));
    EXPECT_EQ(ReadFileBytes(wallet), (std::vector<uint8_t>{'n', 'e', 'w'}));
  }
}

TEST(InterruptedSave, OnlyStaleTemporariesOfTheSameTargetAreRemoved) {
  TempDir dir;
  const fs::path wallet = dir / "wallet.lockvale4";
  WriteFileBytes(wallet, {'o', 'l', 'd'});
  const std::string prefix = ".wallet.lockvale4.";
  struct Case {
    std::string name;
    bool removed;
    std::function<void(const fs::path&)> make;
  };
  const auto oldFile = [](const fs::path& p) {
    WriteFileBytes(p, {'s'});
    MakeOld(p);
  };
  int heldLock = -1;
  std::vector<Case> cases = {
      {prefix + "Ab3xY9", true, oldFile},
      {prefix + "fresh1", false, [](const fs::path& p) { WriteFileBytes(p, {'s'}); }},
      {prefix + "locked", false,
       [&](const fs::path& p) {
         oldFile(p);
         heldLock = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);  // as a running save holds it
         ::flock(heldLock, LOCK_EX);
       }},
      {prefix + "folder", false,
       [](const fs::path& p) {
         fs::create_directory(p);
         MakeOld(p);
       }},
      {prefix + "linked", false,
       [](const fs::path& p) {
         fs::create_symlink("wallet.lockvale4", p);
         MakeOld(p);
       }},
      {prefix + "twolnk", false,
       [&](const fs::path& p) {
         oldFile(p);
         fs::create_hard_link(p, dir / "second-name");
       }},
      {prefix + "toolong", false, oldFile},
      {prefix + "sh-rt", false, oldFile},
      {".other.lockvale4.Ab3xY9", false, oldFile},
      {"wallet.lockvale4.Ab3xY9", false, oldFile},
  };
  if (::geteuid() == 0) {
    cases.push_back({prefix + "others", false, [&](const fs::path& p) {
                       oldFile(p);
                       ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0);
                     }});
  }
  for (const Case& c : cases) c.make(dir / c.name);

  ASSERT_EQ(CLV_PosixSystem::WriteFileAtomically(wallet, "new", 3), 0);
  for (const Case& c : cases) {
    EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.removed) << c.name;
  }
  EXPECT_EQ(ReadFileBytes(wallet), (std::vector<uint8_t>{'n', 'e', 'w'}));
  ::close(heldLock);
}

TEST(InterruptedSave, TwoProgramsSavingTheSameFileKeepEachOthersTemporaries) {
  TempDir dir;
  const fs::path wallet = dir / "wallet.lockvale4";
  WriteFileBytes(wallet, {'o', 'l', 'd'});
  // Another program's save is under way (its temporary named and old: a slow disk), when this
  // program saves the same wallet.
  StoppedSave other(wallet, LVSaveStage::kTemporaryNamed, true, 'o');
  ASSERT_TRUE(other.ReachedStage());
  std::set<std::string> temporaries = Names(dir.Path());
  temporaries.erase("wallet.lockvale4");
  ASSERT_EQ(temporaries.size(), 1u);
  const fs::path othersTemporary = dir / *temporaries.begin();
  MakeOld(othersTemporary);
  ASSERT_EQ(CLV_PosixSystem::WriteFileAtomically(wallet, "new", 3), 0);
  EXPECT_TRUE(fs::exists(othersTemporary));
  // Once that program is gone, its temporary is stale and goes with the next save.
  other.Kill();
  ASSERT_EQ(CLV_PosixSystem::WriteFileAtomically(wallet, "newer", 5), 0);
  EXPECT_FALSE(fs::exists(othersTemporary));
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"wallet.lockvale4"}));
}

}  // namespace
