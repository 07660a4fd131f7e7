/*
 * Keeps a 32-byte key in the desktop Secret Service through libsecret, as an item with the
 * attribute purpose=user-key under a fixed schema. Each lookup or store opens a Session: a private
 * GLib main context on which the asynchronous calls run one after another under a single deadline.
 * When any call misses its deadline, a process-wide flag is set. After that, every later lookup or
 * store returns at once without touching D-Bus, so callers fall back to the key file. A store goes
 * only into an unlocked default keyring.
 */
#include "platform/CLVSecretService.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/CLV_System.h"

namespace {

constexpr char kPurpose[] = "user-key";
constexpr char kLabel[] = "Lockvale protected storage key";
constexpr char kContentType[] = "application/octet-stream";
constexpr uint32_t kKeyLength = 32;

// Set once a call times out and never cleared for the life of the process.
std::atomic<bool> gGivenUp{false};

void Log(const char* what, const char* detail = nullptr) {
  CLV_System::LogWriteNarrow("Protected storage:", what, detail);
}

const SecretSchema* KeySchema() {
  static const SecretSchema schema = [] {
    // Value-initialised, so the attributes after the first are zeroed and end the list.
    SecretSchema s{};
    s.name = CLVSecretService::kSchemaName;
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0].name = "purpose";
    s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    return s;
  }();
  return &schema;
}

// Whether a session bus can be reached without starting one.
bool SessionBusConfigured() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDir == nullptr || *runtimeDir == '\0') return false;
  // Otherwise only an existing socket named bus in the runtime folder counts; stat follows links.
  struct stat info {};
  const std::string socket = std::string(runtimeDir) + "/bus";
  return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Filled by OnFinished. Its address is the callback's data, so it must not move or be copied,
// which is why the session holds it by unique_ptr.
struct Call {
  GAsyncResult* result = nullptr;
  bool done = false;
  Call() = default;
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  ~Call() {
    if (result != nullptr) g_object_unref(result);
  }
};

void OnFinished(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<Call*>(data);
  // Takes its own reference, since the result passed in belongs to the caller of the callback; the
  // Call drops it.
  call->result = G_ASYNC_RESULT(g_object_ref(result));
  call->done = true;
}

gboolean OnTimer(gpointer data) {
  *static_cast<bool*>(data) = true;
  // Fires once, then the source removes itself.
  return G_SOURCE_REMOVE;
}

