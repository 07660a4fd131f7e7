#pragma once
// One running instance per user, and the messages other processes send it.
//
// The instance lock is a lock file in the per-user runtime folder named after the instance
// mutex; the first process of a user holds it for its lifetime (a lock left by a crashed process
// is taken over). The running instance listens on a local socket beside it whose name is the
// registered-message name and the user id. The folder is the user's alone (see
// CLVFolders::RuntimeFolder), and both ends check who is at the other end of a connection: the
// server serves only processes of its own user, and a client talks only to a server of its own
// user, so no other user can receive the paths handed over or silence the program.
//
// Wire format (all integers 32-bit big-endian). A request is one of
//   1 = send      : message, wParam, lParam            -> the reply (one integer)
//   2 = post      : message, wParam, lParam            -> no reply
//   3 = copy data : dwData, byte count n, n bytes      -> the reply (one integer)
// The message M (LVRegisteredMessage) with wParam 0 and lParam 0 is the probe: a running
// instance answers every M with M. M with (34, 35) asks for a bring-up, (34, 36) a bring-up after
// a Dropbox authorization, (37, 0) asks the open auto-type window to type into the window in front;
// copy data with dwData = M carries a UTF-16LE path with its terminating
// zero; message 16 (close) asks the instance to shut down.

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

constexpr char16_t kLVRegisteredMessageName[] = u"IAMLV-{2988979A-D076-4af6-9C4B-AE6A767490AC}";
constexpr char kLVInstanceMutexName[] = "Mebievwi-0AO7K420-K480-721b-5Q59-04339O276IP2";
constexpr uint32_t kLVMessageClose = 0x0010;
constexpr uint32_t kLVHandOffBringUp = 34;
constexpr uint32_t kLVBringUpPlain = 35;
constexpr uint32_t kLVBringUpDropbox = 36;
constexpr uint32_t kLVHandOffAutoType = 37;
// The longest copy-data payload accepted (a path of 32 K UTF-16 units).
constexpr uint32_t kLVMaxCopyData = 65536;

// The value of the registered message: fixed for the name, in the range 0xC000 ... 0xFFFF where
// registered messages live, the same in every process.
uint32_t LVRegisteredMessage();

class CLVInstanceLock {
 public:
  enum Result { kAcquired, kAlreadyRunning, kAccessDenied, kFailed };

  CLVInstanceLock();
  ~CLVInstanceLock();
  // Takes the lock without waiting; it is held until the object goes.
  Result Acquire();
  bool IsHeld() const;
  static QString LockPath();

 private:
  std::unique_ptr<QLockFile> lock_;
};

// The running instance's end. A connection may stay open only for a short time, whether it
// sends anything or not, and only a few may be open at once, so nobody can tie the instance up.
class CLVInstanceServer : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kConnectionTimeout{2000};
  static constexpr int kMaxConnections = 8;

  // Handlers run from the event loop after the request was answered (M gets M, copy data 1,
  // anything else 0), so a handler may open windows and wait for the user.
  using MessageHandler = std::function<void(uint32_t message, uint32_t wParam, uint32_t lParam)>;
  using CopyDataHandler = std::function<void(uint32_t dwData, const QByteArray& bytes)>;

  explicit CLVInstanceServer(QObject* parent = nullptr);
  ~CLVInstanceServer() override;

  // Starts listening, replacing a socket file left by a crashed instance.
  bool Listen(QString* error);
  void Close();
  static QString SocketPath();

  void SetMessageHandler(MessageHandler handler) { onMessage_ = std::move(handler); }
  void SetCopyDataHandler(CopyDataHandler handler) { onCopyData_ = std::move(handler); }
  // How long a connection may stay open, and how many may be open at once.
  void SetConnectionTimeout(std::chrono::milliseconds timeout) { connectionTimeout_ = timeout; }
  void SetMaxConnections(int count) { maxConnections_ = count; }
  int OpenConnections() const { return openConnections_; }

 private:
  void OnNewConnection();
  void OnReadable(QLocalSocket* socket);

  QLocalServer* server_ = nullptr;
  std::chrono::milliseconds connectionTimeout_ = kConnectionTimeout;
  int maxConnections_ = kMaxConnections;
  int openConnections_ = 0;
  MessageHandler onMessage_;
  CopyDataHandler onCopyData_;
};

// The user id of the process at the other end of a connected local socket; nothing when it
// cannot be told.
std::optional<uint32_t> LVPeerUserId(qintptr socketDescriptor);

// The other processes' end. Each call connects, sends one request and disconnects; a server of
// another user gets nothing.
class CLVInstanceClient {
 public:
  // SendMessageTimeout: the reply, or nothing when no instance answered within the time.
  static std::optional<uint32_t> SendMessage(uint32_t message, uint32_t wParam, uint32_t lParam,
                                             int timeoutMs = 200);
  // PostMessage: true once the request was delivered to an instance.
  static bool PostMessage(uint32_t message, uint32_t wParam, uint32_t lParam, int timeoutMs = 200);
  static std::optional<uint32_t> SendCopyData(uint32_t dwData, const QByteArray& bytes, int timeoutMs = 2000);
  // A path as copy data: UTF-16LE with its terminating zero.
  static QByteArray PathAsCopyData(const QString& path);
  static QString PathFromCopyData(const QByteArray& bytes);
};
