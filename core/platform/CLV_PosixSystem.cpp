#include "platform/CLV_PosixSystem.h"

#include <sys/random.h>
#include <sys/syscall.h>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "runtime/CLV_Exception.h"

int64_t CLV_PosixSystem::UnixMillisecondsNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void CLV_PosixSystem::RandomBytes(void* buffer, size_t n) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::getrandom(bytes + done, n - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Without the system's generator no secret may be made: stop rather than make a weak one.
      LV_THROW("Can't get random numbers", "CLV_PosixSystem::RandomBytes");
    }
    done += static_cast<size_t>(got);
  }
}

std::filesystem::path CLV_PosixSystem::ExecutableFolder() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return exe.parent_path();
}

int32_t CLV_PosixSystem::ThreadNumber() {
  return static_cast<int32_t>(::syscall(SYS_gettid));
}

void CLV_PosixSystem::DefaultBeep() {
  // The terminal bell, when there is a terminal to ring; the application installs its own beep.
  if (::isatty(STDERR_FILENO)) {
    const char bell = '\a';
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, &bell, 1);
  }
}

namespace {
// The zone of the host as it is now (TZ may change while the process runs).
std::unique_ptr<icu::TimeZone> HostZone() {
  ::tzset();
  return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
}
}  // namespace

std::u16string CLV_PosixSystem::FormatLocalTime(int64_t unixSeconds, const std::u16string& icuPattern) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = icu::Locale::getDefault();
  std::unique_ptr<icu::DateFormat> format;
  if (icuPattern.empty()) {
    format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
  } else {
    format = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString(icuPattern.data(), static_cast<int32_t>(icuPattern.size())), locale, status);
  }
  if (!format || U_FAILURE(status)) return {};
  format->adoptTimeZone(HostZone().release());
  icu::UnicodeString text;
  format->format(static_cast<UDate>(unixSeconds) * 1000.0, text);
  return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

void CLV_PosixSystem::LocalDate(int64_t unixSeconds, int& year, int& month, int& day) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(HostZone().release(), status));
  if (U_FAILURE(status)) {
    year = month = day = 0;
    return;
  }
  calendar->setTime(static_cast<UDate>(unixSeconds) * 1000.0, status);
  year = calendar->get(UCAL_YEAR, status);
  month = calendar->get(UCAL_MONTH, status) + 1;
  day = calendar->get(UCAL_DATE, status);
}
