// Start-up and the single instance: the resource bundle, the command line, the hand-off of a
// second start to the running instance (a real second process of the program), the messages
// other processes send, logging, and the ways out.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <csignal>
#include <thread>

#include "AnotherThread.h"
#include "ShellWorld.h"
#include "WalletFiles.h"
#include "core/sync/QuietSyncUI.h"
#include "framework/CLVCommandIds.h"
#include "framework/CLVFrame.h"
#include "framework/CLVMultiDocTemplate.h"
#include "framework/CLVStrings.h"
#include "net/CDropBoxNetworkDelgate.h"
#include "net/CLVBonjour.h"
#include "net/CWebDavNetworkDelegate.h"
#include "platform/CLVFolders.h"
#include "platform/CLVInstanceChannel.h"
#include "runtime/CLV_Exception.h"
#include "sync/CLV_SyncDriver.h"
#include "ui/CAppTray.h"
#include "ui/CLVCommandLineInfo.h"
#include "ui/ClockvalewinDoc.h"
#include "ui/LVProgramError.h"
#include "ui/LVStringIds.h"

namespace {

// A fixture with helpers to run the program as a second process, write settings, and read the log
// file.
class StartupTest : public ShellWorld {
 protected:
  // Runs the program as a second process and keeps this one's event loop going meanwhile, so
  // that the instance of this test can answer it. The exit code, or -1 when it did not end.
  int RunSecondStart(const QStringList& arguments, int timeoutMs = 15000) {
    QProcess process;
    process.setProgram(QStringLiteral(LV_PROGRAM));
    process.setArguments(arguments);
    // Standard output and standard error go into one stream, so output_ holds everything for
    // failure messages.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    // -1 when the program could not be started within 5 seconds.
    if (!process.waitForStarted(5000)) return -1;
    // Waits with QTest::qWait and not waitForFinished. A blocking wait would stop this process's
    // event loop, and the running instance here would then never answer the second start.
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs) QTest::qWait(20);
    // On timeout the child is killed and reaped before returning -1.
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished();
      return -1;
    }
    // Set only for a process that ended; after a timeout output_ keeps its earlier value.
    output_ = process.readAll();
    // A crash counts as -1 even though exitCode() would return a number.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

  // Writes under the group "Settings/", so for example "Logging" becomes the key
  // "Settings/Logging". The sync makes the value visible to a program started afterwards.
  void SetRegistryValue(const char* name, const QVariant& value) {
    QSettings settings(QStringLiteral("Quillfield Software"), QStringLiteral("Lockvale"));
    settings.setValue(QStringLiteral("Settings/") + QLatin1String(name), value);
    settings.sync();
  }

  // The log file is read as UTF-16 in host byte order after two leading bytes are skipped; an odd
  // last byte is dropped by the division. Lines are split on CRLF.
  QStringList LogTexts() const {
    const QByteArray bytes = ReadFileBytes(Path("home") + QStringLiteral("/Documents/Lockvale/lvlog.txt"));
    // A missing or nearly empty log gives no lines instead of a negative length.
    if (bytes.size() < 2) return {};
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    return text.split(QStringLiteral("\r\n"));
  }
  static bool AnyContains(const QStringList& lines, const QString& text) {
    for (const QString& line : lines) {
      if (line.contains(text)) return true;
    }
    return false;
  }

  // Counts the documents of the wallet template only.
  int WalletDocuments() const { return static_cast<int>(App()->WalletTemplate()->Documents().size()); }

  QByteArray output_;
};

}  // namespace

