/*
 * Keeps the application's settings in memory and moves them to and from the preference store
 * through CLV_System. A table of FieldSpec rows pairs each plain setting's key with a pointer to
 * its member and a default. SetDefaults, Load and Save all walk that table in the same order and
 * differ only in the direction of the copy. The two times, the file sync list and the identifier
 * follow the table with rules of their own. LoadForStart is the checked way in: it tests the store
 * first and, when the store is damaged, moves the file aside and starts from defaults.
 */
#include "app/CAppSettings.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <array>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/CLV_Exception.h"
#include "runtime/CLV_MemoryBlock.h"
#include "runtime/CLV_System.h"

namespace {

using IntMember = int32_t CAppSettings::*;
using BoolMember = bool CAppSettings::*;
using TextMember = QString CAppSettings::*;

// One table row holds the store key, the member it fills and its default. The alternative the
// variant holds decides whether the value is stored as an integer, as 0 or 1, or as text.
struct FieldSpec {
  std::u16string_view key;
  std::variant<IntMember, BoolMember, TextMember> member;
  // Used for integer and flag members only. For a flag, any value other than 0 means true.
  int32_t defaultNumber = 0;
  // Read only for text members. Rows that give none default to the empty text.
  std::u16string_view defaultText = {};
};

// The plain values, in the order in which the file is read and written. "VERS" is always saved as
// 1. The time values, "KLFL" and "UUID" follow with rules of their own.
const std::array<FieldSpec, 40> kFields = {{
    {u"VERS", &CAppSettings::version, 1},
    {u"IDTP", &CAppSettings::itemDisplayType, 1},
    {u"CLRR", &CAppSettings::collapseRows, 1},
    {u"KQALC", &CAppSettings::quitAfterLastClosed, 1},
    {u"IDCF", &CAppSettings::intialDocFocus, 2},
    {u"ULMO", &CAppSettings::updateLastModifiedOnOpen, 0},
    {u"RIAD", &CAppSettings::recordItemAccessDate, 0},
    {u"AUTS", &CAppSettings::autoTypeSubstitute, 1},
    {u"ATSB", &CAppSettings::autoTypeStartBeep, 0},
    {u"ATEB", &CAppSettings::autoTypeEndBeep, 0},
    {u"ATSG", &CAppSettings::autoTypeShowGlobal, 1},
    {u"ATSI", &CAppSettings::autoTypeShowInstructions, 1},
    {u"SCAT", &CAppSettings::secsClearAutoType, 60},
    {u"SRTB", &CAppSettings::secsReverttoBullets, 30},
    {u"SCCB", &CAppSettings::secsClearClipboard, 30},
    {u"SCFS", &CAppSettings::secsCloseFullScreen, 30},
    {u"SISC", &CAppSettings::secsIdleSaveAndClose, 120},
    {u"CHFU", &CAppSettings::checkForUpdates, 1},
    {u"UPID", &CAppSettings::updateIntervalDays, 7},
    {u"PWGT", &CAppSettings::pwGenType, 1},
    {u"PGTM", &CAppSettings::pwGenTemplates, 0, u"##xX#xX#xX#"},
    {u"PWSO", &CAppSettings::pwSaveOldOnGenerate, 1},
    {u"PWCD", &CAppSettings::pwColorDigits, 1},
    {u"PWSS", &CAppSettings::pwShowSamples, 1},
    {u"SURL", &CAppSettings::showURLShortcut, 1},
    {u"SUSR", &CAppSettings::showUsernameShortcut, 1},
    {u"SPWS", &CAppSettings::showPasswordShortcut, 1},
    {u"SAUT", &CAppSettings::showAutoTypeShortcut, 1},
    {u"SCIN", &CAppSettings::showCategoriesInRows, 1},
    {u"LTBH", &CAppSettings::listTabBehavior, 2},
    {u"LEBH", &CAppSettings::listEditBehavior, 2},
    {u"LFSZ", &CAppSettings::listFontSize, 3},
    {u"DFFL", &CAppSettings::defaultFile, 0},
    {u"SYFN", &CAppSettings::syncFileName, 0},
    {u"SYFS", &CAppSettings::syncFileStyle, 0},
    {u"VIST", &CAppSettings::visualStyle, 1},
    {u"CNPW", &CAppSettings::confirmPW, 1},
    {u"SASR", &CAppSettings::acceptSyncRequests, 0},
    {u"SLSS", &CAppSettings::logSyncStatuc, 0},
    {u"IVSI", &CAppSettings::syncInterval, -1},
}};

// Used in Save only to recognise the version row, which is written as a constant, not from its
// member.
constexpr std::u16string_view kKeyVersion = u"VERS";
constexpr std::u16string_view kKeyLastTimedSync = u"LTSD";
constexpr std::u16string_view kKeyFileSyncList = u"KLFL";
constexpr std::u16string_view kKeyUUID = u"UUID";
constexpr std::u16string_view kKeyLastUpdateCheck = u"CHLU";

// The text is read with room for one unit more than the record keeps, so that the cut below sees
// whether it would split a surrogate pair.
constexpr size_t kTextBufferChars = CAppSettings::kMaxTextLength + 2;

// Views the QString's own UTF-16 buffer without copying, so the view is valid only while that
// string lives unchanged.
std::u16string_view View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Cuts a text to the longest length the record keeps, never between the two halves of a
// surrogate pair (half a pair would turn into a replacement character in the file).
QString CutText(std::u16string_view text) {
  size_t length = text.size();
  if (length > static_cast<size_t>(CAppSettings::kMaxTextLength)) {
    length = CAppSettings::kMaxTextLength;
    // If the limit were 4, a text of 6 units whose fourth unit is a high surrogate would be cut to
    // 3, dropping the whole pair instead of keeping its first half.
    if (QChar::isHighSurrogate(text[length - 1])) --length;
  }
  return ToQString(text.substr(0, length));
}

QString ReadText(std::u16string_view key, std::u16string_view defaultValue) {
  const std::u16string stored = CLV_System::GetPreferenceString(key, defaultValue, kTextBufferChars);
  return CutText(stored);
}

// A time is taken only from a record of exactly the structure's size.
bool ReadTime(std::u16string_view key, SYSTEMTIME& time) {
  CLV_MemoryBlock data;
  // A missing record, or one of any other length, leaves time untouched and returns false. Load
  // then sets its own fallback.
  if (!CLV_System::GetPreferenceData(key, data) || data.Length() != kSystemTimeBytes) return false;
  time = SystemTimeFromBytes(data.Bytes());
  return true;
}

void WriteTime(std::u16string_view key, const SYSTEMTIME& time) {
  const auto bytes = SystemTimeToBytes(time);
  // Always writes exactly kSystemTimeBytes bytes, the only length ReadTime accepts, so a saved
  // time reads back.
  CLV_System::SetPreferenceData(key, CLV_MemoryBlock(bytes.data(), kSystemTimeBytes));
}

void LogLine(const QString& line) {
  CLV_System::LogWrite(View(line));
}

}  // namespace

