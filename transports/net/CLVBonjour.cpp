/*
 * Loads a DNS-SD library at run time and uses it to publish this computer's sync service, to
 * browse for machines publishing the same service type, and to turn their service names into host,
 * port and IPv4 address. Every library call goes through the function pointers in Api, which the
 * constructor fills, and available_ gates registration, browsing and lookups. Browsing runs on one
 * owned thread, counted by StartBrowsing/StopBrowsing: each pass gathers browse replies into
 * records_, then ResolveFound resolves what is still unresolved. The static reply callbacks write
 * into records_ under mutex_, and ProcessUntilReply drives them synchronously. ResolveHostAddress
 * and OwnName read these records, and ResolveHostAddress starts a temporary browse when none is
 * running.
 */
#include "CLVBonjour.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <dns_sd.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "runtime/CLV_System.h"

namespace {

// Poll timeout within one browse pass: once a result has been processed, this long with nothing
// new ends the pass.
constexpr std::chrono::milliseconds kBrowseWait{1200};  // 1 s plus 200000 µs
// Pause between passes, cut short when browsing is stopped.
constexpr std::chrono::milliseconds kBrowsePassPause{1000};
// Upper bound on each wait in ProcessUntilReply.
constexpr std::chrono::milliseconds kReplyWait{5000};
// ResolveHostAddress waits up to 50 × 100 ms = 5 s for the first browse result after starting
// browsing itself.
constexpr int kFirstRecordTries = 50;
constexpr std::chrono::milliseconds kFirstRecordPause{100};
// How often a wait for a reply looks whether it is still wanted.
constexpr std::chrono::milliseconds kStopCheck{100};

// Formats into a 1024-byte buffer, so snprintf truncates longer lines; the log writer adds the
// newline.
void Log(const char* format, auto... values) {
  char line[1024];
  std::snprintf(line, sizeof line, format, values...);
  CLV_System::LogWriteNarrow(line, "\n");
}

// Host names compare without letter case and without the final dot.
bool SameHost(std::string a, std::string b) {
  // Example: "Host.local." and "host.local" both become ten characters long, and the
  // case-insensitive compare then finds them the same.
  if (!a.empty() && a.back() == '.') a.pop_back();
  if (!b.empty() && b.back() == '.') b.pop_back();
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Turns a null C string from the library into an empty string, so logs and records never hold
// null.
std::string Text(const char* text) {
  return text != nullptr ? text : "";
}

}  // namespace

// Each pointer is typed with decltype of the dns_sd.h declaration, so every call is checked
// against the header while the library itself is found with dlsym; all stay null when loading
// fails.
struct CLVBonjour::Api {
  decltype(&DNSServiceBrowse) browse = nullptr;
  decltype(&DNSServiceProcessResult) processResult = nullptr;
  decltype(&DNSServiceRefDeallocate) refDeallocate = nullptr;
  decltype(&DNSServiceRegister) registerService = nullptr;
  decltype(&DNSServiceResolve) resolve = nullptr;
  decltype(&DNSServiceConstructFullName) constructFullName = nullptr;
  decltype(&DNSServiceQueryRecord) queryRecord = nullptr;
  decltype(&DNSServiceRefSockFD) refSockFD = nullptr;
};

// The context of a resolve or address query: which record the reply belongs to.
struct CLVBonjour::Ref {
  // Lets the static callbacks reach the object's mutex_ and records_.
  CLVBonjour* self;
  // The name whose records a reply updates; every record with this name receives the result.
  std::string serviceName;
  // Set by each reply callback, even on error; ProcessUntilReply stops waiting once it turns true.
  bool replied = false;
};

// Example: ownIdentity "ABC" gives the service name "Lockvale4 Sync (ABC)".
CLVBonjour::CLVBonjour(Options options) : options_(std::move(options)), api_(std::make_unique<Api>()) {
  serviceName_ = kServiceNameStart + options_.ownIdentity + kServiceNameEnd;
  // The default pause sleeps on the calling thread between registration attempts.
  if (!options_.pause)
    options_.pause = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
  // The library's warning about being a compatibility layer is of no use to a user.
  ::setenv("AVAHI_COMPAT_NOWARN", "1", 0);
  // RTLD_NOW resolves the library's symbols at load time; entry points are taken only through
  // dlsym below. On failure available_ stays false.
  library_ = ::dlopen(options_.libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr) {
    Log("DNS-SD library %s not loaded: discovery is off", options_.libraryName.c_str());
    return;
  }
  auto find = [this](auto& pointer, const char* name) {
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(::dlsym(library_, name));
    if (pointer == nullptr) Log("DNS-SD entry point %s missing", name);
    return pointer != nullptr;
  };
  // Written as find(...) && all so that every lookup runs and every missing name is logged; all &&
  // find(...) would stop at the first miss.
  bool all = find(api_->browse, "DNSServiceBrowse");
  all = find(api_->processResult, "DNSServiceProcessResult") && all;
  all = find(api_->refDeallocate, "DNSServiceRefDeallocate") && all;
  all = find(api_->registerService, "DNSServiceRegister") && all;
  all = find(api_->resolve, "DNSServiceResolve") && all;
  all = find(api_->constructFullName, "DNSServiceConstructFullName") && all;
  all = find(api_->queryRecord, "DNSServiceQueryRecord") && all;
  all = find(api_->refSockFD, "DNSServiceRefSockFD") && all;
  // True only when each of the eight pointers was found.
  available_ = all;
}

CLVBonjour::~CLVBonjour() {
  {
    // Clearing the count stops browsing however many StartBrowsing calls were left unmatched; the
    // thread is joined before the registration is withdrawn.
    std::lock_guard lock(mutex_);
    browseUsers_ = 0;
    browseRun_ = false;
  }
  changed_.notify_all();
  if (browseThread_.joinable()) browseThread_.join();
  Register(false, 0);
  // The library stays loaded: its client threads may outlive a reference by a moment.
}

// Polls the reference's socket in slices of at most kStopCheck, so keepGoing is asked at least
// every 100 ms, about 50 times within the 5000 ms deadline. False on timeout, stop, a bad socket,
// a poll error or a processing error; true once the callback sets replied.
bool CLVBonjour::ProcessUntilReply(void* ref, const bool& replied, const std::function<bool()>& keepGoing) {
  // Avahi's library may need several rounds (its own events) before the reply's callback runs.
  auto* service = static_cast<DNSServiceRef>(ref);
  const auto deadline = std::chrono::steady_clock::now() + kReplyWait;
  while (!replied) {
    if (keepGoing && !keepGoing()) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{api_->refSockFD(service), POLLIN, 0};
    if (waiting.fd < 0) return false;
    // The slice is the shorter of the time left and kStopCheck: with 30 ms left, poll waits only
    // 30 ms.
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::min(left, kStopCheck).count()));
    if (ready < 0) return false;
    if (ready == 0) continue;
    if (api_->processResult(service) != kDNSServiceErr_NoError) return false;
  }
  return true;
}