TEST(CommandLine, DashStartsAFlagAndAnythingElseIsAFile) {
  struct Case {
    QStringList arguments;
    CLVCommandLineInfo::ShellCommand command;
    QString file;
  };
  // No arguments means new; the first file wins over a second; an unknown single-dash flag is
  // ignored but the file after it still counts; "-" alone is a file; "--" ends the flags; a file
  // URL is decoded to a local path, with %20 becoming a space.
  const Case cases[] = {
      {{}, CLVCommandLineInfo::kFileNew, QString()},
      {{QStringLiteral("/home/me/Home.lockvale4")},
       CLVCommandLineInfo::kFileOpen,
       QStringLiteral("/home/me/Home.lockvale4")},
      {{QStringLiteral("Home.lockvale4"), QStringLiteral("Other.lockvale4")},
       CLVCommandLineInfo::kFileOpen,
       QStringLiteral("Home.lockvale4")},
      {{QStringLiteral("-p"), QStringLiteral("/w/Home.lockvale4")},
       CLVCommandLineInfo::kFilePrint,
       QStringLiteral("/w/Home.lockvale4")},
      {{QStringLiteral("-pt"), QStringLiteral("/w/H.lockvale4"), QStringLiteral("printer")},
       CLVCommandLineInfo::kFilePrintTo,
       QStringLiteral("/w/H.lockvale4")},
      {{QStringLiteral("-dde")}, CLVCommandLineInfo::kFileDDE, QString()},
      {{QStringLiteral("-unknown"), QStringLiteral("/w/H.lockvale4")},
       CLVCommandLineInfo::kFileOpen,
       QStringLiteral("/w/H.lockvale4")},
      {{QStringLiteral("-")}, CLVCommandLineInfo::kFileOpen, QStringLiteral("-")},
      {{QStringLiteral("--"), QStringLiteral("-odd.lockvale4")},
       CLVCommandLineInfo::kFileOpen,
       QStringLiteral("-odd.lockvale4")},
      {{QStringLiteral("file:///home/me/My%20Home.lockvale4")},
       CLVCommandLineInfo::kFileOpen,
       QStringLiteral("/home/me/My Home.lockvale4")},
  };
  for (const Case& c : cases) {
    // A fresh object for each case, so nothing carries over from the previous parse.
    CLVCommandLineInfo info;
    info.Parse(c.arguments);
    EXPECT_EQ(info.shellCommand, c.command) << c.arguments.join(u' ').toStdString();
    EXPECT_EQ(info.fileName, c.file) << c.arguments.join(u' ').toStdString();
  }
  CLVCommandLineInfo printTo;
  // With -pt the third argument is kept as the printer name, next to the file name.
  printTo.Parse({QStringLiteral("-pt"), QStringLiteral("/w/H.lockvale4"), QStringLiteral("Office")});
  EXPECT_EQ(printTo.printerName, QStringLiteral("Office"));
}

TEST(CommandLine, HelpVersionAndUnknownOptionsAreAnsweredBeforeAnythingStarts) {
  struct Case {
    QStringList arguments;
    CLVStartOptions::Action action;
    QString unknown;
  };
  const auto run = CLVStartOptions::kRun;
  const auto help = CLVStartOptions::kPrintHelp;
  const auto version = CLVStartOptions::kPrintVersion;
  const auto unknown = CLVStartOptions::kUnknownOption;
  // The first decisive double-dash option wins: "--frobnicate --help" is unknown, while "--version
  // --frobnicate" is version. A Qt option takes its value, so in "-display :1 --version" ":1" is
  // consumed and version is found. In "--qwindowtitle --help" the --help is the window title, so
  // the program simply runs.
  const Case cases[] = {
      {{}, run, {}},
      {{"--help"}, help, {}},
      {{"-h"}, help, {}},
      {{"/w/H.lockvale4", "--version"}, version, {}},
      {{"--frobnicate"}, unknown, "--frobnicate"},
      {{"--color=auto", "H.lockvale4"}, unknown, "--color=auto"},
      {{"--frobnicate", "--help"}, unknown, "--frobnicate"},
      {{"--version", "--frobnicate"}, version, {}},
      // The shell's own flags, known or not, and wallet paths.
      {{"-p", "/w/H.lockvale4"}, run, {}},
      {{"-unknown", "/w/H.lockvale4"}, run, {}},
      {{"-"}, run, {}},
      // After "--" everything is a wallet path.
      {{"--", "--help"}, run, {}},
      // Qt's options, with one dash or two; their values are theirs.
      {{"--platform", "offscreen"}, run, {}},
      {{"-style=fusion", "--reverse"}, run, {}},
      {{"--qwindowtitle", "--help"}, run, {}},
      {{"-display", ":1", "--version"}, version, {}},
  };
  for (const Case& c : cases) {
    // Checked from the raw arguments, before any application object exists.
    const CLVStartOptions options = CLVCommandLineInfo::CheckStartOptions(c.arguments);
    EXPECT_EQ(options.action, c.action) << c.arguments.join(u' ').toStdString();
    EXPECT_EQ(options.option, c.unknown) << c.arguments.join(u' ').toStdString();
  }
}

