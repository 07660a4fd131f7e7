#include "platform/KeyboardSynthesizer.h"

#include <mutex>
#include <utility>

#include "platform/X11KeyboardSynthesizer.h"

namespace {

std::mutex factoryLock;
KeyboardSynthesizer::Factory& CurrentFactory() {
  static KeyboardSynthesizer::Factory factory;
  return factory;
}

}  // namespace

std::unique_ptr<KeyboardSynthesizer> KeyboardSynthesizer::Open(Unavailable* why) {
  Factory factory;
  {
    const std::lock_guard<std::mutex> guard(factoryLock);
    factory = CurrentFactory();
  }
  Unavailable reason = Unavailable::kNone;
  std::unique_ptr<KeyboardSynthesizer> opened =
      factory ? factory(&reason) : X11KeyboardSynthesizer::Open(&reason);
  if (why != nullptr) *why = opened ? Unavailable::kNone : reason;
  return opened;
}

void KeyboardSynthesizer::SetFactory(Factory factory) {
  const std::lock_guard<std::mutex> guard(factoryLock);
  CurrentFactory() = std::move(factory);
}