bool CLVBonjour::IsOwnName(const std::string& name) const {
  // Once registered, the daemon's name is the one: a renamed registration ("... #2") is this
  // computer's, and the service whose name it had to give way to is another's.
  return name == (registeredName_.empty() ? serviceName_ : registeredName_);
}

void CLVBonjour::MarkOwnRecords() {
  // Needs mutex_ held; recomputes own for every record after registeredName_ has changed.
  for (MachineRecord& record : records_) record.own = IsOwnName(record.serviceName);
}

bool CLVBonjour::Register(bool on, uint16_t port) {
  std::lock_guard lock(registerMutex_);
  // Nothing to do when the state already matches: Register(true, p) while registered keeps the
  // existing registration and its port.
  if (on == (registration_ != nullptr)) return true;
  if (!available_) return false;
  if (!on) {
    // The context is released only after the reference is deallocated, since the library holds a
    // pointer to it until then.
    api_->refDeallocate(static_cast<DNSServiceRef>(registration_));
    registration_ = nullptr;
    registrationContext_.reset();
    // Taken after registerMutex_, in the lock order the header sets.
    std::lock_guard records(mutex_);
    registeredName_.clear();
    MarkOwnRecords();
    return true;
  }
  // Only kUnknownError is retried: at most 8 attempts with 7 pauses of 750 ms between them. Any
  // other error is logged and reported at once.
  for (int attempt = 1; attempt <= kRegisterAttempts; ++attempt) {
    DNSServiceRef ref = nullptr;
    // The reply's context lives as long as the registration: the library keeps it.
    auto context = std::make_unique<Ref>(Ref{this, serviceName_});
    const DNSServiceErrorType error = api_->registerService(
        &ref, 0, kDNSServiceInterfaceIndexAny, serviceName_.c_str(), kServiceType, nullptr, nullptr,
        htons(port), 0, nullptr, reinterpret_cast<DNSServiceRegisterReply>(&RegisterReply), context.get());
    if (error == kDNSServiceErr_NoError) {
      // Waits for the reply so registeredName_ holds the daemon's name, possibly renamed, before
      // returning; the registration is kept even when no reply came within kReplyWait.
      ProcessUntilReply(ref, context->replied);
      registration_ = ref;
      registrationContext_ = std::move(context);
      return true;
    }
    if (error != kUnknownError) {
      Log("DNSServiceRegister failed: %d", static_cast<int>(error));
      if (options_.reportError) options_.reportError(error);
      return false;
    }
    if (attempt < kRegisterAttempts) options_.pause(kRegisterPause);
  }
  Log("DNSServiceRegister failed: %d", static_cast<int>(kUnknownError));
  return false;
}