TEST(ProgramError, TheBoxNamesWhereTheErrorWasRaised) {
  const CLV_Exception located("stream not at end", "CLV_Document", "CLV_Document::ReadVersion4FileContents",
                              212);
  // A located exception gives class, function, line and message, separated by commas after the
  // "Program Error: " prefix.
  EXPECT_EQ(
      LVProgramErrorText(located),
      QStringLiteral(
          "Program Error: CLV_Document, CLV_Document::ReadVersion4FileContents, 212, stream not at end"));
  const CLV_Exception coded(7, CLV_String("row 3"));
  // An exception built from a code has an empty class part followed by the code, and its string
  // does not appear in the text.
  EXPECT_EQ(LVProgramErrorText(coded), QStringLiteral("Program Error: , 7"));
}

TEST_F(StartupTest, AMissingResourceBundleIsAClearErrorAndEndsTheStart) {
  // A bundle path under the test root that does not exist.
  const QString missing = Root() + QStringLiteral("/nowhere/lockvale-ui.rcc");
  ClockvalewinApp app({}, ClockvalewinApp::Options{missing});
  Driver().Expect(ModalDriver::Ok());
  EXPECT_FALSE(app.InitInstance());
  // A failed start gives exit code 1, and no tray window was made.
  EXPECT_EQ(app.ExitInstance(), 1);
  ASSERT_EQ(Driver().MessageTexts().size(), 1u);
  // The message names the missing path so the user can find it.
  EXPECT_TRUE(Driver().MessageTexts()[0].contains(missing)) << Driver().MessageTexts()[0].toStdString();
  EXPECT_EQ(app.TrayFrame(), nullptr);
}

TEST_F(StartupTest, EachSourceKindGetsItsTransportSigningLocksWithThisInstallationsIdentifier) {
  const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
  ASSERT_TRUE(WriteWallet(path, "pw", {{"Mail", "me", "x", ""}}));
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  StartApp({path});
  // The start gives this installation an identifier, against which the delegates are compared
  // below.
  ASSERT_FALSE(App()->Settings().pdata_uuid.isEmpty());

  QuietSyncUI ui;
  CLV_SyncAllSourcesInfo sources;
  CLV_SyncDriver driver(ui, sources);
  // Adds a source of the given kind to the list, which takes ownership and returns the stored
  // pointer. The lambda selects it in the driver and builds the network delegate for that source.
  const auto madeFor = [&](int32_t kind) {
    auto source = std::make_unique<CLV_SyncOneSourceInfo>();
    source->serverInfo.serverKind = kind;
    CLV_SyncOneSourceInfo* chosen = sources.sources.AddObject(std::move(source));
    driver.SelectSource(chosen);
    return CLV_System::MakeNetworkDelegate(driver);
  };
  const auto webDav = madeFor(kLVServerWebDAV);
  ASSERT_NE(dynamic_cast<CWebDavNetworkDelegate*>(webDav.get()), nullptr);
  // The WebDAV delegate signs its locks with the identifier from the settings.
  EXPECT_EQ(webDav->OwnIdentity().ToStdString(), App()->Settings().pdata_uuid.toStdString());
  // The device kind also gets a WebDAV delegate.
  EXPECT_NE(dynamic_cast<CWebDavNetworkDelegate*>(madeFor(kLVServerDevice).get()), nullptr);
  const auto dropbox = madeFor(kLVServerDropbox);
  ASSERT_NE(dynamic_cast<CDropBoxNetworkDelgate*>(dropbox.get()), nullptr);
  EXPECT_EQ(dropbox->OwnIdentity().ToStdString(), App()->Settings().pdata_uuid.toStdString());
}

