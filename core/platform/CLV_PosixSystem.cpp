#include "platform/CLV_PosixSystem.h"

#include <sys/random.h>
#include <sys/stat.h>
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
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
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

// What decides the host's zone: TZ when it is set, else the system's zone file (the link that
// names it, and when the file itself last changed).
std::string ZoneSetting() {
  if (const char* tz = std::getenv("TZ")) return std::string("TZ=") + tz;
  std::string setting = "localtime:";
  std::error_code error;
  setting += std::filesystem::read_symlink("/etc/localtime", error).string();
  struct stat info {};
  if (::stat("/etc/localtime", &info) == 0) {
    setting += ":" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" +
               std::to_string(info.st_ino);
  }
  return setting;
}

// A thread's ICU formatters, calendar and the host zone they use. Making them is far dearer than
// using them (an export formats two dates per entry), so they are kept while the zone setting
// and the default locale stay what they were when they were made. Each thread has its own, as an
// ICU formatter must not be used by two threads at once.
class DateTools {
 public:
  // Made anew for a change of the zone or the locale, looked for at every call outside a run.
  static DateTools& ForThisThread() {
    thread_local DateTools tools;
    if (runs == 0) tools.Refresh();
    return tools;
  }

  // How many LVDateFormattingRun the thread holds.
  static thread_local int runs;

  // Null when ICU cannot make a formatter for the pattern.
  icu::DateFormat* Formatter(const std::u16string& icuPattern) {
    auto found = formats_.find(icuPattern);
    if (found != formats_.end()) return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format;
    if (icuPattern.empty()) {
      format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale_));
    } else {
      format = std::make_unique<icu::SimpleDateFormat>(
          icu::UnicodeString(icuPattern.data(), static_cast<int32_t>(icuPattern.size())), locale_, status);
    }
    if (!format || U_FAILURE(status)) return nullptr;
    format->setTimeZone(*zone_);
    // A program uses a handful of patterns; one made from outside text cannot fill the cache.
    if (formats_.size() >= kMostPatterns) formats_.clear();
    return formats_.emplace(icuPattern, std::move(format)).first->second.get();
  }

  icu::Calendar* Calendar() {
    if (!calendar_) {
      UErrorCode status = U_ZERO_ERROR;
      calendar_.reset(icu::Calendar::createInstance(*zone_, status));
      if (U_FAILURE(status)) calendar_.reset();
    }
    return calendar_.get();
  }

 private:
  static constexpr size_t kMostPatterns = 16;

  void Refresh() {
    std::string setting = ZoneSetting();
    const icu::Locale& locale = icu::Locale::getDefault();
    if (zone_ && setting == zoneSetting_ && locale == locale_) return;
    formats_.clear();
    calendar_.reset();
    ::tzset();
    zone_.reset(icu::TimeZone::detectHostTimeZone());
    zoneSetting_ = std::move(setting);
    locale_ = locale;
  }

  std::string zoneSetting_;
  icu::Locale locale_;
  std::unique_ptr<icu::TimeZone> zone_;
  std::map<std::u16string, std::unique_ptr<icu::DateFormat>> formats_;
  std::unique_ptr<icu::Calendar> calendar_;
};

}  // namespace

thread_local int DateTools::runs = 0;

LVDateFormattingRun::LVDateFormattingRun() {
  DateTools::ForThisThread();
  ++DateTools::runs;
}

LVDateFormattingRun::~LVDateFormattingRun() {
  --DateTools::runs;
}

std::u16string CLV_PosixSystem::FormatLocalTime(int64_t unixSeconds, const std::u16string& icuPattern) {
  icu::DateFormat* format = DateTools::ForThisThread().Formatter(icuPattern);
  if (format == nullptr) return {};
  icu::UnicodeString text;
  format->format(static_cast<UDate>(unixSeconds) * 1000.0, text);
  return std::u16string(text.getBuffer(), static_cast<size_t>(text.length()));
}

void CLV_PosixSystem::LocalDate(int64_t unixSeconds, int& year, int& month, int& day) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Calendar* calendar = DateTools::ForThisThread().Calendar();
  if (calendar != nullptr) calendar->setTime(static_cast<UDate>(unixSeconds) * 1000.0, status);
  if (calendar == nullptr || U_FAILURE(status)) {
    year = month = day = 0;
    return;
  }
  year = calendar->get(UCAL_YEAR, status);
  month = calendar->get(UCAL_MONTH, status) + 1;
  day = calendar->get(UCAL_DATE, status);
}