bool CLVBonjour::Registered() {
  std::lock_guard lock(registerMutex_);
  return registration_ != nullptr;
}

void CLVBonjour::RegisterReply(void*, uint32_t flags, int32_t error, const char* name, const char* regtype,
                               const char* domain, void* context) {
  // Runs inside processResult on Register's thread while registerMutex_ is held, and takes only
  // mutex_, keeping the lock order.
  auto* ref = static_cast<Ref*>(context);
  ref->replied = true;
  // registeredName_ changes only on success; records are marked again so that a renamed service
  // counts as own.
  if (error == kDNSServiceErr_NoError && name != nullptr) {
    std::lock_guard lock(ref->self->mutex_);
    ref->self->registeredName_ = name;
    ref->self->MarkOwnRecords();
  }
  Log("Register Reply - f=%d, err=%d, name=%s, type=%s, domain=%s", static_cast<int>(flags),
      static_cast<int>(error), Text(name).c_str(), Text(regtype).c_str(), Text(domain).c_str());
}

void CLVBonjour::StartBrowsing() {
  if (!available_) return;
  std::unique_lock lock(mutex_);
  // Only the first user starts the thread; later calls just count.
  if (browseUsers_++ > 0) return;
  // A thread that ended after a stop that timed out is joined before the next one starts.
  if (browseThread_.joinable()) {
    // The lock is released for the join because the ending thread still needs mutex_ to finish.
    lock.unlock();
    browseThread_.join();
    lock.lock();
  }
  browseRun_ = true;
  browseEnded_ = false;
  // Makes the first browse reply of this session clear the records left from an earlier one; later
  // passes keep the records.
  restart_ = true;
  browseThread_ = std::thread([this] { BrowseThread(); });
}

void CLVBonjour::StopBrowsing() {
  std::unique_lock lock(mutex_);
  // A stop with the count already at 0 does nothing; only the call that brings the count to 0
  // stops the thread.
  if (browseUsers_ == 0 || --browseUsers_ > 0) return;
  browseRun_ = false;
  changed_.notify_all();
  // Waits up to 4000 ms for browseEnded_; a thread blocked in a reply wait can take longer.
  if (!changed_.wait_for(lock, kBrowseStopWait, [this] { return browseEnded_; })) {
    CLV_System::LogWriteNarrow("Timed out waiting for browse thread to end!\n");
  }
  lock.unlock();
  // Threads have owners: the thread is joined, however long its last reply takes.
  if (browseThread_.joinable()) browseThread_.join();
}