TEST_F(StartupTest, TransportsResolveLocalNetworkNamesThroughTheTraysDiscovery) {
  StartApp();
  ASSERT_NE(App()->TrayFrame(), nullptr);
  // The tray window owns the local network discovery; each transport must use this very object.
  const CLVDiscoveryLookup* trays = App()->TrayFrame()->Discovery();
  ASSERT_NE(trays, nullptr);

  QuietSyncUI ui;
  CLV_SyncAllSourcesInfo sources;
  CLV_SyncDriver driver(ui, sources);
  // For each kind the transport is checked to be a CProcUrl whose Discovery() is the tray's
  // object, compared by address, not a copy of it.
  for (const int32_t kind : {kLVServerDevice, kLVServerWebDAV, kLVServerDropbox}) {
    SCOPED_TRACE(kind);
    auto source = std::make_unique<CLV_SyncOneSourceInfo>();
    source->serverInfo.serverKind = kind;
    driver.SelectSource(sources.sources.AddObject(std::move(source)));
    const auto transport = CLV_System::MakeNetworkDelegate(driver);
    auto* client = dynamic_cast<CProcUrl*>(transport.get());
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(&client->Discovery(), trays);
  }
}

TEST_F(StartupTest, TheFirstStartWithoutAFileOpensTheDefaultWallet) {
  const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
  ASSERT_TRUE(WriteWallet(path, "pw", {{"Mail", "me", "x", ""}}));
  {
    // A previous run recorded it.
    ASSERT_TRUE(QDir().mkpath(Path("data") + QStringLiteral("/Lockvale")));
    // Points the settings at the test's data folder before saving, so the start reads this saved
    // default file.
    CLV_System::SetPreferenceFile((Path("data") + QStringLiteral("/Lockvale/pdata")).toStdString());
    CAppSettings previous;
    previous.defaultFile = path;
    previous.Save();
  }
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  // Started with no arguments, so only the saved default can name the wallet.
  StartApp();
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_NE(App()->FindOpenDocument(path), nullptr);
  EXPECT_EQ(WalletDocuments(), 1);
  ASSERT_NE(App()->TrayFrame(), nullptr);
  // The tray window is the main window, hidden and listening for second starts, while the wallet
  // has its own window.
  EXPECT_EQ(App()->MainWindow(), App()->TrayFrame());
  EXPECT_FALSE(App()->TrayFrame()->isVisible());
  EXPECT_TRUE(App()->TrayFrame()->IsListening());
}

TEST_F(StartupTest, ADefaultWalletThatIsGoneGivesANewOneQuietly) {
  ASSERT_TRUE(QDir().mkpath(Path("data") + QStringLiteral("/Lockvale")));
  CLV_System::SetPreferenceFile((Path("data") + QStringLiteral("/Lockvale/pdata")).toStdString());
  CAppSettings previous;
  // The saved default names a wallet that was never written.
  previous.defaultFile = WalletPath(QStringLiteral("Deleted.lockvale4"));
  previous.Save();
  StartApp();
  // No message box about the missing file.
  EXPECT_TRUE(Driver().Unexpected().empty());
  ASSERT_EQ(WalletDocuments(), 1);
  auto* document = qobject_cast<ClockvalewinDoc*>(App()->WalletTemplate()->Documents().front());
  // The start falls back to a new, untitled wallet waiting for its first password.
  EXPECT_TRUE(document->NeedsFirstPassword());
  EXPECT_TRUE(document->GetPathName().isEmpty());
}

TEST_F(StartupTest, AWalletOnTheCommandLineThatDoesNotOpenEndsTheStart) {
  const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
  ASSERT_TRUE(WriteWallet(path, "pw", {}));
  ClockvalewinApp app({path}, ClockvalewinApp::Options{QStringLiteral(LV_UI_BUNDLE)});
  // Cancelling the password makes the open fail, which ends the start with exit code 1.
  Driver().Expect(ModalDriver::Cancel());
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(app.ExitInstance(), 1);
  Flush();
  // The failed open leaves no lock folder behind.
  EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(path)));
}

