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

#include <algorithm>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "export/CLV_ExportFiles.h"
#include "export/CLV_TextExport.h"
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

// The text handed to the file in the given pieces.
std::vector<uint8_t> WrittenInPieces(const fs::path& path, const std::vector<std::string_view>& pieces) {
  const int32_t error = LVWriteExportTextFile(
      path,
      [&pieces](CLV_TextSink& sink) {
        for (const std::string_view piece : pieces) sink.Write(piece);
      },
      LVExistingFile::kReplace);
  EXPECT_EQ(error, 0);
  return ReadFileBytes(path);
}

TEST(ExportTextFile, HoldsTheBytesOfTheWholeTextWhereverThePiecesAreCut) {
  // Line ends of every kind, characters of two to four bytes, damaged sequences, and an end in
  // the middle of a character.
  const std::string_view text = "a\r\nb\nc\rd\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n\r\n\x80x\xE2\x82y\r\xC3";
  CLV_MemoryBlock whole;
  LVTextFileBytes(CLV_String(text), whole);
  const std::vector<uint8_t> expected(whole.Bytes(), whole.Bytes() + whole.Length());
  TempDir dir;
  const fs::path path = dir / "page.html";
  EXPECT_EQ(WrittenInPieces(path, {}), (std::vector<uint8_t>{0xFF, 0xFE}));
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    EXPECT_EQ(WrittenInPieces(path, {text.substr(0, cut), text.substr(cut)}), expected);
  }
  for (size_t size = 1; size <= 4; ++size) {
    SCOPED_TRACE("pieces of " + std::to_string(size));
    std::vector<std::string_view> pieces;
    for (size_t at = 0; at < text.size(); at += size) pieces.push_back(text.substr(at, size));
    EXPECT_EQ(WrittenInPieces(path, pieces), expected);
  }
  EXPECT_EQ(ModeOf(path) & 07777, 0600u);
}

// Writes 32 pieces of 8 KiB to the path in a child whose files may not grow beyond the limit;
// returns 1 when the write failed for the file's size, 0 when it succeeded.
int32_t WriteTextWithFileSizeLimit(const fs::path& path, rlim_t limit) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::string piece(8 * 1024, 'p');
    const int32_t result = LVWriteExportTextFile(
        path,
        [&piece](CLV_TextSink& sink) {
          for (int i = 0; i < 32; ++i) sink.Write(piece);
        },
        LVExistingFile::kReplace);
    ::_exit(result == EFBIG ? 1 : result == 0 ? 0 : 2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ExportTextFile, AFailureHalfWayLeavesTheFileThatWasThere) {
  // The part written is in a temporary file with no name, or, where the file system has none
  // of those, with one.
  for (const bool namedTemporary : {false, true}) {
    SCOPED_TRACE(namedTemporary ? "named temporary" : "unnamed temporary");
    CLV_PosixSystem::SetSaveTestSeams({nullptr, namedTemporary});
    TempDir dir;
    const fs::path path = dir / "page.html";
    const std::vector<uint8_t> before = {'o', 'l', 'd'};
    WriteFileBytes(path, before);

    // The disk fills up after a few pieces.
    EXPECT_EQ(WriteTextWithFileSizeLimit(path, 64 * 1024), 1);
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"page.html"})) << "a part of the page was left";

    // The text itself fails after a few pieces: the failure comes out, the part written goes.
    const std::string piece(8 * 1024, 'p');
    EXPECT_THROW(LVWriteExportTextFile(
                     path,
                     [&piece](CLV_TextSink& sink) {
                       for (int i = 0; i < 16; ++i) sink.Write(piece);
                       throw std::runtime_error("the page cannot be made");
                     },
                     LVExistingFile::kReplace),
                 std::runtime_error);
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"page.html"})) << "a part of the page was left";

    // With room for it, the page replaces the file whole.
    EXPECT_EQ(WriteTextWithFileSizeLimit(path, RLIM_INFINITY), 0);
    EXPECT_EQ(ReadFileBytes(path).size(), 2 + 2 * 32 * piece.size());
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"page.html"}));
  }
  CLV_PosixSystem::SetSaveTestSeams({});
}

// Writes a file of count pieces of piece bytes, handed on in groups of group pieces, in a child
// whose files may not grow beyond the limit; returns 1 when the write failed for the file's size,
// 0 when it succeeded.
int32_t WritePiecesWithFileSizeLimit(const fs::path& path, rlim_t limit, size_t count, size_t group) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::string piece(1000, 'p');
    const int32_t result = LVWriteExportFileFrom(
        path,
        [&](const LVExportPiecesWriter& write) {
          const std::vector<std::string_view> pieces(group, piece);
          for (size_t i = 0; i < count; i += group) write(pieces);
        },
        LVExistingFile::kReplace);
    ::_exit(result == EFBIG ? 1 : result == 0 ? 0 : 2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ExportFileFromPieces, HoldsThePiecesInTheirOrder) {
  // More pieces in one call than one system call takes, some of them empty, and one large.
  std::vector<std::string> texts;
  for (size_t i = 0; i < 3000; ++i) texts.push_back(i % 7 == 3 ? "" : std::to_string(i) + ",");
  texts[1500] = std::string(3 * 1024 * 1024, 'L');
  std::string expected;
  for (const std::string& text : texts) expected += text;
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  struct Case {
    const char* name;
    size_t group;
  } cases[] = {{"all in one call", views.size()}, {"one at a time", 1}, {"a few at a time", 13}};
  TempDir dir;
  const fs::path path = dir / "export.csv";
  WriteFileBytes(path, {'o', 'l', 'd'});
  ::chmod(path.c_str(), 0644);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(LVWriteExportFileFrom(
                  path,
                  [&](const LVExportPiecesWriter& write) {
                    for (size_t at = 0; at < views.size(); at += c.group) {
                      write(std::span(views).subspan(at, std::min(c.group, views.size() - at)));
                    }
                  },
                  LVExistingFile::kReplace),
              0);
    const std::vector<uint8_t> written = ReadFileBytes(path);
    EXPECT_TRUE(std::string(written.begin(), written.end()) == expected);
    EXPECT_EQ(ModeOf(path) & 07777, 0600u);
  }
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"export.csv"}));
  // Kept: a file that is there stays.
  EXPECT_EQ(LVWriteExportFileFrom(
                path, [](const LVExportPiecesWriter& write) { write({}); }, LVExistingFile::kKeep),
            EEXIST);
}