void CLVBonjour::BrowseThread() {
  std::unique_lock lock(mutex_);
  // browseRun_ is read under mutex_, and the lock is dropped while a pass runs so that replies and
  // readers can take it.
  while (browseRun_) {
    lock.unlock();
    try {
      BrowsePass();
      ResolveFound();
    } catch (const std::exception& error) {
      Log("Browse pass failed: %s", error.what());
    }
    lock.lock();
    // Waits kBrowsePassPause between passes and wakes at once on a stop.
    changed_.wait_for(lock, kBrowsePassPause, [this] { return !browseRun_; });
  }
  // Set under the lock so that StopBrowsing's wait predicate sees it.
  browseEnded_ = true;
  changed_.notify_all();
}

// Opens one browse reference per pass; results arrive as BrowseReply calls made inside
// processResult.
void CLVBonjour::BrowsePass() {
  DNSServiceRef ref = nullptr;
  if (api_->browse(&ref, 0, kDNSServiceInterfaceIndexAny, kServiceType, nullptr,
                   reinterpret_cast<DNSServiceBrowseReply>(&BrowseReply), this) != kDNSServiceErr_NoError) {
    // A failed browse call ends the pass; BrowseThread tries again after the pause.
    return;
  }
  int processed = 0;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (!browseRun_) break;
    }
    pollfd waiting{api_->refSockFD(ref), POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(kBrowseWait.count()));
    if (ready < 0) break;
    if (ready == 0) {
      // A quiet kBrowseWait after at least one result ends the pass. While nothing has arrived,
      // the pass keeps waiting and checks browseRun_ every 1200 ms, so resolving starts only after
      // some answer.
      if (processed > 0) break;
      continue;
    }
    if (api_->processResult(ref) != kDNSServiceErr_NoError) break;
    ++processed;
  }
  // Ends this browse; the next pass opens a new one, and known services are announced again.
  api_->refDeallocate(ref);
}

void CLVBonjour::BrowseReply(void*, uint32_t flags, uint32_t interfaceIndex, int32_t error,
                             const char* serviceName, const char*, const char* replyDomain, void* context) {
  auto* self = static_cast<CLVBonjour*>(context);
  Log("Browse Reply - f=%d, ii=%d, err=%d, serviceName=%s, replyDomain=%s", static_cast<int>(flags),
      static_cast<int>(interfaceIndex), static_cast<int>(error), Text(serviceName).c_str(),
      Text(replyDomain).c_str());
  // Errors are only logged; records and counter stay unchanged.
  if (error != kDNSServiceErr_NoError) return;
  std::lock_guard lock(self->mutex_);
  // Counts every successful reply, removals as well as additions.
  ++self->browseReplies_;
  // exchange resets the flag, so the records are cleared at most once per StartBrowsing.
  if (std::exchange(self->restart_, false)) self->records_.clear();
  const std::string name = Text(serviceName);
  const std::string domain = Text(replyDomain);
  // Records are keyed by service name; there is at most one per name, because a new record is
  // pushed only when none is found.
  const auto known = std::ranges::find(self->records_, name, &MachineRecord::serviceName);
  if ((flags & kDNSServiceFlagsAdd) == 0) {
    // Gone from the interface it was found on; another interface's announcement brings it back.
    if (known != self->records_.end() && known->interfaceIndex == interfaceIndex) self->records_.erase(known);
  } else if (known == self->records_.end() || known->replyDomain != domain ||
             (known->interfaceIndex != interfaceIndex && known->hostTarget.empty())) {
    // A fresh record replaces the known one when the domain changed, or when it is announced on
    // another interface before being resolved. Example: found on interface 2 and unresolved, then
    // announced on 3, the record now uses interface 3 and failedResolves starts again at 0.
    MachineRecord record;
    record.serviceName = name;
    record.interfaceIndex = interfaceIndex;
    record.replyDomain = domain;
    record.own = self->IsOwnName(name);
    if (known == self->records_.end()) {
      self->records_.push_back(std::move(record));
    } else {
      *known = std::move(record);
    }
  }
  // Otherwise the service is announced again, as every pass and every further interface does:
  // what was resolved for it stays, so that a machine shown by name can be used by that name.
  self->changed_.notify_all();
}

