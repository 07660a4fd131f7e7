#include "platform/CLVUserKey.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/CLV_System.h"

namespace {

constexpr char kPurpose[] = "user-key";
constexpr char kLabel[] = "Lockvale protected storage key";

// Set once a call to the Secret Service ran into its time-out: the service is not asked again
// in this process, so a stuck session costs the wait only once.
std::atomic<bool> gSecretServiceGivenUp{false};

void Log(const char* what, const char* detail = nullptr) {
  CLV_System::LogWriteNarrow("Protected storage:", what, detail);
}

const SecretSchema* KeySchema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.lockvale.ProtectedStorage";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = "purpose";
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

// Whether a session bus can be reached without starting one: GLib would otherwise try to
// launch a bus of its own.
bool SessionBusConfigured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDir == nullptr || *runtimeDir == '\0') return false;
  struct stat info {};
  const std::string socket = std::string(runtimeDir) + "/bus";
  return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// One asynchronous libsecret call on a private main context.
struct SecretCall {
  GMainContext* context = g_main_context_new();
  GCancellable* cancellable = g_cancellable_new();
  GAsyncResult* result = nullptr;
  bool done = false;

  SecretCall() = default;
  SecretCall(const SecretCall&) = delete;
  SecretCall& operator=(const SecretCall&) = delete;
  ~SecretCall() {
    if (result != nullptr) g_object_unref(result);
    g_object_unref(cancellable);
    g_main_context_unref(context);
  }
};

// Calls that never came back stay here: their context may still name them as callback data.
std::mutex gAbandonedLock;
std::vector<std::unique_ptr<SecretCall>>& Abandoned() {
  static std::vector<std::unique_ptr<SecretCall>> calls;
  return calls;
}

void OnFinished(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<SecretCall*>(data);
  call->result = G_ASYNC_RESULT(g_object_ref(result));
  call->done = true;
}

gboolean OnTimer(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

// Iterates the call's context until it finished or the time ran out.
void IterateFor(SecretCall& call, guint milliseconds) {
  bool expired = false;
  GSource* timer = g_timeout_source_new(milliseconds);
  g_source_set_callback(timer, OnTimer, &expired, nullptr);
  g_source_attach(timer, call.context);
  while (!call.done && !expired) g_main_context_iteration(call.context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
}

// Starts a call with (cancellable, callback, data) and waits for it at most `timeout`. Returns
// the finished call, or null when it did not come back in time (it is then abandoned).
template <class Start>
std::unique_ptr<SecretCall> RunBounded(Start start, std::chrono::milliseconds timeout) {
  auto call = std::make_unique<SecretCall>();
  g_main_context_push_thread_default(call->context);
  start(call->cancellable, OnFinished, call.get());
  IterateFor(*call, static_cast<guint>(timeout.count()));
  if (!call->done) {
    g_cancellable_cancel(call->cancellable);
    IterateFor(*call, 200);  // a call that honours the cancel comes back at once
  }
  g_main_context_pop_thread_default(call->context);
  if (call->done) return call;
  gSecretServiceGivenUp = true;
  Log("the Secret Service did not answer in time; using the key file");
  std::lock_guard lock(gAbandonedLock);
  Abandoned().push_back(std::move(call));
  return nullptr;
}

bool HexToKey(const char* text, CLV_MemoryBlock& key) {
  if (text == nullptr || std::strlen(text) != 2 * CLVUserKey::kKeyLength) return false;
  CLV_MemoryBlock bytes(CLVUserKey::kKeyLength);
  for (uint32_t i = 0; i < CLVUserKey::kKeyLength; ++i) {
    int value = 0;
    for (int half = 0; half < 2; ++half) {
      const char c = text[2 * i + half];
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return false;
      }
      value = value * 16 + digit;
    }
    bytes.SetByteAtIndex(static_cast<uint8_t>(value), i);
  }
  key = std::move(bytes);
  return true;
}

// The key as zero-terminated lower-case hexadecimal text, in a block that wipes itself.
CLV_MemoryBlock KeyToHex(const CLV_MemoryBlock& key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  CLV_MemoryBlock text;
  for (uint32_t i = 0; i < key.Length(); ++i) {
    text.AppendByte(static_cast<uint8_t>(kDigits[key.ByteAtIndex(i) >> 4]));
    text.AppendByte(static_cast<uint8_t>(kDigits[key.ByteAtIndex(i) & 0x0F]));
  }
  text.AppendByte(0);
  return text;
}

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
  if (store_ != Store::kAutomatic || gSecretServiceGivenUp || !SessionBusConfigured()) return;
  auto call = RunBounded(
      [](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_password_lookup(KeySchema(), cancellable, callback, data, "purpose", kPurpose, nullptr);
      },
      timeout_);
  if (!call) return;
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_finish(call->result, &error);
  if (error != nullptr) {
    Log("the Secret Service is not available:", error->message);
    g_error_free(error);
    return;
  }
  secretAnswered_ = true;
  if (secret == nullptr) return;
  CLV_MemoryBlock key;
  if (HexToKey(secret, key)) {
    secretKey_ = std::move(key);
  } else {
    Log("the key in the Secret Service is damaged");
  }
  secret_password_free(secret);
}

