// The instance lock and the local socket by which other processes reach the running instance.

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "AnotherThread.h"
#include "platform/CLVInstanceChannel.h"

namespace {

class InstanceChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", folder_.path().toUtf8());
  }

  struct Received {
    uint32_t message, wParam, lParam;
    bool operator==(const Received&) const = default;
  };

  QTemporaryDir folder_;
};

}  // namespace

TEST_F(InstanceChannelTest, OneProcessHoldsTheLockAndACrashedHoldersLockIsTakenOver) {
  auto first = std::make_unique<CLVInstanceLock>();
  EXPECT_EQ(first->Acquire(), CLVInstanceLock::kAcquired);
  auto second = std::make_unique<CLVInstanceLock>();
  EXPECT_EQ(second->Acquire(), CLVInstanceLock::kAlreadyRunning);
  first.reset();
  EXPECT_EQ(second->Acquire(), CLVInstanceLock::kAcquired);
  EXPECT_TRUE(second->IsHeld());
  second.reset();

  // A lock file left by a process that no longer runs.
  CLVInstanceLock third;
  QFile stale(CLVInstanceLock::LockPath());
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
  stale.write("2147480000\nlockvalewin\n" + QSysInfo::machineHostName().toUtf8() + "\n");
  stale.close();
  EXPECT_EQ(third.Acquire(), CLVInstanceLock::kAcquired);
}

TEST_F(InstanceChannelTest, RequestsReachTheHandlersAndSendsGetTheirAnswers) {
  CLVInstanceServer server;
  std::vector<Received> messages;
  std::vector<std::pair<uint32_t, QString>> paths;
  server.SetMessageHandler([&](uint32_t m, uint32_t w, uint32_t l) { messages.push_back({m, w, l}); });
  server.SetCopyDataHandler([&](uint32_t dwData, const QByteArray& bytes) {
    paths.emplace_back(dwData, CLVInstanceClient::PathFromCopyData(bytes));
  });
  QString error;
  ASSERT_TRUE(server.Listen(&error)) << error.toStdString();
  // Only this user may connect.
  EXPECT_EQ(QFileInfo(CLVInstanceServer::SocketPath()).permissions() &
                (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());

  const uint32_t m = LVRegisteredMessage();
  EXPECT_EQ(FromAnotherThread([&] { return CLVInstanceClient::SendMessage(m, 0, 0); }),
            std::optional<uint32_t>(m));
  EXPECT_TRUE(FromAnotherThread([&] { return CLVInstanceClient::PostMessage(m, 34, 35); }));
  const QString path = QStringLiteral("/home/me/Wallets/Familie Ünal 𝄞.lockvale4");
  EXPECT_EQ(FromAnotherThread(
                [&] { return CLVInstanceClient::SendCopyData(m, CLVInstanceClient::PathAsCopyData(path)); }),
            std::optional<uint32_t>(1));
  EXPECT_EQ(messages, (std::vector<Received>{{m, 0, 0}, {m, 34, 35}}));
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].first, m);
  EXPECT_EQ(paths[0].second, path);
  // The path travels as UTF-16LE with its terminating zero.
  EXPECT_EQ(CLVInstanceClient::PathAsCopyData(QStringLiteral("a/b")), QByteArray("a\0/\0b\0\0\0", 8));
}

