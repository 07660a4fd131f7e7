#pragma once
// The Linux side of the system services: clock, locale dates, random bytes, the program's
// folder, thread numbers, the default beep and atomic whole-file writes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "runtime/CLV_MemoryBlock.h"

struct stat;

// Errors of the file functions beside errno values (which all lie below 4096).
constexpr int32_t kLVFileErrorNotRegular = 4097;  // a device, pipe or socket
constexpr int32_t kLVFileErrorTooLarge = 4098;    // larger than kLVMaxWholeFileBytes
constexpr int32_t kLVFileErrorLink = 4099;        // a symbolic link where none is followed
// Far beyond any wallet or preference file (a wallet of 100,000 entries takes about 30 MB).
constexpr uint64_t kLVMaxWholeFileBytes = uint64_t{1} << 30;
// A temporary file of a save that nobody has written to for this long is stale (when no save
// holds its lock).
constexpr int kLVStaleTemporarySeconds = 60;

enum class LVFilePermissions {
  kKeepExisting,  // the replaced file's mode; 0600 for a new file
  kOwnerOnly,     // always 0600: files that hold secrets in clear text
};

// What a save does when a regular file has the target's name already.
enum class LVExistingFile {
  kReplace,  // the file is replaced
  kKeep,     // the file is kept and the save fails with EEXIST, also when the file appeared
             // while the save ran
};

// What a save does with a symbolic link that has the target's name.
enum class LVLinkAtTarget {
  kFollow,  // the file at the end of the links is replaced; the link stays
  kRefuse,  // nothing is written (kLVFileErrorLink): in a shared folder, another user's link
            // would otherwise send the bytes onto a file of the user's own
};

// Writes a file's contents to the descriptor of a save's temporary file: 0 or errno. It may be
// called a second time, on a new temporary, when the first could not be given a name.
using LVFileContentsWriter = std::function<int32_t(int fd)>;

// The stages of a save that the test hook sees.
enum class LVSaveStage {
  kBytesWritten,    // the temporary file holds every byte, flushed; not renamed yet
  kTemporaryNamed,  // the temporary file has its ".NAME.XXXXXX" name; not renamed yet
};

// While one lives on a thread, the thread's dates are formatted in the host's zone and locale as
// they were when the first one was made: a run of many dates (an export formats two for every
// entry) reads the zone's setting once instead of for every date.
class LVDateFormattingRun {
 public:
  LVDateFormattingRun();
  ~LVDateFormattingRun();
  LVDateFormattingRun(const LVDateFormattingRun&) = delete;
  LVDateFormattingRun& operator=(const LVDateFormattingRun&) = delete;
};

class CLV_PosixSystem {
 public:
  // Keeps secrets out of core files: the process becomes undumpable and its core size limit 0.
  // Both programs call it first thing in main, before any secret exists. False when either
  // setting failed.
  static bool ForbidCoreDumps();