// A series of asynchronous libsecret calls on a private main context, under one deadline.
// Calls that never come back are kept alive for good (their context may still name them).
class Session {
 public:
  explicit Session(std::chrono::milliseconds timeout)
      : context_(g_main_context_new()),
        cancellable_(g_cancellable_new()),
        attributes_(g_hash_table_new(g_str_hash, g_str_equal)),
        deadline_(std::chrono::steady_clock::now() + timeout) {
    g_hash_table_insert(attributes_, const_cast<char*>("purpose"), const_cast<char*>(kPurpose));
    // Made the thread default so that libsecret calls started on this thread deliver their
    // callbacks to this context, which only this session iterates.
    g_main_context_push_thread_default(context_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  ~Session() {
    g_main_context_pop_thread_default(context_);
    bool abandoned = false;
    // If any call is still pending, its callback may yet run with a pointer to its Call. The
    // calls, context, cancellable and table are therefore parked in a process-wide list and never
    // freed.
    for (const auto& call : calls_) abandoned = abandoned || !call->done;
    if (abandoned) {
      std::lock_guard lock(AbandonedLock());
      Abandoned().push_back(
          std::make_unique<Leftovers>(std::move(calls_), context_, cancellable_, attributes_));
      return;
    }
    g_hash_table_unref(attributes_);
    g_object_unref(cancellable_);
    g_main_context_unref(context_);
  }

  GHashTable* Attributes() const { return attributes_; }

  // Starts a call with (cancellable, callback, data) and waits for it until the deadline.
  // Returns its result (owned by the session), or null when time ran out.
  template <class Start>
  GAsyncResult* Await(Start start) {
    // After one timeout, every later call in the session fails at once.
    if (timedOut_) return nullptr;
    calls_.push_back(std::make_unique<Call>());
    Call& call = *calls_.back();
    start(cancellable_, OnFinished, &call);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    // At least 1 ms, so a deadline that has already passed still gives the context one short
    // chance.
    IterateFor(call, static_cast<guint>(std::max<int64_t>(left.count(), 1)));
    if (!call.done) {
      timedOut_ = true;
      gGivenUp = true;
      Log("the Secret Service did not answer in time; using the key file");
      g_cancellable_cancel(cancellable_);
      // Even if the call finishes in this grace period, its result is discarded and null is
      // returned.
      IterateFor(call, 200);  // a call that honours the cancel comes back at once
      return nullptr;
    }
    return call.result;
  }

 private:
  struct Leftovers {
    Leftovers(std::vector<std::unique_ptr<Call>> pending, GMainContext* owner, GCancellable* stop,
              GHashTable* lookup)
        : calls(std::move(pending)), context(owner), cancellable(stop), attributes(lookup) {}
    std::vector<std::unique_ptr<Call>> calls;
    GMainContext* context;
    GCancellable* cancellable;
    GHashTable* attributes;
  };
  static std::mutex& AbandonedLock() {
    static std::mutex lock;
    return lock;
  }
  static std::vector<std::unique_ptr<Leftovers>>& Abandoned() {
    static std::vector<std::unique_ptr<Leftovers>> leftovers;
    return leftovers;
  }

  void IterateFor(Call& call, guint milliseconds) {
    bool expired = false;
    GSource* timer = g_timeout_source_new(milliseconds);
    g_source_set_callback(timer, OnTimer, &expired, nullptr);
    g_source_attach(timer, context_);
    while (!call.done && !expired) g_main_context_iteration(context_, TRUE);
    // The timer is destroyed before returning because its callback points at the local flag.
    g_source_destroy(timer);
    g_source_unref(timer);
  }

  GMainContext* context_;
  GCancellable* cancellable_;
  GHashTable* attributes_;
  std::chrono::steady_clock::time_point deadline_;
  std::vector<std::unique_ptr<Call>> calls_;
  bool timedOut_ = false;
};

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ServiceRef = std::unique_ptr<SecretService, ObjectUnref>;
using CollectionRef = std::unique_ptr<SecretCollection, ObjectUnref>;

// Logs and frees an error; true when there was one.
bool Failed(GError* error, const char* what) {
  if (error == nullptr) return false;
  Log(what, error->message);
  g_error_free(error);
  return true;
}

ServiceRef Connect(Session& session) {
  GAsyncResult* result =
      session.Await([](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        // SECRET_SERVICE_NONE means no session is opened and no collections are loaded when
        // connecting.
        secret_service_get(SECRET_SERVICE_NONE, cancellable, callback, data);
      });
  if (result == nullptr) return nullptr;
  GError* error = nullptr;
  ServiceRef service(secret_service_get_finish(result, &error));
  if (Failed(error, "the Secret Service is not available:")) return nullptr;
  return service;
}

}  // namespace

// True once any call in this process has timed out.
bool CLVSecretService::GivenUp() {
  return gGivenUp;
}

CLVSecretLookup CLVSecretService::LookupKey(CLV_MemoryBlock& key, std::chrono::milliseconds timeout) {
  // kNoService also covers an earlier timeout and a missing session bus.
  if (gGivenUp || !SessionBusConfigured()) return CLVSecretLookup::kNoService;
  Session session(timeout);
  ServiceRef service = Connect(session);
  if (!service) return CLVSecretLookup::kNoService;
  // Without the unlock flag a locked keyring is never asked to open: that would prompt.
  GAsyncResult* result =
      session.Await([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_service_search(service.get(), KeySchema(), session.Attributes(), SECRET_SEARCH_LOAD_SECRETS,
                              cancellable, callback, data);
      });
  // Null means the search timed out; Await has already logged it and set the flag.
  if (result == nullptr) return CLVSecretLookup::kNoService;
  GError* error = nullptr;
  GList* items = secret_service_search_finish(service.get(), result, &error);
  if (Failed(error, "the Secret Service could not be searched:")) return CLVSecretLookup::kNoService;

  CLVSecretLookup found = CLVSecretLookup::kNotFound;
  // The loop stops at the first good key. A locked item only records kLocked and the search goes
  // on, so a later unlocked item can still give kFound.
  for (GList* node = items; node != nullptr && found != CLVSecretLookup::kFound; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    if (secret_item_get_locked(item)) {
      found = CLVSecretLookup::kLocked;
      continue;
    }
    SecretValue* value = secret_item_get_secret(item);
    if (value == nullptr) continue;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // Only exactly 32 bytes are taken. For example, a 31-byte secret is logged as damaged and
    // skipped, leaving the result as it was.
    if (length == kKeyLength) {
      key = CLV_MemoryBlock(bytes, kKeyLength);
      found = CLVSecretLookup::kFound;
    } else {
      Log("the key in the Secret Service is damaged");
    }
    secret_value_unref(value);
  }
  // Frees the list and drops the reference on each item.
  g_list_free_full(items, g_object_unref);
  if (found == CLVSecretLookup::kLocked) Log("the keyring holding the key is locked; using the key file");
  return found;
}

bool CLVSecretService::StoreKey(const CLV_MemoryBlock& key, std::chrono::milliseconds timeout) {
  // A key of any length other than 32 bytes is refused before any D-Bus traffic.
  if (gGivenUp || !SessionBusConfigured() || key.Length() != kKeyLength) return false;
  Session session(timeout);
  ServiceRef service = Connect(session);
  if (!service) return false;
  // Storing into a locked or missing collection would ask the user for its password.
  GAsyncResult* result =
      session.Await([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
        secret_collection_for_alias(service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                    cancellable, callback, data);
      });
  if (result == nullptr) return false;
  GError* error = nullptr;
  CollectionRef collection(secret_collection_for_alias_finish(result, &error));
  if (Failed(error, "the default keyring cannot be reached:")) return false;
  // A null collection means no collection carries the default alias.
  if (!collection || secret_collection_get_locked(collection.get())) {
    Log("no unlocked default keyring; using the key file");
    return false;
  }
  SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(key.Bytes()),
                                        static_cast<gssize>(key.Length()), kContentType);
  result = session.Await([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
    secret_service_store(service.get(), KeySchema(), session.Attributes(), SECRET_COLLECTION_DEFAULT, kLabel,
                         value, cancellable, callback, data);
  });
  secret_value_unref(value);
  if (result == nullptr) return false;
  // error is still null here, since a failure above returned early. A FALSE result without an
  // error also counts as not stored.
  const gboolean stored = secret_service_store_finish(service.get(), result, &error);
  if (Failed(error, "the key cannot be stored in the Secret Service:")) return false;
  return stored != FALSE;
}