// Returns a copy, so callers iterate without holding mutex_ while replies change records_.
std::vector<CLVBonjour::MachineRecord> CLVBonjour::Machines() {
  std::lock_guard lock(mutex_);
  return records_;
}

uint64_t CLVBonjour::BrowseReplies() {
  std::lock_guard lock(mutex_);
  return browseReplies_;
}

// Runs inside processResult on ResolveRecord's thread; the stack context stays valid because
// ResolveRecord deallocates the reference before it returns.
void CLVBonjour::ResolveReply(void*, uint32_t flags, uint32_t interfaceIndex, int32_t error,
                              const char* fullName, const char* hostTarget, uint16_t port, uint16_t,
                              const unsigned char*, void* context) {
  auto* ref = static_cast<Ref*>(context);
  ref->replied = true;
  Log("Resolve Reply - f=%d, ii=%d, err=%d, fullname=%s, hosttarget=%s, port=%d", static_cast<int>(flags),
      static_cast<int>(interfaceIndex), static_cast<int>(error), Text(fullName).c_str(),
      Text(hostTarget).c_str(), static_cast<int>(ntohs(port)));
  if (error != kDNSServiceErr_NoError) return;
  std::lock_guard lock(ref->self->mutex_);
  for (MachineRecord& record : ref->self->records_) {
    if (record.serviceName != ref->serviceName) continue;
    record.hostTarget = Text(hostTarget);
    // The library gives the port in network byte order; records hold host order.
    record.port = ntohs(port);
  }
}

void CLVBonjour::QueryReply(void*, uint32_t flags, uint32_t interfaceIndex, int32_t error,
                            const char* fullName, uint16_t rrtype, uint16_t, uint16_t rdlength,
                            const void* rdata, uint32_t, void* context) {
  auto* ref = static_cast<Ref*>(context);
  ref->replied = true;
  // ip stays 0 for errors, for non-A records and for lengths other than 4, and 0 then means
  // nothing is stored.
  uint32_t ip = 0;
  if (error == kDNSServiceErr_NoError && rrtype == kDNSServiceType_A && rdlength == 4)
    std::memcpy(&ip, rdata, 4);
  Log("QueryRecord Reply - f=%d, ii=%d, err=%d, fullname=%s, ip=%d", static_cast<int>(flags),
      static_cast<int>(interfaceIndex), static_cast<int>(error), Text(fullName).c_str(),
      static_cast<int>(ip));
  if (ip == 0) return;
  std::lock_guard lock(ref->self->mutex_);
  for (MachineRecord& record : ref->self->records_) {
    if (record.serviceName != ref->serviceName) continue;
    // The four bytes are copied as received, so address holds the first octet first.
    std::memcpy(record.address.data(), &ip, 4);
    record.hasAddress = true;
  }
}

