#pragma once
// The update check's network half: the request line sent to the update feed, the appcast read
// back, and the client that fetches it. Nothing here touches a window; the progress dialog runs
// Check on its worker thread and cancels it from the user-interface thread.
//
// The feed is an RSS appcast: rss / channel / first item / first enclosure, whose
// "sparkle:version" is a build number, "sparkle:shortVersionString" a version for people and
// "url" the download address.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "CProcUrl.h"

// What the program tells the feed about itself and the machine.
struct CLVUpdateFacts {
  int64_t build = 0;         // the fourth component of the program's version
  int32_t intervalDays = 7;  // updateIntervalDays
  std::u16string version;    // the version without its build component, "4.8.1"
  std::u16string mac;        // empty: the hardware address is private and never sent
  std::u16string system;     // the kernel release
};

// The query value as the feed expects it: every unit below 33 or above 122, and each of
// "<>%\^[]`+$,@:;/!#?=& and the double quote, becomes "%" and its value in uppercase hex (at
// least two digits); everything else is copied.
std::string LVEncodeUpdateQueryValue(std::u16string_view value);

// The feed address (ending in "?") followed by the query in the feed's fixed order.
std::string LVUpdateRequestUrl(std::string_view feedAddress, const CLVUpdateFacts& facts);

struct CLVAppcastEnclosure {
  std::string build;  // "sparkle:version", never empty
  std::string shortVersion;
  std::string url;
};

// The first enclosure of the appcast; nothing when the reply does not parse, an element is
// missing, or "sparkle:version" is absent or empty.
std::optional<CLVAppcastEnclosure> LVReadAppcast(std::string_view xml);

// Whole days between the last check and now (rounded towards zero) reached the interval.
bool LVUpdateCheckDue(int64_t lastCheckUnixMs, int64_t nowUnixMs, int32_t intervalDays);

// The running kernel's release ("6.1.0-18-amd64"); empty when it cannot be told.
std::u16string LVKernelRelease();

class CUpdateHttpClient : public CProcUrl {
 public:
  static constexpr uint32_t kStringChecking = 121;
  static constexpr uint32_t kStringNoUpdate = 126;
  static constexpr uint32_t kStringUpdateAvailable = 127;
  static constexpr uint32_t kStringCancelling = 129;
  static constexpr uint32_t kStringNetworkFailed = 130;
  static constexpr uint32_t kStringCancelled = 132;

  struct Outcome {
    // 1 a newer build, 0 none, -1 a feed of the wrong shape; unset after a failed transfer.
    std::optional<int> result;
    // The message to show: 126, 127, 130 or 132.
    uint32_t message = kStringNetworkFailed;
    // Only a feed that answered properly counts as a check (LastUpdateCheck is set).
    bool record = false;
    std::string downloadUrl;
    std::string shortVersion;
  };

  using CProcUrl::CProcUrl;

  // GETs the request line and reads the reply against the program's own build number.
  Outcome Check(const std::string& requestUrl, int64_t ownBuild);
  // From any thread: aborts the transfer; Check then reports 132.
  void CancelCheck();
  bool Cancelled() const { return cancelled_; }

 private:
  std::atomic<bool> cancelled_{false};
};
