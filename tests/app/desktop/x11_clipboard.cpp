// The real X clipboard, shared with another program (xclip): what the program copies is there
// for others, marked as a secret, and leaves again after the delay — unless another program has
// copied something since, which stays.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstring>

#include "ShellWorld.h"
#include "WalletFiles.h"
#include "framework/CLVFrame.h"
#include "support/ProcessMemory.h"
#include "ui/CAppTray.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/ClockvalewinView.h"
#include "ui/LVCommands.h"

namespace {

class X11Clipboard : public ShellWorld {
 protected:
  void SetUp() override {
    ShellWorld::SetUp();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
    ASSERT_TRUE(WriteWallet(path, "pw", {{"Bank", "customer-17", "b4nk-pass", ""}}));
    StartApp();
    Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
    document_ = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
    ASSERT_NE(document_, nullptr);
    ASSERT_TRUE(
        qobject_cast<ClockvalewinView*>(document_->Views().front())->SelectTitle(QStringLiteral("Bank")));
  }
  void TearDown() override {
    if (other_.state() != QProcess::NotRunning) {
      other_.kill();
      other_.waitForFinished();
    }
    ShellWorld::TearDown();
  }

  // What another program reads from the clipboard (this process keeps serving it meanwhile).
  static QByteArray Xclip(const QStringList& arguments) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), arguments);
    if (!xclip.waitForStarted(5000)) return "<xclip did not start>";
    QElapsedTimer clock;
    clock.start();
    while (xclip.state() != QProcess::NotRunning && clock.elapsed() < 10000) QTest::qWait(10);
    return xclip.readAllStandardOutput();
  }
  static QByteArray ClipboardSeenByOthers() {
    return Xclip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
  }

  void CopyPassword() { ASSERT_TRUE(document_->Frames().front()->RouteCommand(ID_COPY_PASSWORD)); }

  ClockvalewinDoc* document_ = nullptr;
  QProcess other_;
};

}  // namespace

TEST_F(X11Clipboard, TheCopiedPasswordIsThereForOthersMarkedSecretAndLeavesAfterTheDelay) {
  App()->Settings().secsClearClipboard = 1;
  CopyPassword();
  EXPECT_EQ(ClipboardSeenByOthers(), QByteArray("b4nk-pass"));
  const QByteArray targets =
      Xclip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
             QStringLiteral("-t"), QStringLiteral("TARGETS")});
  EXPECT_TRUE(targets.contains("x-kde-passwordManagerHint")) << targets.toStdString();
  // The delay runs out (brought forward rather than waited for).
  ASSERT_EQ(App()->TrayFrame()->ClipboardTimer().interval(), 1000);
  App()->TrayFrame()->ClipboardTimer().start(0);
  QElapsedTimer clock;
  clock.start();
  while (!ClipboardSeenByOthers().isEmpty() && clock.elapsed() < 10000) QTest::qWait(100);
  EXPECT_TRUE(ClipboardSeenByOthers().isEmpty());
}

TEST_F(X11Clipboard, ClearingLeavesWhatAnotherProgramCopiedSince) {
  App()->Settings().secsClearClipboard = 2;
  CopyPassword();
  ASSERT_EQ(ClipboardSeenByOthers(), QByteArray("b4nk-pass"));
  // Another program copies something; it keeps serving it until someone else takes the clipboard.
  other_.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                         QStringLiteral("-i"), QStringLiteral("-quiet")});
  ASSERT_TRUE(other_.waitForStarted(5000));
  other_.write("copied elsewhere");
  other_.closeWriteChannel();
  QElapsedTimer clock;
  clock.start();
  while (QGuiApplication::clipboard()->text() != QStringLiteral("copied elsewhere") &&
         clock.elapsed() < 10000) {
    QTest::qWait(50);
  }
  ASSERT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copied elsewhere"));
  // Past the delay (brought forward rather than waited for).
  ASSERT_EQ(App()->TrayFrame()->ClipboardTimer().interval(), 2000);
  App()->TrayFrame()->ClipboardTimer().start(0);
  clock.restart();
  while (App()->TrayFrame()->ClipboardTimer().isActive() && clock.elapsed() < 10000) QTest::qWait(50);
  QTest::qWait(200);
  EXPECT_EQ(ClipboardSeenByOthers(), QByteArray("copied elsewhere"));
  EXPECT_EQ(other_.state(), QProcess::Running);
}

