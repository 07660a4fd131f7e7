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
// status line. An uploaded wallet must begin with the wallet file's tag and is written
// atomically; a wrong pairing number three times in a row from one address refuses that address
// for a minute.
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
  // This installation's identifier, sent as "Pid".
  std::string ownIdentity;
  // This computer's network name, sent as "From"; empty while discovery has none yet.
  std::function<std::string()> ownName;
  // Publishes (true, port) or withdraws (false) the service on the local network; may be empty.
  std::function<void(bool on, int port)> announce;
  // The stored sync sources: who is paired. Null: the process-wide ones.
  CLV_SyncAllSourcesInfo* sources = nullptr;
  // The pairing throttle's clock.
  std::function<LVPairingThrottle::Clock::time_point()> clock = LVPairingThrottle::Clock::now;
  // How often and how far apart the start waits for the network name.
  int nameTries = 100;
  std::chrono::milliseconds namePause{200};
  // The largest wallet a device may upload.
  size_t maxUploadBytes = 64u << 20;
};

class LVServer {
 public:
  static constexpr std::chrono::milliseconds kStopWait{10000};
  static constexpr int kWorkerThreads = 2;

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
  std::mutex sourcesMutex_;  // the stored sources, read and changed by both workers
  std::atomic<bool> stopping_ = false;
};