TEST_F(InstanceChannelTest, MalformedOrOversizedRequestsAreDroppedAndTheServerGoesOn) {
  CLVInstanceServer server;
  int handled = 0;
  server.SetMessageHandler([&](uint32_t, uint32_t, uint32_t) { ++handled; });
  server.SetCopyDataHandler([&](uint32_t, const QByteArray&) { ++handled; });
  QString error;
  ASSERT_TRUE(server.Listen(&error));
  EXPECT_EQ(FromAnotherThread([] {
              return CLVInstanceClient::SendCopyData(
                  1, QByteArray(static_cast<qsizetype>(kLVMaxCopyData) + 2, 'x'));
            }),
            std::nullopt);
  FromAnotherThread([] {
    QLocalSocket socket;
    socket.connectToServer(CLVInstanceServer::SocketPath());
    socket.waitForConnected(1000);
    // An unknown kind, then a copy-data header announcing far more than is allowed.
    socket.write(QByteArray("\0\0\0\x09garbage", 11));
    socket.waitForBytesWritten(1000);
    socket.waitForDisconnected(1000);
    QLocalSocket second;
    second.connectToServer(CLVInstanceServer::SocketPath());
    second.waitForConnected(1000);
    second.write(QByteArray("\0\0\0\x03\0\0\0\x01\x7f\xff\xff\xff", 12));
    second.waitForBytesWritten(1000);
    return second.waitForDisconnected(1000);
  });
  EXPECT_EQ(handled, 0);
  const uint32_t m = LVRegisteredMessage();
  EXPECT_EQ(FromAnotherThread([&] { return CLVInstanceClient::SendMessage(m, 0, 0); }),
            std::optional<uint32_t>(m));
  EXPECT_EQ(handled, 1);
}

TEST_F(InstanceChannelTest, NobodyListeningMeansNoAnswer) {
  const uint32_t m = LVRegisteredMessage();
  EXPECT_EQ(CLVInstanceClient::SendMessage(m, 0, 0), std::nullopt);
  EXPECT_FALSE(CLVInstanceClient::PostMessage(m, 34, 35));
  // A socket file left by a crashed instance is replaced by the next one that listens.
  QFile leftover(CLVInstanceServer::SocketPath());
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();
  CLVInstanceServer server;
  QString error;
  EXPECT_TRUE(server.Listen(&error)) << error.toStdString();
}

// --- Who may talk to whom ------------------------------------------------------------------------

namespace {

constexpr uid_t kStrangerUid = 65534;

// A connection made the plain way, as any program could.
int RawConnect(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Whether the other end has closed the connection (without waiting).
bool ClosedByPeer(int fd) {
  pollfd poll{fd, POLLIN, 0};
  if (::poll(&poll, 1, 0) != 1) return false;
  char byte;
  return read(fd, &byte, 1) <= 0;
}

// Waits, keeping the event loop going, until a forked child ends; its exit status, or -1.
int WaitForChild(pid_t child) {
  int status = 0;
  const bool ended = QTest::qWaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 10000);
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool BecomeOtherUser() {
  return setgroups(0, nullptr) == 0 && setresgid(kStrangerUid, kStrangerUid, kStrangerUid) == 0 &&
         setresuid(kStrangerUid, kStrangerUid, kStrangerUid) == 0;
}

QByteArray PostRequest(uint32_t message, uint32_t wParam, uint32_t lParam) {
  QByteArray bytes;
  for (uint32_t value : {2u, message, wParam, lParam}) {
    const uint32_t be = qToBigEndian(value);
    bytes.append(reinterpret_cast<const char*>(&be), 4);
  }
  return bytes;
}

}  // namespace

TEST_F(InstanceChannelTest, AnotherUsersProcessIsDroppedUnheard) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  CLVInstanceServer server;
  int handled = 0;
  server.SetMessageHandler([&](uint32_t, uint32_t, uint32_t) { ++handled; });
  QString error;
  ASSERT_TRUE(server.Listen(&error)) << error.toStdString();
  // Even where the file system would let the other user in (a folder and socket opened up by
  // mistake), the instance does not listen to it.
  const std::string path = CLVInstanceServer::SocketPath().toStdString();
  ASSERT_EQ(chmod(folder_.path().toUtf8().constData(), 0711), 0);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  const QByteArray request = PostRequest(LVRegisteredMessage(), kLVHandOffBringUp, kLVBringUpPlain);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only plain system calls in the forked child of a program with threads.
    if (!BecomeOtherUser()) _exit(10);
    const int fd = RawConnect(path);
    if (fd < 0) _exit(11);
    // The server may drop the connection before the request is written: no SIGPIPE, and a
    // connection already closed is the answer looked for.
    const ssize_t sent = send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) _exit(0);
    if (sent != request.size()) _exit(12);
    pollfd poll{fd, POLLIN, 0};
    if (::poll(&poll, 1, 5000) != 1) _exit(13);
    char byte;
    _exit(read(fd, &byte, 1) <= 0 ? 0 : 14);  // 0: the server closed the connection
  }
  EXPECT_EQ(WaitForChild(child), 0);
  QTest::qWait(20);
  ASSERT_EQ(chmod(folder_.path().toUtf8().constData(), 0700), 0);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(server.OpenConnections(), 0);
  // The user's own requests are still served.
  EXPECT_TRUE(FromAnotherThread([] {
    return CLVInstanceClient::PostMessage(LVRegisteredMessage(), kLVHandOffBringUp, kLVBringUpPlain);
  }));
  EXPECT_EQ(handled, 1);
}

