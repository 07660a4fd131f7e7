/*
 * Implements the single-instance lock, the local-socket server the running instance listens on,
 * and the client calls other processes use to reach it. A client call builds a frame of big-endian
 * integers, and Exchange connects to SocketPath, checks the peer's user id, writes the frame and
 * may wait for a four-byte reply. The server accepts connections of its own user up to a limit,
 * parses whole frames, answers at once and queues the handler for the event loop.
 */
#include "platform/CLVInstanceChannel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include "platform/CLVFolders.h"

namespace {

// Frame kinds, the first integer of every request; any other value makes the server drop the
// connection.
constexpr uint32_t kKindSend = 1;
constexpr uint32_t kKindPost = 2;
constexpr uint32_t kKindCopyData = 3;

void AppendU32(QByteArray& bytes, uint32_t value) {
  const uint32_t be = qToBigEndian(value);
  bytes.append(reinterpret_cast<const char*>(&be), 4);
}

uint32_t U32At(const QByteArray& bytes, qsizetype offset) {
  return qFromBigEndian<uint32_t>(reinterpret_cast<const uchar*>(bytes.constData() + offset));
}

// Writes the request and, when a reply is expected, waits for it within the deadline.
std::optional<uint32_t> Exchange(const QByteArray& request, bool wantReply, int timeoutMs) {
  // One deadline covers connecting, writing and reading, so timeoutMs bounds the whole exchange
  // rather than each step.
  QDeadlineTimer deadline(timeoutMs);
  const QString path = CLVInstanceServer::SocketPath();
  if (path.isEmpty()) return std::nullopt;
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) return std::nullopt;
  // Whoever listens there must be this user: a wallet path is nobody else's business.
  if (LVPeerUserId(socket.socketDescriptor()) != std::optional<uint32_t>(geteuid())) {
    socket.abort();
    return std::nullopt;
  }
  socket.write(request);
  // Writes may go out in pieces; looping until nothing is pending makes sure the whole frame left
  // before disconnecting or waiting for the reply.
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return std::nullopt;
  }
  if (!wantReply) {
    socket.disconnectFromServer();
    // A post has no reply; 0 only marks that delivery succeeded, which PostMessage turns into
    // true.
    return 0;
  }
  // The reply may arrive in parts, so reading waits until all four bytes are buffered or the
  // deadline runs out.
  while (socket.bytesAvailable() < 4) {
    const qint64 left = deadline.remainingTime();
    if (left <= 0 || !socket.waitForReadyRead(static_cast<int>(left))) return std::nullopt;
  }
  const QByteArray reply = socket.read(4);
  socket.disconnectFromServer();
  return U32At(reply, 0);
}

QString UserSuffix() {
  return QStringLiteral("-%1").arg(getuid());
}

}  // namespace

std::optional<uint32_t> LVPeerUserId(qintptr socketDescriptor) {
  struct ucred credentials {};
  socklen_t size = sizeof credentials;
  // A negative descriptor, a failing getsockopt or a returned size other than the structure's all
  // count as unknown.
  if (socketDescriptor < 0 ||
      getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      size != sizeof credentials) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(credentials.uid);
}

uint32_t LVRegisteredMessage() {
  // FNV-1a over the name's UTF-16 units, folded into the registered-message range.
  uint32_t hash = 2166136261u;
  for (const char16_t* p = kLVRegisteredMessageName; *p != 0; ++p) {
    hash ^= static_cast<uint32_t>(*p);
    hash *= 16777619u;
  }
  // The low 14 bits of the hash are kept and 0xC000 set, so a low part of 0x0123 gives 0xC123,
  // always within 0xC000 ... 0xFFFF.
  return 0xC000u | (hash & 0x3FFFu);
}

// --- Lock ----------------------------------------------------------------------------------------

CLVInstanceLock::CLVInstanceLock() = default;
CLVInstanceLock::~CLVInstanceLock() = default;

