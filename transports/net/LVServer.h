#pragma once
// The sync server: a small HTTP server on CivetWeb through which a device on the local network
// pairs with this computer by a four-digit number, lists the offered wallets, downloads and
// uploads them and tells this computer when it is done.
//
//   LVServer server(options, host);
//   server.EnableServer(true);   // at start-up and whenever "accept sync requests" changes
//   ...
//   server.EnableServer(false);  // also done by the destructor
//
// Every request is answered by the server's own handler; CivetWeb serves no file, lists no
// folder and runs no script. A paired device (its "Pid" header is a stored device's pairing
// identifier) reaches exactly the offered wallets that exist (see LVOfferedWallet.h); every
// refusal is a 404. Every answer carries the headers "Pid", "From" and "Version" right after its
// status line; its "Pid" is the server's own identity (LVServerIdentity.h), never the identifier
// this program sends as a client, so nothing the server publishes admits anybody anywhere.
//
// Only devices that paired with the number the user saw are admitted (their credential is kept
// with the device's source). Guessing the number is throttled per address and, for everyone, by
// pauses that grow (LVPairingThrottle.h); a pause is shown to the user.
//
// An upload replaces an offered wallet only when it is an intact wallet under that wallet's
// master password (LVUploadedWallet.h). Slow clients cannot hold the workers: a request's head
// must arrive within kRequestTimeout, a body must keep a minimum pace, and there are enough
// workers for a paired device to be served while strangers hold connections.
//
// Threads: EnableServer runs on the caller's thread (the user interface's); starting happens
// on the server's own thread, which waits for this computer's network name, starts CivetWeb
// and ends. CivetWeb's two workers call the handler and, through the host, the user interface.
// EnableServer(false) first tells the host calls in progress that the server stops (Abandon), so
// that a worker waiting for the user-interface thread lets go while that thread stops CivetWeb.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "LVPairingThrottle.h"
#include "LVServerHost.h"

struct mg_connection;
struct mg_context;
class CLV_SyncAllSourcesInfo;

struct LVServerOptions {
  static constexpr int kDefaultPort = 5756;

  // 0: any free port (tests read it back with Port()).
  int port = kDefaultPort;
  // Empty: every IPv4 interface (devices come from the local network); tests give "127.0.0.1".
  std::string bindAddress;
  // The server's own identity, sent as "Pid": LVServerIdentity of the installation identifier,
  // never the installation identifier itself.
  std::string serverIdentity;
  // This computer's network name, sent as "From"; empty while discovery has none yet.
  std::function<std::string()> ownName;
  // Publishes (true, port) or withdraws (false) the service on the local network; may be empty.
  std::function<void(bool on, int port)> announce;
  // The stored sync sources: who is paired. Null: the process-wide ones.
  CLV_SyncAllSourcesInfo* sources = nullptr;
  // The clock of the pairing throttle and of the notices of its pauses; never null.
  CLV_Clock* clock = &CLV_Clock::Real();
  // How often and how far apart the start waits for the network name.
  int nameTries = 100;
  std::chrono::milliseconds namePause{200};
  // The largest wallet a device may upload.
  size_t maxUploadBytes = 64u << 20;
  // How long a request body may arrive at any pace before it must keep the minimum one; tests
  // give a short one.
  std::chrono::milliseconds bodyGrace{10000};
};

class LVServer {
 public:
  static constexpr std::chrono::milliseconds kStopWait{10000};
  // Each connection holds a worker while its request is read and answered.
  static constexpr int kWorkerThreads = 32;
  // The whole head of a request must arrive within this time; a body or an answer waits at most
  // this long for the next bytes.
  static constexpr std::chrono::milliseconds kRequestTimeout{5000};
  // After the options' body grace, a body must have arrived at kMinimumBodyRate on average.
  static constexpr size_t kMinimumBodyRate = 16 * 1024;  // bytes a second
  // While pairing is paused, the user is told again at most this often.
  static constexpr std::chrono::seconds kPauseNoticeInterval{5};

  LVServer(LVServerOptions options, LVServerHost& host);
  ~LVServer();
  LVServer(const LVServer&) = delete;
  LVServer& operator=(const LVServer&) = delete;

  // Starts (on) or stops (off) the server; nothing happens when it is already in that state.
  void EnableServer(bool on);
  // Waits until a start has finished; true when the server listens.
  bool WaitUntilStarted();
  bool IsRunning();
  // The port it listens on; 0 when it does not.
  int Port();
  // The number last shown for pairing (0 before any).
  int ExpectedPairingNumber();
  // Whether a device holds the lock file.
  bool LockHeld();
  // Set while EnableServer(false) runs: a host call waiting for the user interface gives up.
  const std::atomic<bool>& Stopping() const { return stopping_; }

 private:
  struct Context;
  struct Request;

  void StartOnServerThread();
  void Stop();
  static int BeginRequest(mg_connection* connection);
  static int LibraryError(mg_connection* connection, int status, const char* message);
  static int LogMessage(const mg_connection* connection, const char* message);
  static void ConnectionClosing(const mg_connection* connection);
  void Handle(Request& request);
  void HandleStartSync(Request& request);
  void HandleLockFile(Request& request);
  void HandleListing(Request& request);
  void HandleEndSync(Request& request);
  void HandleWallet(Request& request);
  void ServeWallet(Request& request, const std::string& path);
  void ReceiveWallet(Request& request, const std::string& path);
  void DeleteWallet(Request& request, const std::string& path);
  bool IsPaired(const std::string& pid);
  // Reads a request body at the minimum pace, up to limit bytes; false when it did not arrive
  // whole (too slow, too large, cut short).
  bool ReadBody(Request& request, size_t limit, std::string& body);
  void TellPause(bool force);

  // Writes a status line with the extra headers after it, then the rest of the head.
  void WriteHead(Request& request, const std::string& statusLine, const std::string& rest);
  // A status answer in CivetWeb's error format: "Error %d: %s" and a line feed.
  void SendStatus(Request& request, int status, const char* reason);

  LVServerOptions options_;
  LVServerHost& host_;
  std::mutex mutex_;  // everything below
  std::condition_variable changed_;
  std::thread serverThread_;
  bool starting_ = false;
  bool stopRequested_ = false;
  mg_context* context_ = nullptr;
  int port_ = 0;
  std::string extraHeaders_;
  int expectedPairingNumber_ = 0;
  bool lockHeld_ = false;
  LVPairingThrottle throttle_;
  LVPairingThrottle::TimePoint lastPauseNotice_{};
  std::atomic<bool> stopping_ = false;
};