TEST_F(StartupTest, ASecondStartHandsItsWalletToTheRunningInstanceAndEnds) {
  // Logging set to 2 writes the log file read by LogTexts, which is used to check the hand-off
  // message.
  SetRegistryValue("Logging", 2);
  StartApp();
  ASSERT_TRUE(App()->TrayFrame()->IsListening());
  const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
  ASSERT_TRUE(WriteWallet(path, "correct horse", {{"Mail", "me", "x", ""}}));

  // This password dialog appears in this process, the running instance, while the second start
  // waits.
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("correct horse")));
  // Started from another folder with a relative path: the running instance gets the full one.
  QDir::setCurrent(Path("wallets"));
  // The second start ends with 0 once it has handed the wallet over.
  EXPECT_EQ(RunSecondStart({QStringLiteral("Home.lockvale4")}), 0) << output_.toStdString();
  QElapsedTimer clock;
  clock.start();
  while (App()->FindOpenDocument(path) == nullptr && clock.elapsed() < 10000) QTest::qWait(20);
  ASSERT_NE(App()->FindOpenDocument(path), nullptr);
  EXPECT_TRUE(Driver().AllDone());
  // It took over the untitled window of the start.
  EXPECT_EQ(WalletDocuments(), 1);
  EXPECT_TRUE(
      AnyContains(LogTexts(), QStringLiteral("Open other instance, Command = 1, File = 'Home.lockvale4'")));

  // A start without a file brings the wallet window back.
  CLVFrame* frame = App()->FindOpenDocument(path)->Frames().front();
  // Minimized first, so that restoring it can only come from the second start.
  frame->showMinimized();
  QTest::qWait(20);
  ASSERT_TRUE(frame->isMinimized());
  // A second start with no arguments brings the existing wallet window back and opens nothing new.
  EXPECT_EQ(RunSecondStart({}), 0) << output_.toStdString();
  clock.restart();
  while (frame->isMinimized() && clock.elapsed() < 5000) QTest::qWait(20);
  EXPECT_FALSE(frame->isMinimized());
  EXPECT_EQ(WalletDocuments(), 1);
  EXPECT_TRUE(Driver().Unexpected().empty());
}

TEST_F(StartupTest, HelpAndVersionPrintAndEndWithoutADisplayOrTheRunningInstance) {
  // An instance runs; the second start has no display at all, which would end any start that
  // made its windows or its application object.
  StartApp();
  const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
  ASSERT_TRUE(WriteWallet(path, "pw", {}));
  // Every display variable is removed, so a start that tried to create windows or the application
  // object would fail.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    environment.remove(QString::fromLatin1(name));
  }
  struct Case {
    QStringList arguments;
    int exitCode;
    const char* out;  // a pattern for the whole standard output
    const char* err;  // ... and the whole standard error
  };
  // The whole standard output and standard error are matched. Help and version print only to
  // standard output with exit code 0; an unknown option prints two lines only to standard error
  // with exit code 2.
  const Case cases[] = {
      {{"--help", path},
       0,
       R"(^Usage: lockvalewin \[OPTION\]\.\.\. \[WALLET\]\n(.*\n)*.*--version.*\n(.*\n)*$)",
       "^$"},
      {{"--version"}, 0, R"(^lockvalewin \(Lockvale\) \d+\.\d+\.\d+\n$)", "^$"},
      {{"--frobnicate", path},
       2,
       "^$",
       R"(^lockvalewin: unrecognized option '--frobnicate'\nTry 'lockvalewin --help' for more information\.\n$)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.first().toStdString());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(LV_PROGRAM), c.arguments);
    ASSERT_TRUE(process.waitForFinished(10000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(process.exitCode(), c.exitCode) << err.toStdString();
    EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.out)).match(out).hasMatch()) << out.toStdString();
    EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.err)).match(err).hasMatch()) << err.toStdString();
  }
  // Nothing reached the running instance.
  QTest::qWait(200);
  // The wallet named next to --help was not handed to the running instance.
  EXPECT_EQ(App()->FindOpenDocument(path), nullptr);
}

