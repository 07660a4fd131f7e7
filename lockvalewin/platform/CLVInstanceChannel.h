#pragma once
// One running instance per user, and the messages other processes send it.
//
// The instance lock is a lock file in the per-user runtime folder named after the instance
// mutex; the first process of a user holds it for its lifetime (a lock left by a crashed process
// is taken over). The running instance listens on a local socket beside it whose name is the
// registered-message name and the user id; only the user can connect.
//
// Wire format (all integers 32-bit big-endian). A request is one of
//   1 = send      : message, wParam, lParam            -> the reply (one integer)
//   2 = post      : message, wParam, lParam            -> no reply
//   3 = copy data : dwData, byte count n, n bytes      -> the reply (one integer)
// The message M (LVRegisteredMessage) with wParam 0 and lParam 0 is the probe: a running
// instance answers every M with M. M with (34, 35) asks for a bring-up, (34, 36) a bring-up after
// a Dropbox authorization; copy data with dwData = M carries a UTF-16LE path with its terminating
// zero; message 16 (close) asks the instance to shut down.

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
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

// The running instance's end.
class CLVInstanceServer : public QObject {
  Q_OBJECT

 public:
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

 private:
  void OnNewConnection();
  void OnReadable(QLocalSocket* socket);

  QLocalServer* server_ = nullptr;
  MessageHandler onMessage_;
  CopyDataHandler onCopyData_;
};

// The other processes' end. Each call connects, sends one request and disconnects.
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
