// Auto-type through the desktop portal, against the real xdg-desktop-portal front end on a
// session bus of the test's own, with a backend of the test's (PortalBackend) in the desktop's
// place. What the front end forwards to the backend is what a desktop would get: the keysyms and
// the session they belong to, the devices asked for, the closing of sessions and of requests.
//
// What these tests leave untested, because no desktop's own backend can run here (KWin cannot
// start in this container, GNOME's portal needs a running GNOME Shell):
//  - that a desktop types the keysyms it is handed into the window in front, and on which key:
//    characters outside the user's layout depend on the desktop (Mutter maps a spare key, KWin
//    5.27 only finds keysyms its layout has);
//  - the desktop's question to the user, and a restore token granting a later session without
//    it: the front end here (1.16) offers version 1 of the remote desktop, without restore
//    tokens, so the version-2 path (persist_mode, restore_token, the token kept in the protected
//    storage and handed back) runs only against a stand-in of the front end (PortalStandIn),
//    never against a real one, nor against a desktop that honours the token;
//  - a desktop ending a session on its own, and the global shortcut's key as a desktop lets the
//    user choose it.

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <string>

#include "PortalBus.h"
#include "platform/CProtectedData.h"
#include "platform/PortalGlobalShortcut.h"
#include "platform/PortalKeyboardSynthesizer.h"
#include "platform/PortalRequest.h"
#include "runtime/CLV_System.h"
#include "support/TestClock.h"
#include "ui/LVAutoTyper.h"

