#include "ui/LVAutoTypeTrigger.h"

#include <cstdio>
#include <optional>

#include "platform/CLVInstanceChannel.h"

namespace {

// A key binding runs this while the desktop is busy starting programs: the running instance gets
// longer than a start's hand-off to answer.
constexpr int kAnswerTimeoutMs = 2000;

}  // namespace

int LVSendAutoTypeTrigger() {
  const uint32_t message = LVRegisteredMessage();
  const std::optional<uint32_t> answer = CLVInstanceClient::SendMessage(message, 0, 0, kAnswerTimeoutMs);
  if (!answer.has_value() || *answer != message ||
      !CLVInstanceClient::PostMessage(message, kLVHandOffAutoType, 0, kAnswerTimeoutMs)) {
    std::fputs(
        "lockvalewin: Lockvale is not running, so nothing can be typed: open a wallet and the "
        "auto-type window of an entry first.\n",
        stderr);
    return 1;
  }
  return 0;
}