CAppSettings::CAppSettings() {
  SetDefaults();
}

// Sets every table member from its row, then the values outside the table. fileSyncList is not
// touched here, which is why LoadForStart clears it after each call.
void CAppSettings::SetDefaults() {
  for (const FieldSpec& field : kFields) {
    if (const auto* member = std::get_if<IntMember>(&field.member)) {
      this->** member = field.defaultNumber;
    } else if (const auto* flag = std::get_if<BoolMember>(&field.member)) {
      this->** flag = field.defaultNumber != 0;
    } else {
      this->*std::get<TextMember>(field.member) = ToQString(field.defaultText);
    }
  }
  // These are the same fallbacks Load uses when the time records are unreadable.
  lastTimedSync = SystemTimeYear2000();
  pdata_uuid.clear();
  LastUpdateCheck = SystemTimeNow();
}

void CAppSettings::Load() {
  const Guard guard(*this);

  // Each row is read with its own default as the fallback. A flag is true for any stored nonzero
  // integer, so a stored 5 reads as true and is saved back as 1.
  for (const FieldSpec& field : kFields) {
    if (const auto* member = std::get_if<IntMember>(&field.member)) {
      this->** member = CLV_System::GetPreferenceInt(field.key, field.defaultNumber);
    } else if (const auto* flag = std::get_if<BoolMember>(&field.member)) {
      this->** flag = CLV_System::GetPreferenceInt(field.key, field.defaultNumber) != 0;
    } else {
      this->*std::get<TextMember>(field.member) = ReadText(field.key, field.defaultText);
    }
  }

  // -1 is "never"; anything else below the shortest step would close the program at every start
  // before the settings could be reached to mend it.
  if (secsIdleSaveAndClose != -1 && secsIdleSaveAndClose < kShortestIdleSeconds)
    secsIdleSaveAndClose = kShortestIdleSeconds;

  if (!ReadTime(kKeyLastTimedSync, lastTimedSync)) lastTimedSync = SystemTimeYear2000();

  CLV_MemoryBlock list;
  // Only a present, non-empty record replaces the list. Otherwise the list already in memory stays
  // as it was.
  if (CLV_System::GetPreferenceData(kKeyFileSyncList, list) && !list.IsEmpty()) {
    fileSyncList.Deserialize(
        QByteArrayView(reinterpret_cast<const char*>(list.Bytes()), static_cast<qsizetype>(list.Length())));
  }

  if (!ReadTime(kKeyLastUpdateCheck, LastUpdateCheck)) LastUpdateCheck = SystemTimeNow();

  // An empty identifier is as useless to a peer as a missing one.
  pdata_uuid = ReadText(kKeyUUID, kPlaceholderUUID);
  // When the stored identifier is empty or equals the placeholder passed as default, a fresh one
  // is made and saved at once, so later loads see the same value.
  if (pdata_uuid.isEmpty() || pdata_uuid == ToQString(kPlaceholderUUID)) {
    pdata_uuid = QString::fromUtf8(CLV_System::NewUUIDString().ToStdString());
    Save();
  }

  if (logging != 0) DumpToLog();
}

