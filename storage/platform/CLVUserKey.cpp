/*
 * Finds, makes and stores the per-user key, asking the Secret Service first and the key file
 * second. ProtectingKey and OpeningKeys both go through ProbeSecretService and ProbeKeyFile. Each
 * probe runs once per object, guarded by its probed flag, and caches what it finds in secretKey_
 * or fileKey_. When neither holds a key, ProtectingKey draws fresh random bytes. It stores them in
 * the keyring only when the probe found the keyring answering and empty; otherwise it writes them
 * to the key file through CreateKeyFile.
 */
#include "platform/CLVUserKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/CLVSecretService.h"
#include "runtime/CLV_System.h"

namespace {

void Log(const char* what, const char* detail = nullptr) {
  CLV_System::LogWriteNarrow("Protected storage:", what, detail);
}

// Loops because write may take fewer bytes than asked. EINTR is retried. Any other error returns
// false and leaves errno for the caller's log.
bool WriteAll(int fd, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(fd, bytes, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    n -= static_cast<size_t>(written);
  }
  return true;
}

// An fsync of the folder makes the new link to the key file durable, not only the file's contents.
// Failures are ignored because the key is already usable.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

CLVUserKey::CLVUserKey(std::filesystem::path dataFolder, Store store,
                       std::chrono::milliseconds secretServiceTimeout)
    : dataFolder_(std::move(dataFolder)),
      keyFile_(dataFolder_ / kKeyFileName),
      store_(store),
      timeout_(secretServiceTimeout) {}

void CLVUserKey::ProbeSecretService() {
  if (secretProbed_) return;
  secretProbed_ = true;
  // The flag is set even in kKeyFileOnly, so later calls skip the probe. secretCanStore_ stays
  // false, so ProtectingKey never tries the keyring.
  if (store_ != Store::kAutomatic) return;
  CLV_MemoryBlock key;
  switch (CLVSecretService::LookupKey(key, timeout_)) {
    case CLVSecretLookup::kFound:
      secretKey_ = std::move(key);
      break;
    // Only an answering keyring that holds no key allows storing a new one there. Locked or absent
    // leaves both unset, and the key file is used.
    case CLVSecretLookup::kNotFound:
      secretCanStore_ = true;
      break;
    case CLVSecretLookup::kLocked:
    case CLVSecretLookup::kNoService:
      break;
  }
}

void CLVUserKey::ProbeKeyFile() {
  if (fileProbed_) return;
  fileProbed_ = true;
  // O_NOFOLLOW refuses a symbolic link at the key path. ENOENT is the ordinary first-run case and
  // is not logged.
  const int fd = ::open(keyFile_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) Log("cannot open the key file:", std::strerror(errno));
    return;
  }
  struct stat info {};
  bool damaged = false;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    // Not a file of this user: never used, never touched.
    Log("the key file is not a regular file of this user");
    ::close(fd);
    return;
  }
  // 077 keeps the group and other bits: mode 0644 gives 044, nonzero, so the file is cut to 0600.
  // The key is used whether or not fchmod succeeds.
  if ((info.st_mode & 077) != 0) {
    Log("the key file was readable by others; restricting it to its owner");
    ::fchmod(fd, S_IRUSR | S_IWUSR);
  }
  CLV_MemoryBlock key(kKeyLength);
  uint8_t extra = 0;
  // Damaged unless the size is exactly kKeyLength, one read returns all of it, and a further
  // one-byte read hits end of file. That last check also catches a file that grew after fstat.
  if (info.st_size != kKeyLength || ::read(fd, key.Bytes(), kKeyLength) != static_cast<ssize_t>(kKeyLength) ||
      ::read(fd, &extra, 1) != 0) {
    damaged = true;
  }
  ::close(fd);
  if (damaged) {
    // Kept aside rather than deleted; a fresh key is made on the next protect.
    Log("the key file is damaged; it is kept as protected.key.damaged");
    std::error_code ignored;
    // Rename errors are ignored. fileKey_ stays empty, so the next ProtectingKey makes a new key.
    std::filesystem::rename(keyFile_, dataFolder_ / "protected.key.damaged", ignored);
    return;
  }
  fileKey_ = std::move(key);
}

bool CLVUserKey::CreateKeyFile(const CLV_MemoryBlock& key) {
  std::error_code error;
  // Owner-only permissions are set only on a folder created here. An existing folder keeps its
  // mode.
  if (!std::filesystem::exists(dataFolder_, error)) {
    std::filesystem::create_directories(dataFolder_, error);
    if (error) {
      Log("cannot create the data folder:", error.message().c_str());
      return false;
    }
    std::filesystem::permissions(dataFolder_, std::filesystem::perms::owner_all, error);
  }
  // Written whole under a temporary name, then linked into place: a reader never sees half a
  // key, and a key made by another process at the same time is never overwritten.
  std::string temporary = (dataFolder_ / "protected.key.XXXXXX").string();
  // mkstemp fills in the XXXXXX in place, so temporary then holds the real name used by link and
  // unlink.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    Log("cannot create the key file:", std::strerror(errno));
    return false;
  }
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  const bool written = WriteAll(fd, key.Bytes(), key.Length()) && ::fsync(fd) == 0;
  if (!written) Log("cannot write the key file:", std::strerror(errno));
  ::close(fd);
  // link fails with EEXIST when the key file already exists, where rename would replace it. errno
  // is saved before unlink can change it.
  const bool linked = written && ::link(temporary.c_str(), keyFile_.c_str()) == 0;
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (!linked) {
    // EEXIST is not logged, because ProtectingKey then reads the file the other process made.
    if (written && linkError != EEXIST) Log("cannot create the key file:", std::strerror(linkError));
    return false;
  }
  SyncFolder(dataFolder_);
  return true;
}

const CLV_MemoryBlock* CLVUserKey::ProtectingKey() {
  ProbeSecretService();
  // A keyring key wins. When one is found, the key file is not even opened.
  if (secretKey_) return &*secretKey_;
  ProbeKeyFile();
  if (fileKey_) return &*fileKey_;

  CLV_MemoryBlock key(kKeyLength);
  CLV_System::RandomBytes(key.Bytes(), kKeyLength);
  // When StoreKey fails, the same random key goes on to the key file.
  if (secretCanStore_ && CLVSecretService::StoreKey(key, timeout_)) {
    secretKey_ = std::move(key);
    return &*secretKey_;
  }
  if (CreateKeyFile(key)) {
    fileKey_ = std::move(key);
    return &*fileKey_;
  }
  // Another process may have made the key file meanwhile.
  fileProbed_ = false;
  ProbeKeyFile();
  return fileKey_ ? &*fileKey_ : nullptr;
}

// Probes both stores and lists their keys in the same order of preference that ProtectingKey uses.
std::vector<const CLV_MemoryBlock*> CLVUserKey::OpeningKeys() {
  ProbeSecretService();
  ProbeKeyFile();
  std::vector<const CLV_MemoryBlock*> keys;
  if (secretKey_) keys.push_back(&*secretKey_);
  if (fileKey_) keys.push_back(&*fileKey_);
  return keys;
}
