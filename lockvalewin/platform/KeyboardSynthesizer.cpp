#include "platform/KeyboardSynthesizer.h"

#include <mutex>
#include <utility>

#include "platform/CProtectedData.h"
#include "platform/PortalKeyboardSynthesizer.h"
#include "platform/WaylandKeyboardSynthesizer.h"
#include "platform/X11KeyboardSynthesizer.h"
#include "runtime/CLV_System.h"

namespace {

std::mutex factoryLock;
KeyboardSynthesizer::Factory& CurrentFactory() {
  static KeyboardSynthesizer::Factory factory;
  return factory;
}

// On Wayland the compositor's virtual keyboard reaches native programs and XWayland's alike; XTest
// reaches only the latter, so it is what remains when the compositor offers no virtual keyboard.
std::unique_ptr<KeyboardSynthesizer> OpenForSession(KeyboardSynthesizer::Unavailable* why) {
  KeyboardSynthesizer::Unavailable wayland = KeyboardSynthesizer::Unavailable::kNoDisplay;
  if (auto opened = WaylandKeyboardSynthesizer::Open(&wayland)) return opened;
  // GNOME and KDE Plasma offer programs no virtual keyboard; their desktop portal types instead,
  // once the user allowed it. A refusal is the user's answer, not a reason to type elsewhere.
  if (wayland == KeyboardSynthesizer::Unavailable::kWaylandOnly) {
    PortalKeyboardSynthesizer::Options options;
    if (PortalKeyboardSynthesizer::Offered(options.bus, options.minimumVersion, options.answerTimeout)) {
      CProtectedData tokens(CLV_System::PreferenceFile().parent_path());
      options.tokens = &tokens;
      return PortalKeyboardSynthesizer::Open(options, why);
    }
  }
  auto opened = X11KeyboardSynthesizer::Open(why);
  if (!opened && wayland == KeyboardSynthesizer::Unavailable::kWaylandOnly) *why = wayland;
  return opened;
}

}  // namespace

std::unique_ptr<KeyboardSynthesizer> KeyboardSynthesizer::Open(Unavailable* why) {
  Factory factory;
  {
    const std::lock_guard<std::mutex> guard(factoryLock);
    factory = CurrentFactory();
  }
  Unavailable reason = Unavailable::kNone;
  std::unique_ptr<KeyboardSynthesizer> opened = factory ? factory(&reason) : OpenForSession(&reason);
  if (why != nullptr) *why = opened ? Unavailable::kNone : reason;
  return opened;
}

void KeyboardSynthesizer::SetFactory(Factory factory) {
  const std::lock_guard<std::mutex> guard(factoryLock);
  CurrentFactory() = std::move(factory);
}