TEST_F(StartupTest, ASecondStartThatFindsNobodyAnsweringEndsSilently) {
  // The lock is held, as by an instance that is still starting, but nothing listens.
  QLockFile lock(CLVInstanceLock::LockPath());
  // Taking the lock with a zero timeout makes this test the holder; if some other holder had it,
  // the setup would fail here.
  ASSERT_TRUE(lock.tryLock(0));
  const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
  ASSERT_TRUE(WriteWallet(path, "pw", {}));
  // Finding the lock held but nobody listening, the second start still exits with 0.
  EXPECT_EQ(RunSecondStart({path}, 10000), 0);
  // It ends without writing anything.
  EXPECT_TRUE(output_.trimmed().isEmpty()) << output_.toStdString();
  // The wallet was not opened by the second start, so no lock folder was made for it.
  EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(path)));
  // The second start did not set itself up as the instance server in place of the lock holder.
  EXPECT_FALSE(QFileInfo::exists(CLVInstanceServer::SocketPath()));
}

TEST_F(StartupTest, TheRunningInstanceAnswersTheProbeWithItsOwnValueAndClosesWhenAsked) {
  StartApp();
  // The registered message value must fall in the range 0xC000 to 0xFFFF.
  const uint32_t message = LVRegisteredMessage();
  EXPECT_GE(message, 0xC000u);
  EXPECT_LE(message, 0xFFFFu);
  const int before = WalletDocuments();
  // The probe is answered with the probe's own value; any other message value is answered with 0.
  EXPECT_EQ(FromAnotherThread([&] { return CLVInstanceClient::SendMessage(message, 0, 0); }),
            std::optional<uint32_t>(message));
  EXPECT_EQ(FromAnotherThread([&] { return CLVInstanceClient::SendMessage(message + 1, 0, 0); }),
            std::optional<uint32_t>(0));
  // Copy data that is not a path for us changes nothing.
  EXPECT_EQ(FromAnotherThread([&] {
              // An id that is not a path message is answered with 1, with no document opened.
              return CLVInstanceClient::SendCopyData(7,
                                                     CLVInstanceClient::PathAsCopyData(QStringLiteral("/x")));
            }),
            std::optional<uint32_t>(1));
  EXPECT_EQ(WalletDocuments(), before);
  // None of these requests asked the program to quit.
  EXPECT_FALSE(App()->QuitPosted());

  // The installer's close request shuts the program down.
  EXPECT_TRUE(FromAnotherThread([&] { return CLVInstanceClient::PostMessage(kLVMessageClose, 0, 0); }));
  QElapsedTimer clock;
  clock.start();
  while (!App()->QuitPosted() && clock.elapsed() < 5000) QTest::qWait(20);
  EXPECT_TRUE(App()->QuitPosted());
  // Shutting down closed every wallet document.
  EXPECT_EQ(WalletDocuments(), 0);
}

TEST_F(StartupTest, LoggingToAFileWithoutANameWritesTheDefaultLogWithTheSettings) {
  SetRegistryValue("Logging", 2);
  StartApp();
  const QStringList lines = LogTexts();
  // The separator line and the start line mark the beginning of a run in the log, followed by the
  // settings as they were loaded.
  EXPECT_TRUE(AnyContains(lines, QStringLiteral("-------------++++++++++++++++------------")));
  EXPECT_TRUE(AnyContains(lines, QStringLiteral("Lockvale start - Loading settings")));
  EXPECT_TRUE(AnyContains(lines, QStringLiteral("quitAfterLastClosed = 1")));
}

