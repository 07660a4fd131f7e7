/*
 * Builds the update feed's request line, reads its RSS appcast reply and decides whether a newer
 * build is offered. LVUpdateRequestUrl percent-encodes each query value through
 * LVEncodeUpdateQueryValue. Check fetches the reply into a growing buffer, hands it to
 * LVReadAppcast and compares the enclosure's build with the program's own. The atomic cancelled_
 * flag ties a CancelCheck from another thread to a Check in progress.
 */
#include "CUpdateHttpClient.h"

#include <sys/utsname.h>

#include <cctype>
#include <charconv>
#include <pugixml.hpp>

namespace {

constexpr std::u16string_view kReserved = u"\"<>%\\^[]`+$,@:;/!#?=&";

}  // namespace

std::string LVEncodeUpdateQueryValue(std::u16string_view value) {
  std::string out;
  out.reserve(value.size() * 3);
  for (char16_t unit : value) {
    // Encoding works per UTF-16 unit, not per UTF-8 byte: a space (32) becomes "%20", a tab (9)
    // gives hex "9" padded to "%09", and unit 945 gives "%3B1".
    if (unit < 33 || unit > 122 || kReserved.find(unit) != std::u16string_view::npos) {
      char digits[8];
      const auto [end, error] =
          std::to_chars(digits, digits + sizeof digits, static_cast<unsigned>(unit), 16);
      std::string hex(digits, end);
      for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (hex.size() < 2) hex.insert(hex.begin(), '0');
      out += '%';
      out += hex;
    } else {
      out.push_back(static_cast<char>(unit));  // 33 ... 122: plain ASCII
    }
  }
  return out;
}

std::string LVUpdateRequestUrl(std::string_view feedAddress, const CLVUpdateFacts& facts) {
  const auto number = [](int64_t value) {
    const std::string text = std::to_string(value);
    // Digits and "-" lie within 33 ... 122 and are not reserved, so the number passes through
    // unchanged.
    return LVEncodeUpdateQueryValue(std::u16string(text.begin(), text.end()));
  };
  // No separator is added, so the feed address must already end in "?".
  std::string url(feedAddress);
  url += "bld=" + number(facts.build);
  url += "&freq=" + number(facts.intervalDays);
  url += "&prd=lvw&end=i386";
  url += "&ver=" + LVEncodeUpdateQueryValue(facts.version);
  url += "&mac=" + LVEncodeUpdateQueryValue(facts.mac);
  url += "&sys=" + LVEncodeUpdateQueryValue(facts.system);
  return url;
}

std::optional<CLVAppcastEnclosure> LVReadAppcast(std::string_view xml) {
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size())) return std::nullopt;
  const pugi::xml_node rss = document.document_element();
  if (std::string_view(rss.name()) != "rss") return std::nullopt;
  // Each child() takes the first element of that name. A missing one yields an empty node, so the
  // chain ends in a null enclosure instead of failing partway.
  const pugi::xml_node enclosure = rss.child("channel").child("item").child("enclosure");
  if (!enclosure) return std::nullopt;
  CLVAppcastEnclosure found;
  found.build = enclosure.attribute("sparkle:version").value();
  if (found.build.empty()) return std::nullopt;
  found.shortVersion = enclosure.attribute("sparkle:shortVersionString").value();
  found.url = enclosure.attribute("url").value();
  return found;
}

bool LVUpdateCheckDue(int64_t lastCheckUnixMs, int64_t nowUnixMs, int32_t intervalDays) {
  // Each time is truncated to whole seconds before subtracting. With an interval of 7, a last
  // check at 0 and now at 604,800,000 ms give 604,800 s, which is 7 days, so the check is due.
  const int64_t seconds = nowUnixMs / 1000 - lastCheckUnixMs / 1000;
  return seconds / 86400 >= intervalDays;
}

std::u16string LVKernelRelease() {
  utsname names{};
  if (uname(&names) != 0) return {};
  const std::string_view release(names.release);
  return std::u16string(release.begin(), release.end());
}

CUpdateHttpClient::Outcome CUpdateHttpClient::Check(const std::string& requestUrl, int64_t ownBuild) {
  Outcome outcome;
  CLVUT_AppendBufferDataSource reply;
  reply.Open(CUT_DataSource::kWriteFromStart);
  const int code = Get(reply, CLV_String(requestUrl), false);
  // A transfer that reports success but was cancelled still counts as cancelled. The result stays
  // unset and record stays false, so a failed transfer is never recorded as a check.
  if (code != 0 || cancelled_) {
    outcome.message = cancelled_ || code == kCancelled ? kStringCancelled : kStringNetworkFailed;
    return outcome;
  }
  const auto enclosure = LVReadAppcast(reply.Contents().AsStringView());
  if (!enclosure) {
    outcome.result = -1;
    outcome.message = kStringNoUpdate;
    return outcome;
  }
  int64_t build = 0;
  const char* first = enclosure->build.data();
  const char* last = first + enclosure->build.size();
  // std::from_chars leaves build at 0 when no digit leads or the number overflows, so such a feed
  // reads as no newer build.
  std::from_chars(first, last, build);  // like a C conversion: the leading digits, else 0
  outcome.result = build > ownBuild ? 1 : 0;
  outcome.record = true;
  if (*outcome.result == 1) {
    outcome.message = kStringUpdateAvailable;
    outcome.downloadUrl = enclosure->url;
    outcome.shortVersion = enclosure->shortVersion;
  } else {
    outcome.message = kStringNoUpdate;
  }
  return outcome;
}

void CUpdateHttpClient::CancelCheck() {
  // The flag is set before the abort, so a Get that returns because of it already finds cancelled_
  // true.
  cancelled_ = true;
  Cancel();
}
