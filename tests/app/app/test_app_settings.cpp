// The settings record against a real preference file in a private folder, read back with an
// independent reader of the file's layout.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AppTestEnvironment.h"
#include "PrefFileReader.h"
#include "app/CAppSettings.h"
#include "runtime/CLV_Exception.h"

namespace {

// The entry names a save writes, in file order. A fresh file holds exactly these 44 entries, and
// the tests compare names and count against this list.
const std::vector<std::u16string> kSaveOrder = {
    u"VERS", u"IDTP", u"CLRR", u"KQALC", u"IDCF", u"ULMO", u"RIAD", u"AUTS", u"ATSB", u"ATEB", u"ATSG",
    u"ATSI", u"SCAT", u"SRTB", u"SCCB",  u"SCFS", u"SISC", u"CHFU", u"UPID", u"PWGT", u"PGTM", u"PWSO",
    u"PWCD", u"PWSS", u"SURL", u"SUSR",  u"SPWS", u"SAUT", u"SCIN", u"LTBH", u"LEBH", u"LFSZ", u"DFFL",
    u"SYFN", u"SYFS", u"VIST", u"CNPW",  u"SASR", u"SLSS", u"IVSI", u"KLFL", u"UUID", u"CHLU", u"LTSD"};

// One number key with the 32-bit value a first save stores for it.
struct NumberDefault {
  std::u16string_view key;
  int32_t value;
};

// The defaults of every int and bool value as the file stores them.
const NumberDefault kNumberDefaults[] = {
    {u"VERS", 1},  {u"IDTP", 1},  {u"CLRR", 1},   {u"KQALC", 1}, {u"IDCF", 2}, {u"ULMO", 0},  {u"RIAD", 0},
    {u"AUTS", 1},  {u"ATSB", 0},  {u"ATEB", 0},   {u"ATSG", 1},  {u"ATSI", 1}, {u"SCAT", 60}, {u"SRTB", 30},
    {u"SCCB", 30}, {u"SCFS", 30}, {u"SISC", 120}, {u"CHFU", 1},  {u"UPID", 7}, {u"PWGT", 1},  {u"PWSO", 1},
    {u"PWCD", 1},  {u"PWSS", 1},  {u"SURL", 1},   {u"SUSR", 1},  {u"SPWS", 1}, {u"SAUT", 1},  {u"SCIN", 1},
    {u"LTBH", 2},  {u"LEBH", 2},  {u"LFSZ", 3},   {u"SYFS", 0},  {u"VIST", 1}, {u"CNPW", 1},  {u"SASR", 0},
    {u"SLSS", 0},  {u"IVSI", -1},
};

// The 16-byte LTSD record a first load writes, which the in-memory default lastTimedSync must
// match.
const QByteArray kYear2000Bytes("\xD0\x07\x01\x00\x06\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);

// UTF-8 of a key, for failure messages.
std::string Printable(std::u16string_view text) {
  return QString::fromStdU16String(std::u16string(text)).toStdString();
}

// Points into the QString's UTF-16 buffer, so it is valid only while that QString lives unchanged.
// Every caller passes it straight to a Set call.
std::u16string_view View(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

QByteArray TimeBytes(const SYSTEMTIME& time) {
  const auto bytes = SystemTimeToBytes(time);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Writes raw bytes as a data record, so tests can plant records of any length, including wrong
// ones.
void StoreData(std::u16string_view key, const QByteArray& bytes) {
  CLV_System::SetPreferenceData(key, CLV_MemoryBlock(bytes.constData(), static_cast<uint32_t>(bytes.size())));
}

int64_t NowMilliseconds() {
  return SystemTimeToUnixMilliseconds(SystemTimeNow());
}

// Uppercase hex in the 8-4-4-4-12 form and not the placeholder. A lowercase identifier fails.
bool IsFreshUUID(const QString& text) {
  static const QRegularExpression form(
      QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
  return form.match(text).hasMatch() && text != QString::fromUtf16(CAppSettings::kPlaceholderUUID);
}

class SettingsTest : public AppTestEnvironment {
 protected:
  // Reads the file from disk on each call, so it shows what was last written, not what is in
  // memory.
  std::vector<PrefRecord> Records() { return PrefFileReader::Read(FileBytes(PrefPath())); }
};

// Counts how often a file of a folder is replaced (renamed over, or written and closed), as the
// kernel reports it.
class FileReplacements {
 public:
  // Watches the folder rather than the file, because a rename onto the file replaces its inode.
  // IN_MOVED_TO catches a rename-over and IN_CLOSE_WRITE a write in place.
  FileReplacements(const QString& folder, std::string name) : name_(std::move(name)) {
    // Non-blocking, so Take's read returns at once when no events are queued.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0);
    EXPECT_GE(::inotify_add_watch(fd_, folder.toLocal8Bit().constData(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  }
  ~FileReplacements() { ::close(fd_); }
  FileReplacements(const FileReplacements&) = delete;
  FileReplacements& operator=(const FileReplacements&) = delete;

  // The replacements since the last call.
  int Take() {
    int count = 0;
    // The alignment makes the cast of the buffer to inotify_event valid.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      // With the queue empty, a non-blocking read returns -1, which ends the loop.
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Only events naming the watched file count. Events for other names in the folder are
        // skipped.
        if (event->len > 0 && name_ == event->name) ++count;
        // Each event is followed by len bytes of padded name, and the next event starts after
        // them.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  }

 private:
  std::string name_;
  int fd_ = -1;
};

TEST_F(SettingsTest, FirstLoadFromAnEmptyFolderWritesEveryKeyInSaveOrder) {
  CAppSettings settings;
  // The times bracket Load. CHLU must fall inside, give or take the constructor's second before
  // it.
  const int64_t before = NowMilliseconds();
  settings.Load();
  const int64_t after = NowMilliseconds();

  const std::vector<PrefRecord> records = Records();
  EXPECT_EQ(PrefFileReader::Names(records), kSaveOrder);
  for (const NumberDefault& number : kNumberDefaults) {
    EXPECT_EQ(PrefFileReader::Find(records, number.key), PrefFileReader::Int(number.value))
        << Printable(number.key);
  }
  EXPECT_EQ(PrefFileReader::Find(records, u"PGTM"), QByteArray("##xX#xX#xX#"));
  // An empty text is stored as zero-length data, with no terminator.
  EXPECT_EQ(PrefFileReader::Find(records, u"DFFL"), QByteArray());
  EXPECT_EQ(PrefFileReader::Find(records, u"SYFN"), QByteArray());
  // The empty sync file list still writes its element count.
  EXPECT_EQ(PrefFileReader::Find(records, u"KLFL"), QByteArray(2, '\0'));
  EXPECT_EQ(PrefFileReader::Find(records, u"LTSD"), kYear2000Bytes);

  EXPECT_TRUE(IsFreshUUID(settings.pdata_uuid)) << settings.pdata_uuid.toStdString();
  // The identifier is stored as its UTF-8 bytes.
  EXPECT_EQ(PrefFileReader::Find(records, u"UUID"), settings.pdata_uuid.toUtf8());

  const std::optional<QByteArray> checked = PrefFileReader::Find(records, u"CHLU");
  ASSERT_TRUE(checked.has_value());
  ASSERT_EQ(checked->size(), 16);
  const int64_t lastCheck = SystemTimeToUnixMilliseconds(
      SystemTimeFromBytes(reinterpret_cast<const uint8_t*>(checked->constData())));
  EXPECT_GE(lastCheck, before - 1000);  // the record was made by the constructor, just before
  EXPECT_LE(lastCheck, after);

  // In memory, the table's defaults.
  EXPECT_EQ(settings.itemDisplayType, 1);
  EXPECT_TRUE(settings.quitAfterLastClosed);
  EXPECT_FALSE(settings.recordItemAccessDate);
  EXPECT_EQ(settings.secsIdleSaveAndClose, 120);
  EXPECT_EQ(settings.pwGenTemplates, QStringLiteral("##xX#xX#xX#"));
  // -1 in memory matches the IVSI default in the file.
  EXPECT_EQ(settings.syncInterval, -1);
  EXPECT_EQ(settings.lastTimedSync, SystemTimeYear2000());
  EXPECT_TRUE(settings.fileSyncList.IsEmpty());
}

// A save writes every key in one replacement of the file: a save costs one write and one flush
// however many keys there are, and no reader or kill ever meets a file with only part of it.
TEST_F(SettingsTest, EverySaveReplacesTheFileOnce) {
  // Made before the settings, so the write done by the first load is counted.
  FileReplacements replacements(FolderPath(), "pdata");
  CAppSettings settings;
  settings.Load();  // the first load stores a new identifier: a save
  EXPECT_EQ(replacements.Take(), 1) << "the first load";
  EXPECT_EQ(PrefFileReader::Names(Records()), kSaveOrder);

  const struct {
    const char* what;
    std::function<void()> change;
  } saves[] = {
      {"an unchanged record", [] {}},
      {"a changed number", [&] { settings.secsClearClipboard = 60; }},
      {"a changed text and the sync file list",
       [&] {
         settings.defaultFile = QStringLiteral("/home/ann/Main.lockvale4");
         // The list is changed only while holding its lock.
         CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
         settings.fileSyncList.Append(QStringLiteral("/home/ann/Main.lockvale4"));
       }},
  };
  for (const auto& save : saves) {
    save.change();
    settings.Save();
    EXPECT_EQ(replacements.Take(), 1) << save.what;
  }
  const std::vector<PrefRecord> records = Records();
  EXPECT_EQ(PrefFileReader::Names(records), kSaveOrder);
  EXPECT_EQ(PrefFileReader::Find(records, u"SCCB"), PrefFileReader::Int(60));
  EXPECT_EQ(PrefFileReader::Find(records, u"DFFL"), QByteArray("/home/ann/Main.lockvale4"));
  // KLFL holds the list's Serialize output byte for byte.
  EXPECT_EQ(PrefFileReader::Find(records, u"KLFL"), settings.fileSyncList.Serialize());
}

TEST_F(SettingsTest, SecondLoadKeepsTheIdentifierAndLeavesTheFileAlone) {
  CAppSettings first;
  first.Load();
  const QByteArray written = FileBytes(PrefPath());

  CAppSettings second;
  second.Load();
  EXPECT_EQ(second.pdata_uuid, first.pdata_uuid);
  EXPECT_EQ(second.LastUpdateCheck, first.LastUpdateCheck);
  // The file is byte-identical, so the second load wrote nothing.
  EXPECT_EQ(FileBytes(PrefPath()), written);
}

TEST_F(SettingsTest, ChangedValuesKeepTheirPlacesAndOtherRecordsStay) {
  // The sync sources share the file; they are not part of the record and must survive its saves.
  StoreData(u"SyncPrefs", QByteArray("sources", 7));
  CAppSettings settings;
  settings.Load();
  const std::vector<PrefRecord> before = Records();
  // The planted record keeps first place through the first load's save.
  ASSERT_EQ(before.front().name, u"SyncPrefs");

  settings.secsClearClipboard = 45;
  settings.pwGenTemplates = QStringLiteral("{[xX#]:20:24}");
  settings.acceptSyncRequests = true;
  settings.Save();

  const std::vector<PrefRecord> after = Records();
  // Same names in the same order: changed values are rewritten where they stood, not moved.
  ASSERT_EQ(PrefFileReader::Names(after), PrefFileReader::Names(before));
  for (size_t i = 0; i < after.size(); ++i) {
    const std::u16string& name = after[i].name;
    if (name == u"SCCB") {
      EXPECT_EQ(after[i].data, PrefFileReader::Int(45));
    } else if (name == u"PGTM") {
      EXPECT_EQ(after[i].data, QByteArray("{[xX#]:20:24}"));
    } else if (name == u"SASR") {
      // A true bool is stored as 1.
      EXPECT_EQ(after[i].data, PrefFileReader::Int(1));
    } else {
      EXPECT_EQ(after[i].data, before[i].data) << Printable(name);
    }
  }

  CAppSettings reloaded;
  reloaded.Load();
  EXPECT_EQ(reloaded.secsClearClipboard, 45);
  EXPECT_EQ(reloaded.pwGenTemplates, QStringLiteral("{[xX#]:20:24}"));
  EXPECT_TRUE(reloaded.acceptSyncRequests);
}

TEST_F(SettingsTest, StoredNumbersAreTakenAsTheyAreExceptThatBoolsBecomeOne) {
  // Out-of-range values: 5 and -7 for bools, 0 for a bool defaulting to 1, 99 for a size, -1 for a
  // time-out, 4 for the version.
  CLV_System::SetPreferenceInt(u"CLRR", 5);
  CLV_System::SetPreferenceInt(u"VIST", -7);
  CLV_System::SetPreferenceInt(u"ATSI", 0);
  CLV_System::SetPreferenceInt(u"LFSZ", 99);
  CLV_System::SetPreferenceInt(u"IDTP", 3);
  CLV_System::SetPreferenceInt(u"SISC", -1);
  CLV_System::SetPreferenceInt(u"VERS", 4);

  CAppSettings settings;
  settings.Load();
  // Any nonzero stored bool reads true, -7 included.
  EXPECT_TRUE(settings.collapseRows);
  EXPECT_TRUE(settings.visualStyle);
  EXPECT_FALSE(settings.autoTypeShowInstructions);
  EXPECT_EQ(settings.listFontSize, 99);
  EXPECT_EQ(settings.itemDisplayType, 3);
  EXPECT_EQ(settings.secsIdleSaveAndClose, -1);
  // The version reads 4 in memory, yet the save below writes 1.
  EXPECT_EQ(settings.version, 4);

  // The UUID step saved the record: bools as 1, the version always as 1.
  const std::vector<PrefRecord> records = Records();
  EXPECT_EQ(PrefFileReader::Find(records, u"CLRR"), PrefFileReader::Int(1));
  EXPECT_EQ(PrefFileReader::Find(records, u"VIST"), PrefFileReader::Int(1));
  EXPECT_EQ(PrefFileReader::Find(records, u"LFSZ"), PrefFileReader::Int(99));
  EXPECT_EQ(PrefFileReader::Find(records, u"VERS"), PrefFileReader::Int(1));
}

// The cut is at 1022 UTF-16 units. A surrogate pair at units 1021–1022 would be split, so it is
// dropped whole, leaving 1021 units. A pair at 1020–1021 fits and is kept.
TEST_F(SettingsTest, LongTextsAreCutTo1022Characters) {
  struct Case {
    const char* what;
    QString stored;
    QString loaded;
  };
  const QString a2000(2000, QLatin1Char('a'));
  const QString b1022(1022, QLatin1Char('b'));
  const QString c1021(1021, QLatin1Char('c'));
  const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
  const Case cases[] = {
      {"2000 characters", a2000, a2000.left(1022)},
      {"exactly 1022", b1022, b1022},
      {"1023", b1022 + QStringLiteral("z"), b1022},
      {"a pair across the cut", c1021 + face + QStringLiteral("tail"), c1021},
      {"a pair just inside", c1021.left(1020) + face + QStringLiteral("tail"), c1021.left(1020) + face},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // Each case starts from a missing file, so the three planted texts are the only records.
    QFile::remove(PrefPath());
    CLV_System::SetPreferenceString(u"PGTM", View(test.stored));
    CLV_System::SetPreferenceString(u"DFFL", View(test.stored));
    CLV_System::SetPreferenceString(u"SYFN", View(test.stored));
    CAppSettings settings;
    settings.Load();
    EXPECT_EQ(settings.pwGenTemplates, test.loaded);
    EXPECT_EQ(settings.defaultFile, test.loaded);
    EXPECT_EQ(settings.syncFileName, test.loaded);
  }
}

TEST_F(SettingsTest, TimesAreTakenOnlyFromSixteenByteRecords) {
  SYSTEMTIME stored;
  stored.wYear = 2023;
  stored.wMonth = 7;
  stored.wDayOfWeek = 2;
  stored.wDay = 4;
  stored.wHour = 9;
  stored.wMinute = 5;
  stored.wSecond = 3;
  stored.wMilliseconds = 250;
  const QByteArray exact = TimeBytes(stored);

  // 15 and 17 are one off. 0 and 32 are far off.
  for (const int length : {0, 12, 15, 16, 17, 32}) {
    SCOPED_TRACE(length);
    QFile::remove(PrefPath());
    QByteArray record = exact.left(length);
    while (record.size() < length) record.append('\x01');
    StoreData(u"CHLU", record);
    StoreData(u"LTSD", record);

    CAppSettings settings;
    const int64_t before = NowMilliseconds();
    settings.Load();
    const int64_t after = NowMilliseconds();
    if (length == 16) {
      EXPECT_EQ(settings.LastUpdateCheck, stored);
      EXPECT_EQ(settings.lastTimedSync, stored);
    } else {
      // A rejected CHLU is replaced by the current time, read between the two brackets.
      const int64_t now = SystemTimeToUnixMilliseconds(settings.LastUpdateCheck);
      EXPECT_GE(now, before);
      EXPECT_LE(now, after);
      // A rejected LTSD falls back to the default, not to now.
      EXPECT_EQ(settings.lastTimedSync, SystemTimeYear2000());
    }
  }
}

TEST_F(SettingsTest, MissingOrPlaceholderIdentifierIsReplacedAndSavedAtOnce) {
  struct Case {
    const char* what;
    std::optional<QString> stored;
  };
  // An empty identifier is treated like a missing one.
  const Case cases[] = {
      {"missing", std::nullopt},
      {"placeholder", QString::fromUtf16(CAppSettings::kPlaceholderUUID)},
      {"empty", QString()},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    QFile::remove(PrefPath());
    // A planted value that the load's own save must carry over unchanged.
    CLV_System::SetPreferenceInt(u"SCCB", 12);
    if (test.stored) CLV_System::SetPreferenceString(u"UUID", View(*test.stored));

    CAppSettings settings;
    settings.Load();
    EXPECT_TRUE(IsFreshUUID(settings.pdata_uuid)) << settings.pdata_uuid.toStdString();
    // No explicit save: loading itself wrote the whole record with the new identifier.
    const std::vector<PrefRecord> records = Records();
    EXPECT_EQ(PrefFileReader::Find(records, u"UUID"), settings.pdata_uuid.toUtf8());
    EXPECT_EQ(PrefFileReader::Find(records, u"SCCB"), PrefFileReader::Int(12));
    // The load wrote the complete record, not just the identifier.
    EXPECT_EQ(records.size(), kSaveOrder.size());
  }

  // A real identifier is kept and nothing is written.
  QFile::remove(PrefPath());
  CLV_System::SetPreferenceString(u"UUID", u"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
  // Bytes before the load, to show it leaves the file untouched.
  const QByteArray file = FileBytes(PrefPath());
  CAppSettings settings;
  settings.Load();
  EXPECT_EQ(settings.pdata_uuid, QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));
  EXPECT_EQ(FileBytes(PrefPath()), file);
}

// Keys are compared case-sensitively. The wrongly cased records are read as strangers, kept as
// they are, and the proper keys get their defaults.
TEST_F(SettingsTest, KeysThatDifferOnlyInLetterCaseAreOtherRecords) {
  CLV_System::SetPreferenceInt(u"clrr", 0);
  CLV_System::SetPreferenceInt(u"Pwgt", 3);
  CAppSettings settings;
  settings.Load();
  EXPECT_TRUE(settings.collapseRows);
  EXPECT_EQ(settings.pwGenType, 1);

  const std::vector<PrefRecord> records = Records();
  EXPECT_EQ(PrefFileReader::Find(records, u"clrr"), PrefFileReader::Int(0));
  EXPECT_EQ(PrefFileReader::Find(records, u"CLRR"), PrefFileReader::Int(1));
  EXPECT_EQ(PrefFileReader::Find(records, u"Pwgt"), PrefFileReader::Int(3));
  EXPECT_EQ(PrefFileReader::Find(records, u"PWGT"), PrefFileReader::Int(1));
}

TEST_F(SettingsTest, LoadWithLoggingDumpsEveryValueToTheLog) {
  {
    CAppSettings stored;
    stored.itemDisplayType = 3;
    stored.collapseRows = false;
    stored.intialDocFocus = 1;
    stored.recordItemAccessDate = true;
    stored.autoTypeEndBeep = true;
    stored.autoTypeShowGlobal = false;
    stored.defaultFile = QStringLiteral("/home/ann/Wallets/Main wallet.lockvale4");
    stored.secsClearAutoType = 61;
    stored.secsIdleSaveAndClose = -1;
    stored.updateIntervalDays = 14;
    stored.pwGenType = 2;
    stored.pwGenTemplates = QString::fromUtf8("{s:2:3}\xC3\xA9#");
    stored.pwShowSamples = false;
    stored.showPasswordShortcut = false;
    stored.listTabBehavior = 1;
    stored.listFontSize = 6;
    stored.syncFileName = QStringLiteral("/media/stick/copy.lockvale4");
    stored.syncFileStyle = 2;
    stored.acceptSyncRequests = true;
    stored.logSyncStatuc = true;
    stored.confirmPW = false;
    stored.pdata_uuid = QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    stored.LastUpdateCheck = SystemTimeFromUnixMilliseconds(1688461503000);  // 2023-07-04 09:05:03 UTC
    stored.Save();
  }
  // Save alone writes no dump, so a dump found later comes from Load.
  ASSERT_FALSE(LogTexts().contains(LoggedLine(QStringLiteral("Current Settings -"))));

  CAppSettings settings;
  // Set before Load. With 2 the load dumps the values; the test below shows 0 writes no dump.
  settings.logging = 2;
  settings.Load();

  const QStringList expected = {
      QStringLiteral("Current Settings -"),
      QStringLiteral("\titemDisplayType = 3, collapseRows = 0, quitAfterLastClosed = 1"),
      QStringLiteral("\tintialDocFocus = 1, updateLastModifiedOnOpen = 0, recordItemAccessDate = 1"),
      QStringLiteral("\tautoTypeSubstitute = 1, autoTypeStartBeep = 0, autoTypeEndBeep = 1"),
      QStringLiteral("\tautoTypeShowGlobal = 0, autoTypeShowInstructions = 1"),
      QStringLiteral("\tdefaultFile = /home/ann/Wallets/Main wallet.lockvale4"),
      QStringLiteral("\tsecsClearAutoType = 61, secsReverttoBullets = 30, secsClearClipboard = 30"),
      QStringLiteral("\tsecsCloseFullScreen = 30, secsIdleSaveAndClose = -1, checkForUpdates = 1"),
      QStringLiteral("\tupdateIntervalDays = 14, pwGenType = 2"),
      QString::fromUtf8("\tpwGenTemplates = {s:2:3}\xC3\xA9#"),
      QStringLiteral("\tpwSaveOldOnGenerate = 1, pwColorDigits = 1, pwShowSamples = 0"),
      QStringLiteral("\tshowURLShortcut = 1, showUsernameShortcut = 1, showPasswordShortcut = 0"),
      QStringLiteral("\tshowAutoTypeShortcut = 1, showCategoriesInRows = 1, listTabBehavior = 1"),
      QStringLiteral("\tlistEditBehavior = 2, listFontSize = 6"),
      QStringLiteral("\tsyncFileName = /media/stick/copy.lockvale4"),
      QStringLiteral("\tsyncFileStyle = 2, acceptSyncRequests = 1, logSyncStatuc = 1"),
      QStringLiteral("\tvisualStyle = 1, confirmPW = 0"),
      QStringLiteral("\tpdata_uuid = 0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"),
      QStringLiteral("\tLastUpdateCheck = 09:05:03 07/04/2023"),
  };
  const QStringList texts = LogTexts();
  // The dump is found by its first line, and the following lines must come right after it in
  // order.
  const qsizetype start = texts.indexOf(LoggedLine(expected.front()));
  ASSERT_GE(start, 0) << "no settings dump in the log";
  ASSERT_GE(texts.size(), start + expected.size());
  for (qsizetype i = 0; i < expected.size(); ++i) {
    // Each line carries the three-space tail that LoggedLine adds.
    EXPECT_EQ(texts[start + i], LoggedLine(expected[i])) << "line " << i;
  }
}

TEST_F(SettingsTest, LoadWithoutLoggingWritesNoDump) {
  CAppSettings settings;
  settings.logging = 0;
  settings.Load();
  for (const QString& text : LogTexts()) EXPECT_FALSE(text.startsWith(QStringLiteral("Current Settings")));
}

TEST_F(SettingsTest, AFileOfAnotherVersionIsRefused) {
  QFile file(PrefPath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // A four-byte version block holding 2. The reader accepts only the block holding 1.
  file.write(QByteArray("\x00\x00\x00\x04\x02\x00\x00\x00", 8));
  file.close();

  CAppSettings settings;
  try {
    settings.Load();
    FAIL() << "a version 2 file was loaded";
  } catch (const CLV_Exception& error) {
    EXPECT_EQ(error.Message().ToStdString(), "Invalid pref file version");
  }
  // Save refuses the same file too.
  EXPECT_THROW(settings.Save(), CLV_Exception);
  // The locks were released on the way out: the guard's first lock is free, and so the record's,
  // which the guard releases before it.
  std::thread other([&] {
    std::unique_lock<std::recursive_mutex> list(CFileSyncList::CriticalSection(), std::try_to_lock);
    EXPECT_TRUE(list.owns_lock());
    if (list.owns_lock()) {
      // Taking the guard here would block if Load or Save had left it held, so a leak shows as a
      // hang.
      const CAppSettings::Guard guard = settings.Lock();
    }
  });
  other.join();
}

TEST_F(SettingsTest, AnUnwritableFolderKeepsTheValuesInMemory) {
  // The path's folder does not exist, so every write fails. Load and Save must still return
  // normally.
  const QString unreachable = FolderPath() + QStringLiteral("/no such folder/pdata");
  CLV_System::SetPreferenceFile(unreachable.toStdString());
  CAppSettings settings;
  settings.Load();
  EXPECT_TRUE(IsFreshUUID(settings.pdata_uuid));
  settings.secsClearClipboard = 5;
  settings.Save();
  EXPECT_EQ(settings.secsClearClipboard, 5);
  // Nothing was created on the way, not even the missing folder.
  EXPECT_FALSE(QFile::exists(unreachable));
}

TEST_F(SettingsTest, TheSyncFileListTravelsInItsRecord) {
  {
    CAppSettings settings;
    settings.Load();
    CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
    settings.fileSyncList.Append(QStringLiteral("/home/ann/Main.lockvale4"));
    // Non-ASCII paths check that the record round-trips their encoding.
    settings.fileSyncList.Append(QString::fromUtf8("/home/ann/\xC3\x89t\xC3\xA9 \xE4\xB8\xAD.lockvale4"));
    settings.Save();
    EXPECT_EQ(PrefFileReader::Find(Records(), u"KLFL"), settings.fileSyncList.Serialize());
  }
  CAppSettings reloaded;
  reloaded.Load();
  ASSERT_EQ(reloaded.fileSyncList.Count(), 2u);
  EXPECT_EQ(reloaded.fileSyncList.At(0).path, QStringLiteral("/home/ann/Main.lockvale4"));
  EXPECT_EQ(reloaded.fileSyncList.At(1).path,
            QString::fromUtf8("/home/ann/\xC3\x89t\xC3\xA9 \xE4\xB8\xAD.lockvale4"));
}

// A thread that changes the list and saves while holding the list's lock, beside a thread that
// only saves, must neither deadlock nor leave an older list in the file than the one in memory.
TEST_F(SettingsTest, SavesFromTwoThreadsKeepTheLatestList) {
  CAppSettings settings;
  settings.Load();
  constexpr int kRounds = 4;
  // Save is called while this thread already holds the list's lock. The mutex is recursive, so
  // Save can take it again without blocking itself.
  std::thread changer([&] {
    for (int i = 0; i < kRounds; ++i) {
      CFileSyncList::Lock lock(CFileSyncList::CriticalSection());
      settings.fileSyncList.Append(QStringLiteral("/wallets/%1.lockvale4").arg(i));
      settings.Save();
    }
  });
  std::thread saver([&] {
    for (int i = 0; i < kRounds; ++i) settings.Save();
  });
  changer.join();
  saver.join();

  CAppSettings reloaded;
  reloaded.Load();
  // All four appends reached the file, and none was lost to the other thread's saves.
  EXPECT_EQ(reloaded.fileSyncList.Count(), static_cast<size_t>(kRounds));
  EXPECT_EQ(reloaded.fileSyncList, settings.fileSyncList);
}

}  // namespace