TEST_F(StartupTest, WithoutATrayClosingTheLastWalletWindowEndsTheProgramWhateverTheSetting) {
  StartApp();
  // With no tray icon, nothing would be left to reach the program once its windows are gone.
  ASSERT_FALSE(App()->TrayFrame()->HasTrayIcon());  // offscreen desktops have no tray
  // Turning this off would keep the program running with a tray icon, but it must not do so here.
  App()->Settings().quitAfterLastClosed = false;
  // New from the wallet window starts afresh in that window.
  CLVFrame* first = App()->WalletTemplate()->Documents().front()->Frames().front();
  // New is handled inside the existing wallet window, so the document count stays at one.
  ASSERT_TRUE(first->RouteCommand(ID_FILE_NEW));
  ASSERT_EQ(WalletDocuments(), 1);
  // Opens a second untitled wallet in its own window.
  App()->WalletTemplate()->OpenDocumentFile(QString());
  ASSERT_EQ(WalletDocuments(), 2);
  // Closing one of two wallet windows does not end the program.
  App()->WalletTemplate()->Documents().back()->Frames().front()->close();
  Flush();
  EXPECT_FALSE(App()->QuitPosted());
  // Closing the last wallet window ends the program even though the setting says otherwise, and
  // the tray window goes away.
  App()->WalletTemplate()->Documents().front()->Frames().front()->close();
  Flush();
  EXPECT_TRUE(App()->QuitPosted());
  EXPECT_EQ(App()->TrayFrame(), nullptr);
}

TEST_F(StartupTest, ExitChosenWhileAPasswordIsAskedForEndsOnceTheOpenReturns) {
  SetRegistryValue("Logging", 2);
  const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
  ASSERT_TRUE(WriteWallet(path, "pw", {}));
  StartApp();
  // The action runs while the password dialog of the open is up and asks the program to exit, with
  // no password given.
  Driver().Expect([this](QWidget*) { App()->OnAppExit(); });
  // The open returns null, and the exit is only carried out after that.
  EXPECT_EQ(App()->OpenDocumentFile(path), nullptr);
  Flush();
  // The exit was deferred until the open returned, and then the quit was posted.
  EXPECT_TRUE(App()->DeferredExit());
  EXPECT_TRUE(App()->QuitPosted());
  EXPECT_TRUE(
      AnyContains(LogTexts(), QStringLiteral("Setting deferred exit and closing dialog in OnAppExit")));
  // The open that was interrupted leaves no lock folder.
  EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(path)));
}

TEST_F(StartupTest, AnExitWaitingForAnOpenAndCancelledAtASaveQuestionLeavesTheProgramAsBefore) {
  const QString home = WalletPath(QStringLiteral("Home.lockvale4"));
  const QString work = WalletPath(QStringLiteral("Work.lockvale4"));
  ASSERT_TRUE(WriteWallet(home, "pw", {{"Mail", "me", "x", ""}}));
  ASSERT_TRUE(WriteWallet(work, "pw", {}));
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  CLVDocument* homeWallet = App()->OpenDocumentFile(home);
  ASSERT_NE(homeWallet, nullptr);
  // Marked modified, so leaving Home asks whether to save.
  homeWallet->SetModifiedFlag(true);

  // Exit while Work's password is asked for; Home's save question is then cancelled.
  Driver().Expect([this](QWidget*) { App()->OnAppExit(); });
  // The save question for Home is cancelled, which undoes the whole exit.
  Driver().Expect(ModalDriver::Cancel());
  EXPECT_EQ(App()->OpenDocumentFile(work), nullptr);
  Flush();
  ASSERT_TRUE(Driver().AllDone());
  // The deferred exit is cleared, so a later open is not mistaken for the end of the exit.
  EXPECT_FALSE(App()->QuitPosted());
  EXPECT_FALSE(App()->DeferredExit());

  // The program goes on as before: the next open just opens.
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  // This open must succeed and must not set off the exit that was cancelled.
  EXPECT_NE(App()->OpenDocumentFile(work), nullptr);
  Flush();
  EXPECT_FALSE(App()->QuitPosted());
  EXPECT_TRUE(Driver().AllDone());
  EXPECT_TRUE(Driver().Unexpected().empty());
}

TEST_F(StartupTest, ATerminationSignalClosesTheWalletsTheOrderlyWay) {
  const QString path = WalletPath(QStringLiteral("Home.lockvale4"));
  ASSERT_TRUE(WriteWallet(path, "pw", {{"Mail", "me", "x", ""}}));
  StartApp();
  Driver().Expect(ModalDriver::EnterPassword(QStringLiteral("pw")));
  ASSERT_NE(App()->OpenDocumentFile(path), nullptr);
  // The lock folder is there while the wallet is open; its removal below shows the wallet was
  // closed the orderly way.
  ASSERT_TRUE(QFileInfo(ClockvalewinDoc::LockFolderPath(path)).isDir());
  ::raise(SIGTERM);  // as at logout
  QElapsedTimer clock;
  clock.start();
  while (!App()->QuitPosted() && clock.elapsed() < 5000) QTest::qWait(20);
  EXPECT_TRUE(App()->QuitPosted());
  // Shutting down on the signal removed the lock folder.
  EXPECT_FALSE(QFileInfo::exists(ClockvalewinDoc::LockFolderPath(path)));
}