TEST(ExportFileFromPieces, AFailureHalfWayLeavesTheFileThatWasThere) {
  for (const bool namedTemporary : {false, true}) {
    SCOPED_TRACE(namedTemporary ? "named temporary" : "unnamed temporary");
    CLV_PosixSystem::SetSaveTestSeams({nullptr, namedTemporary});
    TempDir dir;
    const fs::path path = dir / "export.csv";
    const std::vector<uint8_t> before = {'o', 'l', 'd'};
    WriteFileBytes(path, before);

    // The disk fills up within a call of many pieces, and within a call of one.
    for (const size_t group : {size_t{100}, size_t{1}}) {
      EXPECT_EQ(WritePiecesWithFileSizeLimit(path, 64 * 1024, 300, group), 1) << group;
      EXPECT_EQ(ReadFileBytes(path), before);
      EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"export.csv"})) << "a part of the file was left";
    }

    // The bytes themselves fail after some were written: the failure comes out, the part goes.
    const std::string piece(8 * 1024, 'p');
    EXPECT_THROW(LVWriteExportFileFrom(
                     path,
                     [&piece](const LVExportPiecesWriter& write) {
                       const std::string_view view = piece;
                       for (int i = 0; i < 16; ++i) write({&view, 1});
                       throw std::runtime_error("the rows cannot be made");
                     },
                     LVExistingFile::kReplace),
                 std::runtime_error);
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"export.csv"})) << "a part of the file was left";

    // With room for it, the file is replaced whole.
    EXPECT_EQ(WritePiecesWithFileSizeLimit(path, RLIM_INFINITY, 300, 100), 0);
    EXPECT_EQ(ReadFileBytes(path).size(), 300u * 1000u);
  }
  CLV_PosixSystem::SetSaveTestSeams({});
}

// Files of 8 KiB pieces: "0.html" of one, "1.html" of 32 (256 KiB of text, twice that in the
// file), "index.html" of one. When failOnPage1 is set, the text of "1.html" fails half-way.
std::vector<CLV_ExportTextFile> TextFilesOfPieces(bool failOnPage1) {
  const auto pieces = [](int count, char fill, bool fail) {
    return [count, fill, fail](CLV_TextSink& sink) {
      const std::string piece(8 * 1024, fill);
      for (int i = 0; i < count; ++i) {
        if (fail && i == count / 2) throw std::runtime_error("the page cannot be made");
        sink.Write(piece);
      }
    };
  };
  return {{"0.html", pieces(1, 'a', false)},
          {"1.html", pieces(32, 'b', failOnPage1)},
          {"index.html", pieces(1, 'i', false)}};
}

// Writes the text files in a child whose files may not grow beyond the limit; returns 1 when
// the export failed for a file's size, 0 when it succeeded.
int32_t WriteTextFolderWithFileSizeLimit(const fs::path& folder, rlim_t limit) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &small);
    fs::path failed;
    const int32_t result =
        LVWriteExportTextFolder(folder, TextFilesOfPieces(false), LVExistingFile::kReplace, failed);
    ::_exit(result == EFBIG && failed == folder / "1.html" ? 1 : result == 0 ? 0 : 2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ExportTextFolder, APageThatFailsHalfWayTakesBackTheWholeExport) {
  TempDir dir;
  fs::create_directory(dir / "kept");
  WriteFileBytes(dir / "kept" / "notes.txt", {'n'});
  // The disk fills up half-way through the second page: the folder made goes again, and an
  // existing one keeps only what it held.
  EXPECT_EQ(WriteTextFolderWithFileSizeLimit(dir / "new" / "w", 64 * 1024), 1);
  EXPECT_EQ(WriteTextFolderWithFileSizeLimit(dir / "kept", 64 * 1024), 1);
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"kept"})) << "a folder of the failed export was left";
  EXPECT_EQ(Names(dir / "kept"), (std::set<std::string>{"notes.txt"}));

  // The text of the second page fails half-way: the failure comes out once nothing is left.
  fs::path failed;
  EXPECT_THROW(
      LVWriteExportTextFolder(dir / "new", TextFilesOfPieces(true), LVExistingFile::kReplace, failed),
      std::runtime_error);
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"kept"})) << "a part of the failed export was left";

  // With room for them, every page is written whole and private, the list among them.
  EXPECT_EQ(WriteTextFolderWithFileSizeLimit(dir / "kept", RLIM_INFINITY), 0);
  EXPECT_EQ(Names(dir / "kept"), (std::set<std::string>{"0.html", "1.html", "index.html", "notes.txt"}));
  EXPECT_EQ(ReadFileBytes(dir / "kept" / "1.html").size(), 2 + 2 * 32 * 8 * 1024u);
  for (const char* name : {"0.html", "1.html", "index.html"})
    EXPECT_EQ(ModeOf(dir / "kept" / name) & 07777, 0600u) << name;
}

}  // namespace