void CLVUserKey::ProbeKeyFile() {
  if (fileProbed_) return;
  fileProbed_ = true;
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
  if ((info.st_mode & 077) != 0) {
    Log("the key file was readable by others; restricting it to its owner");
    ::fchmod(fd, S_IRUSR | S_IWUSR);
  }
  CLV_MemoryBlock key(kKeyLength);
  uint8_t extra = 0;
  if (info.st_size != kKeyLength || ::read(fd, key.Bytes(), kKeyLength) != static_cast<ssize_t>(kKeyLength) ||
      ::read(fd, &extra, 1) != 0) {
    damaged = true;
  }
  ::close(fd);
  if (damaged) {
    // Kept aside rather than deleted; a fresh key is made on the next protect.
    Log("the key file is damaged; it is kept as protected.key.damaged");
    std::error_code ignored;
    std::filesystem::rename(keyFile_, dataFolder_ / "protected.key.damaged", ignored);
    return;
  }
  fileKey_ = std::move(key);
}

bool CLVUserKey::CreateKeyFile(const CLV_MemoryBlock& key) {
  std::error_code error;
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
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    Log("cannot create the key file:", std::strerror(errno));
    return false;
  }
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  const bool written = WriteAll(fd, key.Bytes(), key.Length()) && ::fsync(fd) == 0;
  ::close(fd);
  const bool linked = written && ::link(temporary.c_str(), keyFile_.c_str()) == 0;
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (!linked) {
    if (written && linkError != EEXIST) Log("cannot create the key file:", std::strerror(linkError));
    return false;
  }
  SyncFolder(dataFolder_);
  return true;
}

const CLV_MemoryBlock* CLVUserKey::ProtectingKey() {
  ProbeSecretService();
  if (secretKey_) return &*secretKey_;
  ProbeKeyFile();
  if (fileKey_) return &*fileKey_;

  CLV_MemoryBlock key(kKeyLength);
  CLV_System::RandomBytes(key.Bytes(), kKeyLength);
  if (secretAnswered_ && !gSecretServiceGivenUp) {
    const CLV_MemoryBlock hex = KeyToHex(key);
    auto call = RunBounded(
        [&hex](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
          secret_password_store(KeySchema(), SECRET_COLLECTION_DEFAULT, kLabel,
                                reinterpret_cast<const gchar*>(hex.Bytes()), cancellable, callback, data,
                                "purpose", kPurpose, nullptr);
        },
        timeout_);
    if (call) {
      GError* error = nullptr;
      const gboolean stored = secret_password_store_finish(call->result, &error);
      if (error != nullptr) {
        Log("cannot store the key in the Secret Service:", error->message);
        g_error_free(error);
      }
      if (stored) {
        secretKey_ = std::move(key);
        return &*secretKey_;
      }
    }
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

std::vector<const CLV_MemoryBlock*> CLVUserKey::OpeningKeys() {
  ProbeSecretService();
  ProbeKeyFile();
  std::vector<const CLV_MemoryBlock*> keys;
  if (secretKey_) keys.push_back(&*secretKey_);
  if (fileKey_) keys.push_back(&*fileKey_);
  return keys;
}
