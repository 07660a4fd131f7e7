#include "CliFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "CliCommon.h"
#include "platform/CLV_PosixSystem.h"

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }

 private:
  int fd_;
};

int32_t StatusOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return 0;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  return kCliNotARegularFile;
}

// The temporary file beside the target, removed unless it took the target's place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& target) {
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    path_ = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    // Created 0600 by mkostemp, whatever the umask.
    fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0) error_ = errno;
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (error_ == 0 && !placed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int Error() const { return error_; }
  const std::string& Path() const { return path_; }

  // Writes, makes the mode 0600 and flushes the bytes; 0 or errno.
  int Write(const uint8_t* bytes, size_t n) {
    size_t done = 0;
    while (done < n) {
      const ssize_t written = ::write(fd_, bytes + done, n - done);
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += static_cast<size_t>(written);
    }
    if (::fchmod(fd_, 0600) != 0 || ::fsync(fd_) != 0) return errno;
    const int closed = ::close(fd_);
    fd_ = -1;
    return closed == 0 ? 0 : errno;
  }
  void Placed() { placed_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  bool placed_ = false;
};

// Moves the temporary file to the target: over a regular file with overwrite, otherwise only
// when nothing has the name (a file made meanwhile is never replaced). 0 or errno.
int Place(const TemporaryFile& file, const std::filesystem::path& target, bool overwrite) {
  if (overwrite) return ::rename(file.Path().c_str(), target.c_str()) == 0 ? 0 : errno;
  if (::renameat2(AT_FDCWD, file.Path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without that kind of rename: a second name made exclusively, then the first
  // name removed.
  if (::link(file.Path().c_str(), target.c_str()) != 0) return errno;
  ::unlink(file.Path().c_str());
  return 0;
}

void SyncFolder(const std::filesystem::path& target) {
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

void CheckTarget(const std::filesystem::path& target, const std::string& name, bool overwrite) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) {
    if (errno == ENOENT) return;
    throw CliError(kCliExitFile, name + ": " + CliSystemError(errno));
  }
  if (!S_ISREG(info.st_mode)) {
    throw CliError(kCliExitFile,
                   name + ": not a regular file; an export replaces nothing but a regular file");
  }
  if (!overwrite) throw CliError(kCliExitFile, name + ": the file exists already; --overwrite replaces it");
}

}  // namespace

std::string CliSystemError(int error) {
  return CLV_PosixSystem::FileErrorText(error);
}

std::string CliFileProblem(int32_t result) {
  if (result == kCliNotARegularFile) return "not a regular file";
  if (result == kCliFileTooLarge) return "the file is too large";
  return CliSystemError(result);
}

int32_t CliFileStatus(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  return StatusOf(info);
}

int32_t CliReadRegularFile(const std::filesystem::path& path, CLV_MemoryBlock& bytes, uint32_t limit) {
  bytes.SetLength(0);
  // A device is not even opened; what is opened is checked again, since the path may have been
  // given to a pipe in the meantime, and opening without blocking never waits for its writer.
  if (const int32_t status = CliFileStatus(path); status != 0) return status;
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.Get() < 0) return errno;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return errno;
  if (const int32_t status = StatusOf(info); status != 0) return status;
  if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > limit) return kCliFileTooLarge;
  bytes.SetLength(static_cast<uint32_t>(info.st_size));
  uint32_t done = 0;
  while (done < bytes.Length()) {
    const ssize_t got = ::read(fd.Get(), bytes.Bytes() + done, bytes.Length() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int32_t error = errno;
      bytes.SetLength(0);
      return error;
    }
    if (got == 0) break;  // the file shrank while it was read
    done += static_cast<uint32_t>(got);
  }
  bytes.SetLength(done);
  return 0;
}

std::filesystem::path CliWriteTarget(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::canonical(path, error);
  return error ? path : target;
}

void CliCheckPrivateFileTarget(const std::filesystem::path& path, bool overwrite) {
  CheckTarget(CliWriteTarget(path), path.string(), overwrite);
}

void CliWritePrivateFile(const std::filesystem::path& path, const CLV_MemoryBlock& bytes, bool overwrite) {
  const std::string name = path.string();
  const std::filesystem::path target = CliWriteTarget(path);
  CheckTarget(target, name, overwrite);
  TemporaryFile file(target);
  if (file.Error() != 0)
    throw CliError(kCliExitFile, name + ": cannot write: " + CliSystemError(file.Error()));
  if (const int error = file.Write(bytes.Bytes(), bytes.Length()); error != 0)
    throw CliError(kCliExitFile, name + ": cannot write: " + CliSystemError(error));
  // The target may have changed while the file was written.
  CheckTarget(target, name, overwrite);
  if (const int error = Place(file, target, overwrite); error != 0) {
    if (error == EEXIST)
      throw CliError(kCliExitFile, name + ": the file exists already; --overwrite replaces it");
    throw CliError(kCliExitFile, name + ": cannot write: " + CliSystemError(error));
  }
  file.Placed();
  SyncFolder(target);
}
