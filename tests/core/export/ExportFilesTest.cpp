// The files of an export on a real file system: private from the start, never written through a
// symbolic link (not even one that appears while the file is written), and a set of pages either
// written whole, page list last, or not at all: a page that cannot be written (here: the file size
// limit of the process stands in for a full disk) takes back every page written before it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "export/CLV_ExportFiles.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
  return names;
}

CLV_MemoryBlock Bytes(size_t n, char fill) {
  const std::string text(n, fill);
  return CLV_MemoryBlock(text.data(), static_cast<uint32_t>(n));
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Where a link appears while the export is written, and what it points to.
fs::path gLinkAppearsAt;
fs::path gLinkPointsTo;

void MakeTheLinkAppear(LVSaveStage stage) {
  if (stage == LVSaveStage::kTemporaryNamed) fs::create_symlink(gLinkPointsTo, gLinkAppearsAt);
}

TEST(ExportFile, IsPrivateAndReplacesOnlyARegularFileWithItsName) {
  TempDir dir;
  const fs::path victim = dir / "own-notes.txt";
  WriteFileBytes(victim, {'m', 'i', 'n', 'e'});
  struct Case {
    const char* name;
    bool appearsWhileWritten;
  } cases[] = {{"a link to another file", false}, {"a link that appears while the export is written", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir / (std::string(c.name) + ".txt");
    gLinkAppearsAt = target;
    gLinkPointsTo = victim;
    if (c.appearsWhileWritten) {
      CLV_PosixSystem::SetSaveTestSeams({MakeTheLinkAppear, true});
    } else {
      fs::create_symlink(victim, target);
    }
    const auto before = Names(dir.Path());
    const int32_t result = LVWriteExportFile(target, Bytes(6, 's'), LVExistingFile::kReplace);
    CLV_PosixSystem::SetSaveTestSeams({});
    EXPECT_EQ(result, kLVFileErrorLink);
    EXPECT_EQ(ReadFileBytes(victim), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_TRUE(S_ISLNK(ModeOf(target)));
    if (!c.appearsWhileWritten) {
      EXPECT_EQ(Names(dir.Path()), before) << "a temporary was left behind";
    }
    for (const std::string& name : Names(dir.Path()))
      EXPECT_EQ(name.rfind(".a link", 0), std::string::npos) << "a temporary was left behind: " << name;
  }
  // A regular file with the name is replaced, and is the owner's alone afterwards.
  const fs::path shared = dir / "shared.txt";
  WriteFileBytes(shared, {'o', 'l', 'd'});
  ::chmod(shared.c_str(), 0644);
  const mode_t umask = ::umask(0);
  ASSERT_EQ(LVWriteExportFile(shared, Bytes(3, 'n'), LVExistingFile::kReplace), 0);
  ASSERT_EQ(LVWriteExportFile(dir / "new.txt", Bytes(3, 'n'), LVExistingFile::kReplace), 0);
  ::umask(umask);
  EXPECT_EQ(ReadFileBytes(shared), (std::vector<uint8_t>{'n', 'n', 'n'}));
  EXPECT_EQ(ModeOf(shared) & 07777, 0600u);
  EXPECT_EQ(ModeOf(dir / "new.txt") & 07777, 0600u);
}

TEST(ExportFolder, IsNeverALinkToAnotherFolder) {
  TempDir dir;
  fs::create_directory(dir / "elsewhere");
  fs::create_symlink(dir / "elsewhere", dir / "pages");
  std::vector<CLV_ExportFile> files;
  files.push_back({"0.html", Bytes(10, 'p')});
  files.push_back({"index.html", Bytes(10, 'i')});
  fs::path failed;
  EXPECT_EQ(LVWriteExportFolder(dir / "pages", files, LVExistingFile::kReplace, failed), kLVFileErrorLink);
  EXPECT_EQ(failed, dir / "pages");
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

  // A link further up the path is the user's own way to a place, and is followed.
  std::vector<CLV_ExportFile> again;
  again.push_back({"index.html", Bytes(10, 'i')});
  ASSERT_EQ(LVWriteExportFolder(dir / "pages" / "w", again, LVExistingFile::kReplace, failed), 0);
  EXPECT_EQ(Names(dir / "elsewhere" / "w"), (std::set<std::string>{"index.html"}));
  EXPECT_EQ(ModeOf(dir / "elsewhere" / "w") & 07777, 0700u);
}

// Writes the files in a child whose files may not grow beyond the limit (a full disk for every
// file larger than that); returns the child's result.
int32_t WriteWithFileSizeLimit(const fs::path& folder, const std::vector<CLV_ExportFile>& files,
                               rlim_t limit) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &small);
    fs::path failed;
    const int32_t result = LVWriteExportFolder(folder, files, LVExistingFile::kReplace, failed);
    ::_exit(result == EFBIG ? 1 : result == 0 ? 0 : 2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ExportFolder, APageThatCannotBeWrittenTakesBackTheWholeExport) {
  constexpr rlim_t kLimit = 64 * 1024;
  std::vector<CLV_ExportFile> files;
  files.push_back({"0.html", Bytes(1000, 'a')});
  files.push_back({"1.html", Bytes(1000, 'b')});
  files.push_back({"2.html", Bytes(2 * kLimit, 'c')});  // does not fit
  files.push_back({"3.html", Bytes(1000, 'd')});
  files.push_back({"index.html", Bytes(100, 'i')});

  TempDir dir;
  // A folder made for the export goes again, with the folders made above it.
  EXPECT_EQ(WriteWithFileSizeLimit(dir / "new" / "w", files, kLimit), 1);
  EXPECT_TRUE(fs::is_empty(dir.Path())) << "pages or folders of the failed export were left";

  // An existing folder stays, and so does whatever else it holds.
  fs::create_directory(dir / "kept");
  WriteFileBytes(dir / "kept" / "notes.txt", {'n'});
  EXPECT_EQ(WriteWithFileSizeLimit(dir / "kept", files, kLimit), 1);
  EXPECT_EQ(Names(dir / "kept"), (std::set<std::string>{"notes.txt"}));

  // Without the limit every page is written, the list among them.
  EXPECT_EQ(WriteWithFileSizeLimit(dir / "kept", files, RLIM_INFINITY), 0);
  EXPECT_EQ(Names(dir / "kept"),
            (std::set<std::string>{"0.html", "1.html", "2.html", "3.html", "index.html", "notes.txt"}));
  for (const char* name : {"0.html", "index.html"}) EXPECT_EQ(ModeOf(dir / "kept" / name) & 07777, 0600u);
}

}  // namespace