TEST_F(InstanceChannelTest, AServerOfAnotherUserIsToldNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string path = CLVInstanceServer::SocketPath().toStdString();
  int ready[2];
  int report[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The socket file is made where the instance's would be; the server listens as the other user.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(10);
    if (!BecomeOtherUser() || listen(fd, 4) != 0) _exit(11);
    if (write(ready[1], "r", 1) != 1) _exit(12);
    // The two requests of the test; what each connection brought is reported.
    uint32_t received = 0;
    pollfd waiting{fd, POLLIN, 0};
    for (int served = 0; served < 2 && ::poll(&waiting, 1, 5000) == 1; ++served) {
      const int connection = accept(fd, nullptr, nullptr);
      if (connection < 0) break;
      char buffer[256];
      pollfd incoming{connection, POLLIN, 0};
      ssize_t n = 0;
      while (::poll(&incoming, 1, 1000) == 1 && (n = read(connection, buffer, sizeof buffer)) > 0) {
        received += static_cast<uint32_t>(n);
      }
      close(connection);
      if (write(report[1], &received, sizeof received) != sizeof received) _exit(13);
    }
    _exit(0);
  }
  close(ready[1]);
  close(report[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const uint32_t m = LVRegisteredMessage();
  EXPECT_EQ(CLVInstanceClient::SendCopyData(
                m, CLVInstanceClient::PathAsCopyData(QStringLiteral("/home/me/Secret plans.lockvale4"))),
            std::nullopt);
  EXPECT_EQ(CLVInstanceClient::SendMessage(m, 0, 0), std::nullopt);
  uint32_t received = 0;
  int connections = 0;
  for (uint32_t count; read(report[0], &count, sizeof count) == sizeof count; ++connections) received = count;
  EXPECT_EQ(WaitForChild(child), 0);
  EXPECT_EQ(connections, 2);  // the client did reach it...
  EXPECT_EQ(received, 0u);    // ...and sent it nothing
  close(ready[0]);
  close(report[0]);
}

TEST_F(InstanceChannelTest, ConnectionsEndAfterTheTimeOutAndOnlyAFewAreOpenAtOnce) {
  CLVInstanceServer server;
  server.SetConnectionTimeout(std::chrono::milliseconds(50));
  server.SetMaxConnections(2);
  QString error;
  ASSERT_TRUE(server.Listen(&error)) << error.toStdString();
  const std::string path = CLVInstanceServer::SocketPath().toStdString();

  // A connection that says nothing is closed once its time is up.
  const int silent = RawConnect(path);
  ASSERT_GE(silent, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ClosedByPeer(silent); }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.OpenConnections() == 0; }, 5000));
  close(silent);

  // Beyond the limit a connection is closed at once, the others are kept.
  server.SetConnectionTimeout(std::chrono::minutes(10));
  const int first = RawConnect(path);
  const int second = RawConnect(path);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.OpenConnections() == 2; }, 5000));
  const int third = RawConnect(path);
  ASSERT_GE(third, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ClosedByPeer(third); }, 5000));
  EXPECT_FALSE(ClosedByPeer(first));
  EXPECT_FALSE(ClosedByPeer(second));
  EXPECT_EQ(server.OpenConnections(), 2);
  close(third);
  // Once they go, requests are served again.
  close(first);
  close(second);
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.OpenConnections() == 0; }, 5000));
  const uint32_t m = LVRegisteredMessage();
  EXPECT_EQ(FromAnotherThread([&] { return CLVInstanceClient::SendMessage(m, 0, 0); }),
            std::optional<uint32_t>(m));
}