QString CLVInstanceLock::LockPath() {
  const QString folder = CLVFolders::RuntimeFolder();
  if (folder.isEmpty()) return {};
  return folder + u'/' + QLatin1String(kLVInstanceMutexName) + UserSuffix() + QStringLiteral(".lock");
}

CLVInstanceLock::Result CLVInstanceLock::Acquire() {
  const QString path = LockPath();
  // Without a private folder there is no lock anybody else could be trusted to honour.
  if (path.isEmpty()) return kFailed;
  lock_ = std::make_unique<QLockFile>(path);
  // Only a dead owner's lock is stale; a live instance may hold it for weeks.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) return kAcquired;
  const QLockFile::LockError error = lock_->error();
  // The object is dropped on any failure, so IsHeld reports false afterwards.
  lock_.reset();
  switch (error) {
    // Another live process holds the lock; PermissionError means the lock file could not be
    // created in the folder.
    case QLockFile::LockFailedError:
      return kAlreadyRunning;
    case QLockFile::PermissionError:
      return kAccessDenied;
    default:
      return kFailed;
  }
}

bool CLVInstanceLock::IsHeld() const {
  return lock_ != nullptr && lock_->isLocked();
}

// --- Server --------------------------------------------------------------------------------------

CLVInstanceServer::CLVInstanceServer(QObject* parent) : QObject(parent) {}

CLVInstanceServer::~CLVInstanceServer() {
  Close();
}

QString CLVInstanceServer::SocketPath() {
  const QString folder = CLVFolders::RuntimeFolder();
  if (folder.isEmpty()) return {};
  return folder + u'/' + QString::fromUtf16(kLVRegisteredMessageName) + UserSuffix();
}

bool CLVInstanceServer::Listen(QString* error) {
  // Closing first lets Listen be called again without an earlier server left running.
  Close();
  const QString path = SocketPath();
  if (path.isEmpty()) {
    if (error) *error = QStringLiteral("no private runtime folder");
    return false;
  }
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Only the holder of the instance lock listens, so a socket file that is there is a leftover.
  QLocalServer::removeServer(path);
  if (!server_->listen(path)) {
    if (error) *error = server_->errorString();
    delete server_;
    server_ = nullptr;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, &CLVInstanceServer::OnNewConnection);
  return true;
}

void CLVInstanceServer::Close() {
  if (server_ == nullptr) return;
  server_->close();
  delete server_;
  server_ = nullptr;
}

void CLVInstanceServer::OnNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    // Another user's process is dropped unheard, and so is one connection too many.
    if (LVPeerUserId(socket->socketDescriptor()) != std::optional<uint32_t>(geteuid()) ||
        openConnections_ >= maxConnections_) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // Only accepted sockets are counted, and destroyed undoes the count however the socket ends:
    // disconnect, timeout or abort.
    ++openConnections_;
    connect(socket, &QObject::destroyed, this, [this] { --openConnections_; });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // The timer is a child of the socket, so it goes with it; it fires after connectionTimeout_
    // even on a connection still sending.
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    deadline->start(connectionTimeout_);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadable(socket); });
    // Bytes that came before readyRead was connected would otherwise wait for a further signal
    // that may never come.
    if (socket->bytesAvailable() > 0) OnReadable(socket);
  }
}