// Checks the identifier and every text row as raw bytes. Missing or empty records are skipped, and
// the first record that is not valid UTF-8 makes the answer false. The decoded text is not used;
// only the decoder's error flag counts.
bool CAppSettings::TextsAreUtf8() {
  std::vector<std::u16string_view> keys{kKeyUUID};
  for (const FieldSpec& field : kFields) {
    if (std::holds_alternative<TextMember>(field.member)) keys.push_back(field.key);
  }
  for (std::u16string_view key : keys) {
    CLV_MemoryBlock data;
    if (!CLV_System::GetPreferenceData(key, data) || data.IsEmpty()) continue;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text =
        decoder.decode(QByteArrayView(reinterpret_cast<const char*>(data.Bytes()), data.Length()));
    if (decoder.hasError()) return false;
  }
  return true;
}

CAppSettings::StartLoad CAppSettings::LoadForStart() {
  const Guard guard(*this);
  StartLoad outcome;
  try {
    // Load runs only when the file is whole and its texts are UTF-8. A CLV_Exception from any of
    // these steps also counts as damage.
    outcome.damaged = !CLV_System::PreferenceFileIsWhole() || !TextsAreUtf8();
    if (!outcome.damaged) Load();
  } catch (const CLV_Exception& error) {
    CLV_System::LogWrite(u"Preferences could not be read - ", error.Message().ToU16String());
    outcome.damaged = true;
  }
  if (!outcome.damaged) return outcome;

  const QString path = QString::fromStdString(CLV_System::PreferenceFile().string());
  const QString aside = path + QLatin1String(kDamagedSuffix);
  // Tries the suffixed name first, then that name with -2 up to -99, and takes the first one that
  // does not exist and to which the rename succeeds. For example, if the plain suffixed name is
  // taken, the file becomes that name with -2. When none succeeds, the file stays in place.
  for (int number = 1; number < 100 && outcome.keptAs.isEmpty(); ++number) {
    const QString candidate = number == 1 ? aside : aside + QStringLiteral("-%1").arg(number);
    if (!QFile::exists(candidate) && QFile::rename(path, candidate)) outcome.keptAs = candidate;
  }
  CLV_System::LogWrite(u"Preferences damaged, defaults used; file kept as ", View(outcome.keptAs));
  // Defaults replace whatever the failed load left half set. The sync list is cleared separately
  // because SetDefaults does not reset it.
  SetDefaults();
  fileSyncList.Clear();
  if (outcome.keptAs.isEmpty()) {
    // The damaged file is still in place: every read of it would throw, and the store writes
    // nothing over it. The values stay the defaults, with an identifier for this run.
    pdata_uuid = QString::fromUtf8(CLV_System::NewUUIDString().ToStdString());
    return outcome;
  }
  try {
    // With the damaged file moved away, Load reads the store afresh. An identifier that comes back
    // empty or as the placeholder is replaced and saved.
    Load();
  } catch (const CLV_Exception&) {
    // Another process put a damaged file in its place meanwhile: the defaults stay.
    SetDefaults();
    fileSyncList.Clear();
  }
  return outcome;
}