namespace {

// Whether another program (xclip) pastes exactly the text. Its output is read into a buffer that
// is wiped afterwards, so that the test's own copy is never taken for one the program left; this
// process keeps serving the clipboard meanwhile.
bool PastedElsewhereIs(const char* expected) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::execlp("xclip", "xclip", "-o", "-selection", "clipboard", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  char pasted[256];
  size_t length = 0;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 10000) {
    const ssize_t n = ::read(out[0], pasted + length, sizeof pasted - length);
    if (n == 0) break;
    if (n > 0) {
      length += static_cast<size_t>(n);
      if (length == sizeof pasted) break;
    } else {
      QTest::qWait(10);
    }
  }
  ::close(out[0]);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  const bool same = length == std::strlen(expected) && std::memcmp(pasted, expected, length) == 0;
  ::explicit_bzero(pasted, sizeof pasted);
  return same;
}

}  // namespace

// The password another program pasted (and so had converted for it) leaves no copy in the
// program's ordinary memory once the clipboard is cleared: copies of it may live only in the
// memory kept for secrets (the wallet's own), which is never written to a core file.
TEST_F(X11Clipboard, NoCopyOfAClearedPasswordStaysInTheOrdinaryHeap) {
  static constexpr char16_t kUtf16[] = u"Xclip-Secret-Mn3Kq8sT";
  static constexpr char kUtf8[] = "Xclip-Secret-Mn3Kq8sT";
  const QString path = WalletPath(QStringLiteral("Memory.lockvale4"));
  {
    // Filled in place: a list of initial values would leave copies of its own.
    std::vector<WalletEntrySpec> entries(1);
    entries[0].title = "Memory";
    entries[0].userName = "someone";
    entries[0].password.assign(kUtf8);
    ASSERT_TRUE(WriteWallet(path, "pw", entries));
    // The test's own copy is no copy the program left.
    for (WalletEntrySpec& entry : entries) ::explicit_bzero(entry.password.data(), entry.password.size());
  }
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  auto* document = qobject_cast<ClockvalewinDoc*>(App()->OpenDocumentFile(path));
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(
      qobject_cast<ClockvalewinView*>(document->Views().front())->SelectTitle(QStringLiteral("Memory")));
  ASSERT_TRUE(document->Frames().front()->RouteCommand(ID_COPY_PASSWORD));
  EXPECT_TRUE(PastedElsewhereIs(kUtf8));
  App()->TrayFrame()->OnClearClipboardTimer();
  QElapsedTimer clock;
  clock.start();
  while (!ClipboardSeenByOthers().isEmpty() && clock.elapsed() < 10000) QTest::qWait(50);
  ASSERT_TRUE(ClipboardSeenByOthers().isEmpty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  lvtest::ScrubStackBelowCaller();
  std::vector<uintptr_t> hits = lvtest::FindInMemory(kUtf16);
  const std::vector<uintptr_t> utf8 =
      lvtest::FindInMemory(reinterpret_cast<const uint8_t*>(kUtf8), std::strlen(kUtf8));
  hits.insert(hits.end(), utf8.begin(), utf8.end());
  int ordinary = 0;
  for (const uintptr_t hit : hits) {
    const lvtest::MemoryRegion region = lvtest::RegionOf(reinterpret_cast<const void*>(hit));
    // Secret memory ("dd": kept out of core files) may hold the wallet's entry; read-only data
    // holds the test's literals.
    if (region.Has("dd") || region.permissions.find('w') == std::string::npos) continue;
    ++ordinary;
    const bool inUtf8 = std::find(utf8.begin(), utf8.end(), hit) != utf8.end();
    ADD_FAILURE() << "a copy (" << (inUtf8 ? "UTF-8" : "UTF-16") << ") at " << std::hex << hit << " in "
                  << region.name;
  }
  EXPECT_EQ(ordinary, 0);
}