  static int64_t UnixMillisecondsNow();
  static void RandomBytes(void* buffer, size_t n);  // getrandom(); never fails silently
  static std::filesystem::path ExecutableFolder();
  static int32_t ThreadNumber();
  static void DefaultBeep();
  // Formats a UTC instant (seconds since 1970) in the user's locale and time zone with an ICU
  // pattern; an empty pattern means the locale's default short date.
  static std::u16string FormatLocalTime(int64_t unixSeconds, const std::u16string& icuPattern);
  static void LocalDate(int64_t unixSeconds, int& year, int& month, int& day);
  // Writes bytes to a temporary file beside the target, flushes it and renames it over the
  // target. Returns 0, errno or one of the kLVFileError codes.
  //  - Only regular files are replaced: a target that is a folder gives EISDIR, a device, pipe or
  //    socket kLVFileErrorNotRegular, and nothing is written.
  //  - A symbolic link is followed (through any chain of links): the file it points to is
  //    replaced in its own folder and the link stays a link. A link to nothing creates the file
  //    it names.
  //  - The new file keeps the mode of the file it replaces (a new file gets 0600), unless
  //    kOwnerOnly asks for 0600 regardless (clear-text exports).
  //  - The temporary file has no name while it is written (where the file system allows it), so
  //    that a save killed then leaves nothing behind. Named temporaries (".NAME.XXXXXX") that
  //    earlier saves of the same target left behind are removed first, when they are stale: see
  //    RemoveStaleTemporaries.
  //  - With LVExistingFile::kKeep nothing that has the name (at the end of its links) is replaced:
  //    the result is then EEXIST and nothing is left behind.
  //  - With LVLinkAtTarget::kRefuse only a regular file with the name itself is replaced: a link
  //    there, also one that appears while the save runs, gives kLVFileErrorLink.
  static int32_t WriteFileAtomically(const std::filesystem::path& path, const void* bytes, size_t n,
                                     LVFilePermissions permissions = LVFilePermissions::kKeepExisting,
                                     LVExistingFile existingFile = LVExistingFile::kReplace,
                                     LVLinkAtTarget links = LVLinkAtTarget::kFollow);
  // The same for contents written as they are made, so that a large file is never held whole.
  static int32_t WriteFileAtomicallyFrom(const std::filesystem::path& path,
                                         const LVFileContentsWriter& writeContents,
                                         LVFilePermissions permissions = LVFilePermissions::kKeepExisting,
                                         LVExistingFile existingFile = LVExistingFile::kReplace,
                                         LVLinkAtTarget links = LVLinkAtTarget::kFollow);
  // Removes ".NAME.XXXXXX" files that interrupted saves of the target left in its folder. A file
  // goes only when it matches that pattern exactly, is a regular file with a single link owned by
  // this user, has not been modified for kLVStaleTemporarySeconds, and no save holds its lock (a
  // running save keeps an exclusive flock on its temporary until it is renamed). So two programs
  // saving the same file never remove each other's temporaries. Returns how many were removed.
  static int RemoveStaleTemporaries(const std::filesystem::path& target);
  // Reads a whole regular file; returns 0, errno (EISDIR for a folder) or one of the
  // kLVFileError codes. A device, pipe or socket is refused without waiting for a writer, and a
  // file larger than kLVMaxWholeFileBytes is refused before anything is read.
  static int32_t ReadWholeFile(const std::filesystem::path& path, CLV_MemoryBlock& bytes);
  // The same for a file that only makes sense with a certain start: its first startLength bytes
  // (fewer when the file is shorter) are read first and given to startIsWanted. When it refuses
  // them, the result is 0 and bytes holds just those; the rest of the file is neither read nor
  // given memory, so that a large file of anything else costs no more than its first bytes.
  static int32_t ReadWholeFileIfStartWanted(const std::filesystem::path& path, CLV_MemoryBlock& bytes,
                                            uint32_t startLength,
                                            bool (*startIsWanted)(const CLV_MemoryBlock& start));
  // What the path names, following links, without opening it: 0 for a regular file, EISDIR for a
  // folder, kLVFileErrorNotRegular for a device, pipe or socket, or errno (ENOENT when nothing is
  // there). A program checks with it before it asks for anything it would need to read or replace
  // the file.
  static int32_t CheckRegularFile(const std::filesystem::path& path);
  // Opens a regular file for reading as ReadWholeFile does (never blocking on a pipe or device):
  // 0 with the descriptor and its status, or the error.
  static int32_t OpenRegularFile(const std::filesystem::path& path, int& fd, struct stat& info);
  // Text for an error of the file functions: errno's own text, or what a kLVFileError code means.
  static std::string FileErrorText(int32_t error);

  // Test seams of WriteFileAtomically: a hook called at each stage of a save (a test stops or
  // kills the process there), and the named temporary file that file systems without unnamed
  // ones get.
  struct SaveTestSeams {
    void (*atStage)(LVSaveStage stage) = nullptr;
    bool namedTemporaryOnly = false;
  };
  static void SetSaveTestSeams(const SaveTestSeams& seams);
};
