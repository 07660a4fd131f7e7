// Whole-file reads and atomic whole-file replacement, as the wallet, the preference file and the
// exports use them.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/CLV_PosixSystem.h"

namespace {

CLV_PosixSystem::SaveTestSeams gSeams;

void AtStage(LVSaveStage stage) {
  if (gSeams.atStage != nullptr) gSeams.atStage(stage);
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives the descriptor to the caller.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

int32_t ErrorForType(mode_t mode) {
  if (S_ISREG(mode)) return 0;
  return S_ISDIR(mode) ? EISDIR : kLVFileErrorNotRegular;
}

// The file a save replaces: the path itself, or where its chain of symbolic links ends. Fails
// when the end is not a regular file (or not there at all, which is fine: a new file).
int32_t ResolveTarget(const std::filesystem::path& path, std::filesystem::path& target) {
  constexpr int kMaxLinks = 40;  // as the kernel's own limit for path resolution
  target = path;
  for (int links = 0;; ++links) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISLNK(info.st_mode)) return ErrorForType(info.st_mode);
    if (links == kMaxLinks) return ELOOP;
    std::error_code error;
    const std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) return error.value();
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
}

std::string TemporaryPrefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".";
}

constexpr size_t kTemporarySuffixLength = 6;  // as mkstemp's XXXXXX

bool IsTemporaryName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + kTemporarySuffixLength || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::filesystem::path FolderOf(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

int32_t WriteAll(int fd, const void* bytes, size_t n) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  size_t done = 0;
  while (done < n) {
    const ssize_t written = ::write(fd, p + done, n - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(written);
  }
  return 0;
}

// Gives an unnamed temporary file (O_TMPFILE) a ".NAME.XXXXXX" name in the folder.
int32_t NameTemporary(int fd, const std::filesystem::path& folder, const std::string& prefix,
                      std::filesystem::path& named) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint8_t random[kTemporarySuffixLength];
    CLV_PosixSystem::RandomBytes(random, sizeof random);
    std::string name = prefix;
    for (uint8_t r : random) name.push_back(kLetters[r % (sizeof kLetters - 1)]);
    named = folder / name;
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

}  // namespace

void CLV_PosixSystem::SetSaveTestSeams(const SaveTestSeams& seams) {
  gSeams = seams;
}

std::string CLV_PosixSystem::FileErrorText(int32_t error) {
  switch (error) {
    case kLVFileErrorNotRegular:
      return "not a regular file";
    case kLVFileErrorTooLarge:
      return "the file is larger than 1 GiB, far beyond any wallet";
    case kLVFileErrorLink:
      return "a symbolic link, which is never followed here";
    default:
      return std::strerror(error);
  }
}

int32_t CLV_PosixSystem::CheckRegularFile(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  return ErrorForType(info.st_mode);
}