// record is a copy; reread refreshes it from records_ after each lookup because the callbacks
// write there. If the record has left records_ meanwhile, the copy keeps its values.
bool CLVBonjour::ResolveRecord(MachineRecord record, const std::function<bool()>& keepGoing) {
  Ref context{this, record.serviceName};
  const auto reread = [&] {
    std::lock_guard lock(mutex_);
    for (const MachineRecord& known : records_) {
      if (known.serviceName == record.serviceName) record = known;
    }
  };
  // Step one, taken only when no host is known: the resolve supplies host target and port.
  if (record.hostTarget.empty()) {
    DNSServiceRef ref = nullptr;
    if (api_->resolve(&ref, 0, record.interfaceIndex, record.serviceName.c_str(), kServiceType,
                      record.replyDomain.c_str(), reinterpret_cast<DNSServiceResolveReply>(&ResolveReply),
                      &context) == kDNSServiceErr_NoError) {
      ProcessUntilReply(ref, context.replied, keepGoing);
      api_->refDeallocate(ref);
    }
    reread();
  }
  // Stops when no host was found or an address is already known; Resolved still needs a port other
  // than 0.
  if (record.hostTarget.empty() || record.hasAddress) return record.Resolved();
  // The same context serves the address query, so its flag is reset first.
  context.replied = false;
  DNSServiceRef ref = nullptr;
  // Asks for the A record of the host on the interface where the service was found.
  if (api_->queryRecord(&ref, 0, record.interfaceIndex, record.hostTarget.c_str(), kDNSServiceType_A,
                        kDNSServiceClass_IN, reinterpret_cast<DNSServiceQueryRecordReply>(&QueryReply),
                        &context) == kDNSServiceErr_NoError) {
    ProcessUntilReply(ref, context.replied, keepGoing);
    api_->refDeallocate(ref);
  }
  reread();
  return record.Resolved();
}

void CLVBonjour::ResolveFound() {
  // Used as keepGoing, so every reply wait gives up within 100 ms of browsing being stopped.
  const auto wanted = [this] {
    std::lock_guard lock(mutex_);
    return browseRun_;
  };
  for (const MachineRecord& record : Machines()) {
    if (!wanted()) return;
    // Skips usable records and those that failed 3 times; a failure count returns to 0 only when
    // BrowseReply replaces the record.
    if (record.Resolved() || record.failedResolves >= kBackgroundResolveTries) continue;
    // A resolve cut short by a stop is not counted as a failure.
    if (ResolveRecord(record, wanted) || !wanted()) continue;
    std::lock_guard lock(mutex_);
    for (MachineRecord& known : records_) {
      if (known.serviceName == record.serviceName) ++known.failedResolves;
    }
  }
}

bool CLVBonjour::ResolveHostAddress(const std::string& hostName, std::array<uint8_t, 4>& address,
                                    uint16_t& port) {
  if (!available_) return false;
  bool startedHere = false;
  {
    std::unique_lock lock(mutex_);
    // Starts a temporary browse only when there are no records and nobody browses; it is stopped
    // again before returning.
    startedHere = records_.empty() && browseUsers_ == 0;
  }
  if (startedHere) {
    StartBrowsing();
    std::unique_lock lock(mutex_);
    // The loop checks records_.empty() after each wait, so an early wakeup just uses up one try.
    for (int i = 0; i < kFirstRecordTries && records_.empty(); ++i)
      changed_.wait_for(lock, kFirstRecordPause);
  }
  bool found = false;
  for (const MachineRecord& record : Machines()) {
    // Tries records whose host is not known yet or matches hostName; others get no lookups.
    if (!record.hostTarget.empty() && !SameHost(record.hostTarget, hostName)) continue;
    ResolveRecord(record);
    for (const MachineRecord& resolved : Machines()) {
      // A record whose resolved host turns out to differ leaves found false, and the next record
      // is tried.
      if (resolved.serviceName != record.serviceName || !SameHost(resolved.hostTarget, hostName)) continue;
      port = resolved.port;
      address = resolved.address;
      // port and address are written for a matching host even without an address; only the return
      // value says whether they are usable.
      found = resolved.hasAddress;
    }
    if (found) break;
  }
  if (startedHere) StopBrowsing();
  return found;
}

std::string CLVBonjour::OwnName() {
  {
    std::lock_guard lock(mutex_);
    for (const MachineRecord& record : records_) {
      // The host target of this computer's own registration as browsing saw it; otherwise
      // CLVNoDiscovery's answer is used.
      if (record.own && !record.hostTarget.empty()) return record.hostTarget;
    }
  }
  return CLVNoDiscovery().OwnName();
}
