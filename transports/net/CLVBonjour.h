#pragma once
// DNS-SD (Bonjour) for synchronization: publishing this computer's sync server so that devices
// find it, browsing for devices and computers that publish the same service, turning a DNS-SD
// host name into an IPv4 address for the HTTP client, and this computer's network name.
//
// The DNS-SD implementation is Avahi's compatibility library, loaded at run time with its entry
// points looked up by name. Without the library or one of the entry points, every operation does
// nothing and synchronization works with typed-in addresses; without a running Avahi daemon the
// library answers -65537 (the generic "unknown" error), which is treated the same way.
//
// Threads: Register runs on its caller's thread; browsing runs on the browse thread this object
// owns (reference counted by StartBrowsing / StopBrowsing), which also resolves what it found
// after each pass, so that readers see host names without waiting; the list of machines is
// guarded by a mutex and copied out by readers.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CLVDiscoveryLookup.h"

class CLVBonjour : public CLVDiscoveryLookup {
 public:
  static constexpr char kLibraryName[] = "libdns_sd.so.1";
  static constexpr char kServiceType[] = "_lockvale._tcp";
  // This computer's service name is kServiceNameStart + its server identity + kServiceNameEnd.
  static constexpr char kServiceNameStart[] = "Lockvale4 Sync (";
  static constexpr char kServiceNameEnd[] = ")";
  static constexpr int kRegisterAttempts = 8;
  static constexpr std::chrono::milliseconds kRegisterPause{750};
  static constexpr std::chrono::milliseconds kBrowseStopWait{4000};
  static constexpr int32_t kUnknownError = -65537;
  // A record that the browse thread could not resolve this often is left to ResolveHostAddress:
  // a silent host must not hold up every later pass.
  static constexpr int kBackgroundResolveTries = 3;

  struct MachineRecord {
    std::string serviceName;
    uint32_t interfaceIndex = 0;
    std::string replyDomain;
    std::string hostTarget;  // from a resolve reply
    uint16_t port = 0;       // host byte order, from a resolve reply
    std::array<uint8_t, 4> address{};
    bool hasAddress = false;
    bool own = false;        // this computer's own registration
    int failedResolves = 0;  // background resolutions that found no host, port or address

    // Host target, a port other than 0 and an IPv4 address are known: the machine can be used.
    bool Resolved() const { return !hostTarget.empty() && port != 0 && hasAddress; }
  };

  struct Options {
    // This computer's server identity, LVServerIdentity(installation identifier): the service
    // name is "Lockvale4 Sync (IDENTITY)". Never the installation identifier itself: everybody on
    // the network reads the name, and the identifier is what this program proves itself with.
    std::string ownIdentity;
    std::string libraryName = kLibraryName;
    // Shows a registration error to the user (the code); may be empty.
    std::function<void(int32_t code)> reportError;
    // Waits between registration attempts; tests give one that does not sleep.
    std::function<void(std::chrono::milliseconds)> pause;
  };

  explicit CLVBonjour(Options options);
  ~CLVBonjour() override;
  CLVBonjour(const CLVBonjour&) = delete;
  CLVBonjour& operator=(const CLVBonjour&) = delete;

  // Whether the library and every entry point were found.
  bool Available() const { return available_; }
  const std::string& ServiceName() const { return serviceName_; }

  // Publishes (on) or withdraws this computer's sync service; true when the wanted state holds.
  bool Register(bool on, uint16_t port);
  bool Registered();
  void StartBrowsing();
  void StopBrowsing();
  std::vector<MachineRecord> Machines();
  // How many browse replies arrived so far: a reader that wants news compares two readings.
  uint64_t BrowseReplies();

  bool ResolveHostAddress(const std::string& hostName, std::array<uint8_t, 4>& address,
                          uint16_t& port) override;
  std::string OwnName() override;

 private:
  struct Api;
  struct Ref;

  void BrowseThread();
  void BrowsePass();
  // After a pass: resolves the records that are not resolved yet, while browsing is wanted.
  void ResolveFound();
  // Resolves the service of a record (host target and port) and then its address; each reply
  // processed once. Gives up early when keepGoing (if given) turns false. True when the record
  // is resolved afterwards.
  bool ResolveRecord(MachineRecord record, const std::function<bool()>& keepGoing = {});
  static void BrowseReply(void* ref, uint32_t flags, uint32_t interfaceIndex, int32_t error,
                          const char* serviceName, const char* regtype, const char* replyDomain,
                          void* context);
  static void RegisterReply(void* ref, uint32_t flags, int32_t error, const char* name, const char* regtype,
                            const char* domain, void* context);
  static void ResolveReply(void* ref, uint32_t flags, uint32_t interfaceIndex, int32_t error,
                           const char* fullName, const char* hostTarget, uint16_t port, uint16_t txtLength,
                           const unsigned char* txt, void* context);
  static void QueryReply(void* ref, uint32_t flags, uint32_t interfaceIndex, int32_t error,
                         const char* fullName, uint16_t rrtype, uint16_t rrclass, uint16_t rdlength,
                         const void* rdata, uint32_t ttl, void* context);
  // Processes results of the reference until its reply came (or kReplyWait passed, or keepGoing,
  // when given, turned false).
  bool ProcessUntilReply(void* ref, const bool& replied, const std::function<bool()>& keepGoing = {});
  // Whether a browsed service name is this computer's registration (mutex_ held).
  bool IsOwnName(const std::string& name) const;
  // Marks the records again after the registered name changed (mutex_ held).
  void MarkOwnRecords();

  Options options_;
  std::string serviceName_;
  void* library_ = nullptr;
  std::unique_ptr<Api> api_;
  bool available_ = false;

  // Lock order: registerMutex_ before mutex_ (a registration reply records its name under mutex_
  // while Register holds registerMutex_); never the other way round.
  std::mutex registerMutex_;
  void* registration_ = nullptr;
  std::unique_ptr<Ref> registrationContext_;

  std::mutex mutex_;  // the records, the registered name and the browse state
  std::condition_variable changed_;
  std::vector<MachineRecord> records_;
  // The name the daemon registered this computer's service under (it renames on a conflict);
  // empty while not registered.
  std::string registeredName_;
  uint64_t browseReplies_ = 0;
  std::thread browseThread_;
  int browseUsers_ = 0;
  bool browseRun_ = false;
  bool browseEnded_ = true;
  bool restart_ = false;
};