void CLVInstanceServer::OnReadable(QLocalSocket* socket) {
  auto reply = [socket](uint32_t value) {
    QByteArray bytes;
    AppendU32(bytes, value);
    socket->write(bytes);
    socket->flush();
  };
  // Requests are read whole before they are acted on; a malformed one drops the connection.
  for (;;) {
    // Peeking leaves the buffer alone until a frame is complete, so a partial frame just waits for
    // the next readyRead; the offsets below index this peeked copy.
    const QByteArray buffered = socket->peek(socket->bytesAvailable());
    if (buffered.size() < 4) return;
    const uint32_t kind = U32At(buffered, 0);
    if (kind == kKindSend || kind == kKindPost) {
      if (buffered.size() < 16) return;
      socket->read(16);
      const uint32_t message = U32At(buffered, 4);
      const uint32_t wParam = U32At(buffered, 8);
      const uint32_t lParam = U32At(buffered, 12);
      // Only a send is answered: M gets M, any other message 0; a post gets nothing.
      if (kind == kKindSend) reply(message == LVRegisteredMessage() ? message : 0);
      // Queued so the reply is already written when the handler runs, and a handler that blocks
      // cannot stall this parser.
      QMetaObject::invokeMethod(
          this,
          [this, message, wParam, lParam] {
            if (onMessage_) onMessage_(message, wParam, lParam);
          },
          Qt::QueuedConnection);
      continue;
    }
    if (kind == kKindCopyData) {
      if (buffered.size() < 12) return;
      const uint32_t dwData = U32At(buffered, 4);
      const uint32_t count = U32At(buffered, 8);
      // The count is checked before waiting for the payload, so a huge announced size cannot make
      // the server buffer it.
      if (count > kLVMaxCopyData) {
        socket->abort();
        return;
      }
      // Header of 12 bytes plus payload: a count of 10 needs 22 buffered bytes before anything is
      // consumed.
      if (buffered.size() < 12 + static_cast<qsizetype>(count)) return;
      socket->read(12 + count);
      reply(1);
      const QByteArray bytes = buffered.mid(12, count);
      QMetaObject::invokeMethod(
          this,
          [this, dwData, bytes] {
            if (onCopyData_) onCopyData_(dwData, bytes);
          },
          Qt::QueuedConnection);
      continue;
    }
    socket->abort();
    return;
  }
}

// --- Client --------------------------------------------------------------------------------------

std::optional<uint32_t> CLVInstanceClient::SendMessage(uint32_t message, uint32_t wParam, uint32_t lParam,
                                                       int timeoutMs) {
  QByteArray request;
  AppendU32(request, kKindSend);
  AppendU32(request, message);
  AppendU32(request, wParam);
  AppendU32(request, lParam);
  return Exchange(request, true, timeoutMs);
}

bool CLVInstanceClient::PostMessage(uint32_t message, uint32_t wParam, uint32_t lParam, int timeoutMs) {
  QByteArray request;
  AppendU32(request, kKindPost);
  AppendU32(request, message);
  AppendU32(request, wParam);
  AppendU32(request, lParam);
  return Exchange(request, false, timeoutMs).has_value();
}

std::optional<uint32_t> CLVInstanceClient::SendCopyData(uint32_t dwData, const QByteArray& bytes,
                                                        int timeoutMs) {
  // Oversized payloads are refused before connecting, matching the limit at which the server
  // aborts the connection.
  if (bytes.size() > static_cast<qsizetype>(kLVMaxCopyData)) return std::nullopt;
  QByteArray request;
  AppendU32(request, kKindCopyData);
  AppendU32(request, dwData);
  AppendU32(request, static_cast<uint32_t>(bytes.size()));
  request.append(bytes);
  return Exchange(request, true, timeoutMs);
}

// Writes each UTF-16 unit low byte first, then two zero bytes, so "A" becomes 41 00 00 00.
QByteArray CLVInstanceClient::PathAsCopyData(const QString& path) {
  QByteArray bytes;
  for (const QChar c : path) {
    const char16_t unit = c.unicode();
    bytes.append(static_cast<char>(unit & 0xFF));
    bytes.append(static_cast<char>(unit >> 8));
  }
  bytes.append('\0');
  bytes.append('\0');
  return bytes;
}

QString CLVInstanceClient::PathFromCopyData(const QByteArray& bytes) {
  QString path;
  // Pairs are read little-endian up to the first zero unit; a trailing odd byte is ignored, and
  // data without a terminator simply ends at its last pair.
  for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t unit =
        static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
    if (unit == 0) break;
    path.append(QChar(unit));
  }
  return path;
}
