// The instance lock and the local socket by which other processes reach the running instance.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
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