void CAppSettings::Save() {
  const Guard guard(*this);
  // One replacement of the file for all keys: a save is as quick as one update, and a kill at any
  // moment leaves either the old file or the new one.
  const CLV_PreferenceBatch batch;

  for (const FieldSpec& field : kFields) {
    if (field.key == kKeyVersion) {
      CLV_System::SetPreferenceInt(field.key, 1);
    } else if (const auto* member = std::get_if<IntMember>(&field.member)) {
      CLV_System::SetPreferenceInt(field.key, this->**member);
    } else if (const auto* flag = std::get_if<BoolMember>(&field.member)) {
      CLV_System::SetPreferenceInt(field.key, this->**flag ? 1 : 0);
    } else {
      CLV_System::SetPreferenceString(field.key, View(this->*std::get<TextMember>(field.member)));
    }
  }

  const QByteArray list = fileSyncList.Serialize();
  // No KLFL record is written when the list serializes to nothing.
  if (!list.isEmpty()) {
    CLV_System::SetPreferenceData(kKeyFileSyncList,
                                  CLV_MemoryBlock(list.constData(), static_cast<uint32_t>(list.size())));
  }
  CLV_System::SetPreferenceString(kKeyUUID, View(pdata_uuid));
  WriteTime(kKeyLastUpdateCheck, LastUpdateCheck);
  WriteTime(kKeyLastTimedSync, lastTimedSync);
}

// Writes a heading, then one tab-indented line per group of settings. Not every setting appears:
// lastTimedSync and the file sync list, for example, do not.
void CAppSettings::DumpToLog() const {
  LogLine(QStringLiteral("Current Settings -"));
  LogLine(QString::asprintf("\titemDisplayType = %d, collapseRows = %d, quitAfterLastClosed = %d",
                            itemDisplayType, collapseRows, quitAfterLastClosed));
  LogLine(QString::asprintf("\tintialDocFocus = %d, updateLastModifiedOnOpen = %d, recordItemAccessDate = %d",
                            intialDocFocus, updateLastModifiedOnOpen, recordItemAccessDate));
  LogLine(QString::asprintf("\tautoTypeSubstitute = %d, autoTypeStartBeep = %d, autoTypeEndBeep = %d",
                            autoTypeSubstitute, autoTypeStartBeep, autoTypeEndBeep));
  LogLine(QString::asprintf("\tautoTypeShowGlobal = %d, autoTypeShowInstructions = %d", autoTypeShowGlobal,
                            autoTypeShowInstructions));
  LogLine(QStringLiteral("\tdefaultFile = ") + defaultFile);
  LogLine(QString::asprintf("\tsecsClearAutoType = %d, secsReverttoBullets = %d, secsClearClipboard = %d",
                            secsClearAutoType, secsReverttoBullets, secsClearClipboard));
  LogLine(QString::asprintf("\tsecsCloseFullScreen = %d, secsIdleSaveAndClose = %d, checkForUpdates = %d",
                            secsCloseFullScreen, secsIdleSaveAndClose, checkForUpdates));
  LogLine(QString::asprintf("\tupdateIntervalDays = %d, pwGenType = %d", updateIntervalDays, pwGenType));
  LogLine(QStringLiteral("\tpwGenTemplates = ") + pwGenTemplates);
  LogLine(QString::asprintf("\tpwSaveOldOnGenerate = %d, pwColorDigits = %d, pwShowSamples = %d",
                            pwSaveOldOnGenerate, pwColorDigits, pwShowSamples));
  LogLine(QString::asprintf("\tshowURLShortcut = %d, showUsernameShortcut = %d, showPasswordShortcut = %d",
                            showURLShortcut, showUsernameShortcut, showPasswordShortcut));
  LogLine(QString::asprintf("\tshowAutoTypeShortcut = %d, showCategoriesInRows = %d, listTabBehavior = %d",
                            showAutoTypeShortcut, showCategoriesInRows, listTabBehavior));
  LogLine(QString::asprintf("\tlistEditBehavior = %d, listFontSize = %d", listEditBehavior, listFontSize));
  LogLine(QStringLiteral("\tsyncFileName = ") + syncFileName);
  LogLine(QString::asprintf("\tsyncFileStyle = %d, acceptSyncRequests = %d, logSyncStatuc = %d",
                            syncFileStyle, acceptSyncRequests, logSyncStatuc));
  LogLine(QString::asprintf("\tvisualStyle = %d, confirmPW = %d", visualStyle, confirmPW));
  LogLine(QStringLiteral("\tpdata_uuid = ") + pdata_uuid);
  LogLine(QString::asprintf("\tLastUpdateCheck = %02d:%02d:%02d %02d/%02d/%04d", LastUpdateCheck.wHour,
                            LastUpdateCheck.wMinute, LastUpdateCheck.wSecond, LastUpdateCheck.wMonth,
                            LastUpdateCheck.wDay, LastUpdateCheck.wYear));
}