namespace {

// A preference file cut short inside its first record, as a full disk or a crash leaves it.
QByteArray DamagedPreferences(const QString& path) {
  // These 17 bytes are written exactly as given; the caller compares them with the copy the
  // program keeps.
  const QByteArray bytes("\x00\x00\x00\x04\x01\x00\x00\x00\x00\x00\x00\x0A\x56\x00\x45\x00\x52", 17);
  // The preference folder may not exist yet in a fresh test root.
  EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return bytes;
}

QByteArray Contents(const QString& path) {
  QFile file(path);
  // Returns an empty array when the file cannot be opened.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST_F(StartupTest, ADamagedSettingsFileIsToldInASentenceAndTheProgramStartsWithTheDefaults) {
  const QString path = CLVFolders::Paths().preferenceFile;
  const QByteArray damaged = DamagedPreferences(path);
  Driver().Expect(ModalDriver::Ok());
  StartApp();
  ASSERT_EQ(Driver().MessageTexts().size(), 1u);
  const QString kept = path + QStringLiteral(".damaged");
  // One message box with the text from the string table, filled in with the path of the copy that
  // was kept.
  EXPECT_EQ(Driver().MessageTexts()[0], CLVStrings::Get(IDS_SETTINGS_DAMAGED_KEPT).arg(kept));
  EXPECT_EQ(Driver().MessageTitles()[0], QStringLiteral("Lockvale"));
  EXPECT_TRUE(Driver().Unexpected().empty());
  // The damaged file was kept byte for byte under the .damaged name.
  EXPECT_EQ(Contents(kept), damaged);
  // 120 is the value the settings start with, so the damaged contents were not used.
  EXPECT_EQ(App()->Settings().secsIdleSaveAndClose, 120);
  ASSERT_NE(App()->TrayFrame(), nullptr);
  // The new file holds the defaults and starts the next time without a word.
  CAppSettings reread;
  // The defaults were written back: the next load finds nothing damaged and keeps the same
  // installation identifier.
  EXPECT_FALSE(reread.LoadForStart().damaged);
  EXPECT_EQ(reread.pdata_uuid, App()->Settings().pdata_uuid);
}

TEST_F(StartupTest, ATerminationSignalWhileTheSettingsMessageIsUpClosesItAndEndsTheStart) {
  DamagedPreferences(CLVFolders::Paths().preferenceFile);
  bool closedBySignal = false;
  Driver().Expect([&closedBySignal](QWidget* box) {
    // QPointer becomes null if the box is deleted, so the checks below never touch a freed widget.
    QPointer<QWidget> message(box);
    ::raise(SIGTERM);  // as at logout
    // The handler has written to the program's signal pipe; the box's own loop reads it.
    for (int turn = 0; turn < 5 && message && message->isVisible(); ++turn) QCoreApplication::processEvents();
    // The box counts as closed by the signal when it was deleted or hidden within a few turns of
    // the event loop.
    closedBySignal = !message || !message->isVisible();
    // If the signal did not close it, the box is pressed so the start does not hang;
    // closedBySignal stays false and the test fails.
    if (!closedBySignal) ModalDriver::PressOk(box);
  });
  ClockvalewinApp app({}, ClockvalewinApp::Options{QStringLiteral(LV_UI_BUNDLE)});
  // The signal ends the start, so no tray window is made.
  EXPECT_FALSE(app.InitInstance());
  EXPECT_TRUE(closedBySignal);
  EXPECT_EQ(app.TrayFrame(), nullptr);
  // Exit code 0 for an orderly end on the signal, unlike the 1 a failed start gives.
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_TRUE(Driver().AllDone());
}