namespace {

using Key = PortalBackend::Key;
using Unavailable = KeyboardSynthesizer::Unavailable;

#define SKIP_WITHOUT_PORTAL(bus) \
  if (!(bus).Ready()) GTEST_SKIP() << "no portal front end to test against: " << (bus).Why().toStdString()

PortalKeyboardSynthesizer::Options OptionsOn(PortalBus& bus) {
  PortalKeyboardSynthesizer::Options options;
  options.bus = bus.Client();
  // The front end here offers version 1: the test takes what this program refuses by default.
  options.minimumVersion = 1;
  options.answerTimeout = std::chrono::milliseconds(5000);
  options.permissionTimeout = std::chrono::milliseconds(1500);
  return options;
}

// What the front end has forwarded once it has forwarded count keys (it forwards them without
// waiting for the backend, so they can still be under way when the call returns).
PortalBackend::Record RecordedAfter(PortalBus& bus, size_t count) {
  QElapsedTimer waited;
  waited.start();
  while (bus.Backend().Recorded().keys.size() < count && waited.elapsed() < 10000) QTest::qWait(10);
  return bus.Backend().Recorded();
}

std::vector<Key> Stroked(const QString& session, const std::vector<uint32_t>& keysyms) {
  std::vector<Key> keys;
  for (uint32_t keysym : keysyms) {
    keys.push_back(Key{session, static_cast<int32_t>(keysym), 1});
    keys.push_back(Key{session, static_cast<int32_t>(keysym), 0});
  }
  return keys;
}

TEST(PortalKeysyms, EveryCharacterHasOne) {
  struct Case {
    char32_t character;
    uint32_t keysym;
  };
  for (const Case& c :
       {Case{U'a', XKB_KEY_a}, Case{U'A', XKB_KEY_A}, Case{U'\t', XKB_KEY_Tab}, Case{U'\r', XKB_KEY_Return},
        Case{U'ä', XKB_KEY_adiaeresis}, Case{U'€', XKB_KEY_EuroSign}, Case{U'ж', XKB_KEY_Cyrillic_zhe},
        Case{U'𝄞', 0x0101D11Eu}, Case{U'\u2603', 0x01002603u}, Case{U'\xD800', XKB_KEY_NoSymbol}}) {
    EXPECT_EQ(PortalKeyboardSynthesizer::KeysymFor(c.character), c.keysym)
        << std::hex << static_cast<uint32_t>(c.character);
  }
}

TEST(PortalTyping, UserNameTabPasswordAndEnterReachTheDesktopAsKeysyms) {
  PortalBus bus;
  SKIP_WITHOUT_PORTAL(bus);
  Unavailable why = Unavailable::kNone;
  auto keyboard = PortalKeyboardSynthesizer::Open(OptionsOn(bus), &why);
  ASSERT_NE(keyboard, nullptr) << static_cast<int>(why) << "\n" << bus.FrontEndLog().toStdString();
  const PortalBackend::Record opened = bus.Backend().Recorded();
  ASSERT_EQ(opened.remoteSessions.size(), 1);
  // The front end names the session; the one this program holds is the one the desktop has.
  EXPECT_EQ(opened.remoteSessions.front(), keyboard->SessionHandle());
  EXPECT_EQ(opened.selectOptions.value(QStringLiteral("types")).toUInt(),
            PortalKeyboardSynthesizer::kKeyboardDevice);
  // A version-1 portal knows nothing of keeping the grant: nothing is asked of it.
  EXPECT_FALSE(opened.selectOptions.contains(QStringLiteral("persist_mode")));

  TestClock clock;
  LVAutoTyper typer(*keyboard, clock);
  LVAutoTypeOptions options;
  options.substitute = true;
  EXPECT_EQ(
      typer.Type(0, keyboard->ForegroundWindow(), u"anna", u"p\u00e4\u20ac\U0001D11E\u0436\u00b6", options),
      LVAutoTyper::kCompleted);
  const std::vector<Key> expected =
      Stroked(keyboard->SessionHandle(),
              {XKB_KEY_a, XKB_KEY_n, XKB_KEY_n, XKB_KEY_a, XKB_KEY_Tab, XKB_KEY_p, XKB_KEY_adiaeresis,
               XKB_KEY_EuroSign, 0x0101D11E, XKB_KEY_Cyrillic_zhe, XKB_KEY_Return});
  EXPECT_EQ(RecordedAfter(bus, expected.size()).keys, expected);
}

TEST(PortalTyping, ClosesItsSessionWhenItGoes) {
  PortalBus bus;
  SKIP_WITHOUT_PORTAL(bus);
  auto keyboard = PortalKeyboardSynthesizer::Open(OptionsOn(bus), nullptr);
  ASSERT_NE(keyboard, nullptr);
  const QString session = keyboard->SessionHandle();
  keyboard.reset();
  QElapsedTimer waited;
  waited.start();
  while (bus.Backend().Recorded().closedSessions.isEmpty() && waited.elapsed() < 10000) QTest::qWait(10);
  EXPECT_EQ(bus.Backend().Recorded().closedSessions, QStringList{session});
}

TEST(PortalTyping, AKeyTheDesktopNoLongerTakesFailsTheRun) {
  PortalBus bus;
  SKIP_WITHOUT_PORTAL(bus);
  auto keyboard = PortalKeyboardSynthesizer::Open(OptionsOn(bus), nullptr);
  ASSERT_NE(keyboard, nullptr);
  // The session ends under the typing (closed here as the desktop or the user would end it).
  ASSERT_EQ(LVPortal::Call(bus.Client(), keyboard->SessionHandle(), LVPortal::kSessionInterface,
                           QStringLiteral("Close"), {}, std::chrono::milliseconds(5000)),
            QString());
  TestClock clock;
  LVAutoTyper typer(*keyboard, clock);
  EXPECT_EQ(typer.Type(0, keyboard->ForegroundWindow(), u"anna", u"secret", LVAutoTypeOptions{}),
            LVAutoTyper::kKeyFailed);
  EXPECT_TRUE(keyboard->Failed());
  EXPECT_TRUE(bus.Backend().Recorded().keys.empty());
}

// Every way a session is not granted is a refusal, never a keyboard that types nowhere.
TEST(PortalTyping, ARequestNotGrantedOpensNoKeyboard) {
  struct Case {
    const char* name;
    PortalBackend::Answers answers;
  };
  PortalBackend::Answers cancelledCreate;
  cancelledCreate.createSession = 1;
  PortalBackend::Answers failedSelect;
  failedSelect.selectDevices = 2;
  PortalBackend::Answers cancelledStart;
  cancelledStart.start = 1;
  PortalBackend::Answers noKeyboard;
  noKeyboard.grantedDevices = 2;  // a pointer only
  PortalBackend::Answers unanswered;
  unanswered.answerStart = false;
  for (const Case& c : {Case{"session cancelled", cancelledCreate}, Case{"devices refused", failedSelect},
                        Case{"start cancelled", cancelledStart}, Case{"no keyboard granted", noKeyboard},
                        Case{"start not answered", unanswered}}) {
    SCOPED_TRACE(c.name);
    PortalBus bus;
    SKIP_WITHOUT_PORTAL(bus);
    bus.Backend().SetAnswers(c.answers);
    Unavailable why = Unavailable::kNone;
    EXPECT_EQ(PortalKeyboardSynthesizer::Open(OptionsOn(bus), &why), nullptr);
    EXPECT_EQ(why, Unavailable::kPortalRefused);
    if (!c.answers.answerStart) {
      // The question the desktop may still show goes away with the request.
      QElapsedTimer waited;
      waited.start();
      while (bus.Backend().Recorded().closedRequests.isEmpty() && waited.elapsed() < 10000) QTest::qWait(10);
      EXPECT_EQ(bus.Backend().Recorded().closedRequests.size(), 1);
    }
  }
}

TEST(PortalTyping, NotChosenBelowTheVersionThatKeepsTheGrant) {
  PortalBus bus;
  SKIP_WITHOUT_PORTAL(bus);
  EXPECT_TRUE(PortalKeyboardSynthesizer::Offered(bus.Client(), 1, std::chrono::milliseconds(5000)));
  const uint32_t version =
      LVPortal::Property(bus.Client(), QStringLiteral("org.freedesktop.portal.RemoteDesktop"),
                         QStringLiteral("version"), std::chrono::milliseconds(5000))
          .toUInt();
  EXPECT_EQ(PortalKeyboardSynthesizer::Offered(bus.Client(), PortalKeyboardSynthesizer::kRestoreTokenVersion,
                                               std::chrono::milliseconds(5000)),
            version >= PortalKeyboardSynthesizer::kRestoreTokenVersion);
  PortalKeyboardSynthesizer::Options options = OptionsOn(bus);
  options.minimumVersion = version + 1;
  Unavailable why = Unavailable::kNone;
  EXPECT_EQ(PortalKeyboardSynthesizer::Open(options, &why), nullptr);
  EXPECT_EQ(why, Unavailable::kWaylandOnly);
  EXPECT_TRUE(bus.Backend().Recorded().remoteSessions.isEmpty());
}

TEST(PortalShortcut, ThePressOfTheRegisteredShortcutReachesTheProgram) {
  PortalBus bus;
  SKIP_WITHOUT_PORTAL(bus);
  ASSERT_TRUE(PortalGlobalShortcut::Offered(bus.Client(), std::chrono::milliseconds(5000)));
  PortalGlobalShortcut shortcut(bus.Client(), nullptr, std::chrono::milliseconds(5000),
                                std::chrono::milliseconds(5000));
  ASSERT_EQ(shortcut.Register(QStringLiteral("Auto-Type"), QString()), QString())
      << bus.FrontEndLog().toStdString();
  const PortalBackend::Record bound = bus.Backend().Recorded();
  ASSERT_EQ(bound.shortcutSessions.size(), 1);
  EXPECT_EQ(bound.shortcutIds, QStringList{QString::fromLatin1(PortalGlobalShortcut::kAutoTypeId)});
  EXPECT_EQ(bound.shortcutDescriptions, QStringList{QStringLiteral("Auto-Type")});

  QSignalSpy activated(&shortcut, &PortalGlobalShortcut::Activated);
  // Another shortcut of the session is not auto-type's.
  bus.Backend().Activate(bound.shortcutSessions.front(), QStringLiteral("something-else"));
  bus.Backend().Activate(bound.shortcutSessions.front(),
                         QString::fromLatin1(PortalGlobalShortcut::kAutoTypeId));
  EXPECT_TRUE(activated.wait(10000));
  EXPECT_EQ(activated.count(), 1);
}

TEST(PortalShortcut, ARefusedBindingIsNotRegistered) {
  PortalBus bus;
  SKIP_WITHOUT_PORTAL(bus);
  PortalBackend::Answers refuse;
  refuse.bindShortcuts = 1;
  bus.Backend().SetAnswers(refuse);
  PortalGlobalShortcut shortcut(bus.Client(), nullptr, std::chrono::milliseconds(5000),
                                std::chrono::milliseconds(5000));
  EXPECT_NE(shortcut.Register(QStringLiteral("Auto-Type"), QString()), QString());
  EXPECT_FALSE(shortcut.Registered());
}

}  // namespace