int32_t CLV_PosixSystem::OpenRegularFile(const std::filesystem::path& path, int& fd, struct stat& info) {
  fd = -1;
  // Look before opening: opening a device can have effects of its own.
  if (const int32_t error = CheckRegularFile(path); error != 0) return error;
  // The name may change between the look and the open: the open never waits (a pipe would block
  // it until a writer came), and the type is checked again on what was opened.
  Descriptor opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (opened.Get() < 0) return errno;
  if (::fstat(opened.Get(), &info) != 0) return errno;
  if (const int32_t error = ErrorForType(info.st_mode); error != 0) return error;
  const int flags = ::fcntl(opened.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(opened.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
  fd = opened.Release();
  return 0;
}

namespace {

// Fills bytes from offset `from` up to its length, or up to the end of the file when that comes
// first (the file shrank while it was read); the length is then what was read.
int32_t ReadUpToLength(int fd, CLV_MemoryBlock& bytes, uint32_t from) {
  uint32_t done = from;
  while (done < bytes.Length()) {
    const ssize_t got = ::read(fd, bytes.Bytes() + done, bytes.Length() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int32_t error = errno;
      bytes.SetLength(0);
      return error;
    }
    if (got == 0) break;
    done += static_cast<uint32_t>(got);
  }
  bytes.SetLength(done);
  return 0;
}

}  // namespace

int32_t CLV_PosixSystem::ReadWholeFile(const std::filesystem::path& path, CLV_MemoryBlock& bytes) {
  return ReadWholeFileIfStartWanted(path, bytes, 0, nullptr);
}

int32_t CLV_PosixSystem::ReadWholeFileIfStartWanted(const std::filesystem::path& path, CLV_MemoryBlock& bytes,
                                                    uint32_t startLength,
                                                    bool (*startIsWanted)(const CLV_MemoryBlock& start)) {
  int fd = -1;
  struct stat info {};
  if (const int32_t error = OpenRegularFile(path, fd, info); error != 0) return error;
  const Descriptor file(fd);
  if (static_cast<uint64_t>(info.st_size) > kLVMaxWholeFileBytes) return kLVFileErrorTooLarge;
  const auto size = static_cast<uint32_t>(info.st_size);
  bytes.SetLength(0);
  if (startIsWanted != nullptr) {
    bytes.SetLength(std::min(size, startLength));
    if (const int32_t error = ReadUpToLength(fd, bytes, 0); error != 0) return error;
    // A start shorter than asked for is the whole file.
    if (bytes.Length() < startLength || !startIsWanted(bytes)) return 0;
  }
  const uint32_t start = bytes.Length();
  bytes.SetLength(size);
  return ReadUpToLength(fd, bytes, start);
}

int CLV_PosixSystem::RemoveStaleTemporaries(const std::filesystem::path& target) {
  const std::string prefix = TemporaryPrefix(target);
  Descriptor folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) return 0;
  DIR* listing = ::fdopendir(::dup(folder.Get()));
  if (listing == nullptr) return 0;
  const uid_t user = ::geteuid();
  const time_t now = ::time(nullptr);
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (!IsTemporaryName(name, prefix)) continue;
    struct stat seen {};
    if (::fstatat(folder.Get(), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(seen.st_mode) || seen.st_uid != user || seen.st_nlink != 1) continue;
    // A save creates its named temporary a moment before it takes the lock; a recent one may be
    // that moment (or a save on a file system without locks).
    const time_t age = now - seen.st_mtime;
    if (age < kLVStaleTemporarySeconds) continue;
    Descriptor file(
        ::openat(folder.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) continue;
    struct stat opened {};
    if (::fstat(file.Get(), &opened) != 0 || opened.st_ino != seen.st_ino || opened.st_dev != seen.st_dev)
      continue;
    // A running save holds its temporary's lock until the rename.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat again {};
    if (::fstatat(folder.Get(), name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
        again.st_ino != seen.st_ino)
      continue;
    if (::unlinkat(folder.Get(), name.c_str(), 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

namespace {

// Gives the named temporary file the target's name. With kKeep only where nothing has the name:
// a file made there meanwhile is kept (EEXIST).
int32_t Place(const std::filesystem::path& named, const std::filesystem::path& target,
              LVExistingFile existing) {
  if (existing == LVExistingFile::kReplace) return ::rename(named.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (::renameat2(AT_FDCWD, named.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without that kind of rename: a second name, made only where there is none
  // yet, then the first one removed.
  if (::link(named.c_str(), target.c_str()) != 0) return errno;
  ::unlink(named.c_str());
  return 0;
}

// Writes the bytes to a temporary file in the target's folder and renames it over the target.
// namingFailed: an unnamed temporary was written but could not be given a name (no /proc); the
// caller tries again with a named one.
int32_t SaveThroughTemporary(const std::filesystem::path& target, const LVFileContentsWriter& writeContents,
                             mode_t mode, LVExistingFile existing, LVLinkAtTarget links, bool unnamedAllowed,
                             bool& namingFailed) {
  const std::filesystem::path folder = FolderOf(target);
  const std::string prefix = TemporaryPrefix(target);
  namingFailed = false;
  // Unnamed while it is written where the file system allows it; otherwise mkstemp's name.
  std::filesystem::path named;
  Descriptor file;
  if (unnamedAllowed) file.Reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  const bool unnamed = file.Get() >= 0;
  if (!unnamed) {
    std::string pattern = (folder / (prefix + "XXXXXX")).string();
    file.Reset(::mkostemp(pattern.data(), O_CLOEXEC));
    if (file.Get() < 0) return errno;
    named = pattern;
  }
  // The lock tells other saves that this temporary is alive; without lock support the age rule
  // of RemoveStaleTemporaries still protects it.
  ::flock(file.Get(), LOCK_EX | LOCK_NB);

  int32_t error = writeContents(file.Get());
  if (error == 0 && ::fchmod(file.Get(), mode) != 0) error = errno;
  if (error == 0 && ::fsync(file.Get()) != 0) error = errno;
  if (error == 0) AtStage(LVSaveStage::kBytesWritten);
  if (error == 0 && unnamed && NameTemporary(file.Get(), folder, prefix, named) != 0) {
    namingFailed = true;
    return EIO;
  }
  if (error == 0) AtStage(LVSaveStage::kTemporaryNamed);
  // The target is checked again right before the rename: a folder, device, pipe or socket put
  // there meanwhile is never replaced.
  struct stat now {};
  if (error == 0 && ::lstat(target.c_str(), &now) == 0 && !S_ISLNK(now.st_mode))
    error = ErrorForType(now.st_mode);
  if (error == 0 && links == LVLinkAtTarget::kRefuse && S_ISLNK(now.st_mode)) error = kLVFileErrorLink;
  if (error == 0) error = Place(named, target, existing);
  if (error != 0) {
    if (!named.empty()) ::unlink(named.c_str());
    return error;
  }
  // Closed (and its lock released) only after the rename; the bytes were flushed before it.
  file.Reset();
  // Make the rename itself durable.
  const Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.Get() >= 0) ::fsync(directory.Get());
  return 0;
}

}  // namespace

int32_t CLV_PosixSystem::WriteFileAtomically(const std::filesystem::path& path, const void* bytes, size_t n,
                                             LVFilePermissions permissions, LVExistingFile existingFile,
                                             LVLinkAtTarget links) {
  return WriteFileAtomicallyFrom(
      path, [bytes, n](int fd) { return WriteAll(fd, bytes, n); }, permissions, existingFile, links);
}

int32_t CLV_PosixSystem::WriteFileAtomicallyFrom(const std::filesystem::path& path,
                                                 const LVFileContentsWriter& writeContents,
                                                 LVFilePermissions permissions, LVExistingFile existingFile,
                                                 LVLinkAtTarget links) {
  std::filesystem::path target = path;
  if (links == LVLinkAtTarget::kRefuse) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) == 0) {
      if (S_ISLNK(named.st_mode)) return kLVFileErrorLink;
      if (const int32_t error = ErrorForType(named.st_mode); error != 0) return error;
    }
  } else if (const int32_t error = ResolveTarget(path, target); error != 0) {
    return error;
  }
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && existingFile == LVExistingFile::kKeep) return EEXIST;
  RemoveStaleTemporaries(target);
  // Keep the permissions of the file being replaced; a new file is private to the user.
  mode_t mode = 0600;
  if (exists && permissions == LVFilePermissions::kKeepExisting) mode = existing.st_mode & 07777;
  bool namingFailed = false;
  const int32_t error = SaveThroughTemporary(target, writeContents, mode, existingFile, links,
                                             !gSeams.namedTemporaryOnly, namingFailed);
  if (!namingFailed) return error;
  return SaveThroughTemporary(target, writeContents, mode, existingFile, links, false, namingFailed);
}