namespace {

// Against the stand-in of a version-2 front end: the user allows the keyboard once.
TEST(PortalRestoreToken, TheGrantIsKeptProtectedAndHandedBackForTheNextSession) {
  PortalStandIn standIn;
  PortalBus bus(standIn);
  SKIP_WITHOUT_PORTAL(bus);
  QTemporaryDir keys;
  ASSERT_TRUE(keys.isValid());
  // The protected records live in the preference store: the test's own, put back afterwards.
  CLV_System::SetPreferenceFile(keys.filePath(QStringLiteral("preferences")).toStdString());
  const std::unique_ptr<void, void (*)(void*)> restore(&keys,
                                                       [](void*) { CLV_System::SetPreferenceFile({}); });
  CProtectedData store(keys.path().toStdString(), CLVUserKey::Store::kKeyFileOnly);
  PortalKeyboardSynthesizer::Options options;  // the version this program asks for by default
  options.bus = bus.Client();
  options.tokens = &store;
  options.answerTimeout = std::chrono::milliseconds(5000);
  options.permissionTimeout = std::chrono::milliseconds(5000);

  ASSERT_NE(PortalKeyboardSynthesizer::Open(options, nullptr), nullptr);
  ASSERT_NE(PortalKeyboardSynthesizer::Open(options, nullptr), nullptr);
  const std::vector<QVariantMap> selections = standIn.Selections();
  ASSERT_EQ(selections.size(), 2u);
  for (const QVariantMap& selection : selections) {
    EXPECT_EQ(selection.value(QStringLiteral("persist_mode")).toUInt(),
              PortalKeyboardSynthesizer::kPersistUntilRevoked);
  }
  EXPECT_FALSE(selections[0].contains(QStringLiteral("restore_token")))
      << "nothing to restore the first time";
  EXPECT_EQ(selections[1].value(QStringLiteral("restore_token")).toString(), QStringLiteral("token-1"));
  // Each session's token is good for the next one only.
  EXPECT_EQ(store.LoadText(PortalKeyboardSynthesizer::kRestoreTokenRecord).ToStdString(), "token-2");
}

}  // namespace
