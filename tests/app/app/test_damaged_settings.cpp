// The start's load of a preference file that is damaged (cut short, bytes changed, lengths beyond
// its end) or that holds values that cannot serve: it never throws, keeps the damaged file aside
// and goes on with the defaults.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "AppTestEnvironment.h"
#include "app/CAppSettings.h"
#include "runtime/CLV_Exception.h"

namespace {

// The values of a record that differ from a new record's (the defaults), by their dump names.
// The identifier and the time of the last update check are made afresh and left out.
QStringList DifferencesFromDefaults(const CAppSettings& loaded) {
  const CAppSettings defaults;
  QStringList differ;
  const auto check = [&](const char* name, const auto& value, const auto& expected) {
    if (!(value == expected)) differ.append(QString::fromLatin1(name));
  };
  check("itemDisplayType", loaded.itemDisplayType, defaults.itemDisplayType);
  check("collapseRows", loaded.collapseRows, defaults.collapseRows);
  check("quitAfterLastClosed", loaded.quitAfterLastClosed, defaults.quitAfterLastClosed);
  check("intialDocFocus", loaded.intialDocFocus, defaults.intialDocFocus);
  check("updateLastModifiedOnOpen", loaded.updateLastModifiedOnOpen, defaults.updateLastModifiedOnOpen);
  check("recordItemAccessDate", loaded.recordItemAccessDate, defaults.recordItemAccessDate);
  check("autoTypeSubstitute", loaded.autoTypeSubstitute, defaults.autoTypeSubstitute);
  check("autoTypeStartBeep", loaded.autoTypeStartBeep, defaults.autoTypeStartBeep);
  check("autoTypeEndBeep", loaded.autoTypeEndBeep, defaults.autoTypeEndBeep);
  check("autoTypeShowGlobal", loaded.autoTypeShowGlobal, defaults.autoTypeShowGlobal);
  check("autoTypeShowInstructions", loaded.autoTypeShowInstructions, defaults.autoTypeShowInstructions);
  check("defaultFile", loaded.defaultFile, defaults.defaultFile);
  check("secsClearAutoType", loaded.secsClearAutoType, defaults.secsClearAutoType);
  check("secsReverttoBullets", loaded.secsReverttoBullets, defaults.secsReverttoBullets);
  check("secsClearClipboard", loaded.secsClearClipboard, defaults.secsClearClipboard);
  check("secsCloseFullScreen", loaded.secsCloseFullScreen, defaults.secsCloseFullScreen);
  check("secsIdleSaveAndClose", loaded.secsIdleSaveAndClose, defaults.secsIdleSaveAndClose);
  check("checkForUpdates", loaded.checkForUpdates, defaults.checkForUpdates);
  check("updateIntervalDays", loaded.updateIntervalDays, defaults.updateIntervalDays);
  check("pwGenType", loaded.pwGenType, defaults.pwGenType);
  check("pwGenTemplates", loaded.pwGenTemplates, defaults.pwGenTemplates);
  check("pwSaveOldOnGenerate", loaded.pwSaveOldOnGenerate, defaults.pwSaveOldOnGenerate);
  check("pwColorDigits", loaded.pwColorDigits, defaults.pwColorDigits);
  check("pwShowSamples", loaded.pwShowSamples, defaults.pwShowSamples);
  check("showURLShortcut", loaded.showURLShortcut, defaults.showURLShortcut);
  check("showUsernameShortcut", loaded.showUsernameShortcut, defaults.showUsernameShortcut);
  check("showPasswordShortcut", loaded.showPasswordShortcut, defaults.showPasswordShortcut);
  check("showAutoTypeShortcut", loaded.showAutoTypeShortcut, defaults.showAutoTypeShortcut);
  check("showCategoriesInRows", loaded.showCategoriesInRows, defaults.showCategoriesInRows);
  check("listTabBehavior", loaded.listTabBehavior, defaults.listTabBehavior);
  check("listEditBehavior", loaded.listEditBehavior, defaults.listEditBehavior);
  check("listFontSize", loaded.listFontSize, defaults.listFontSize);
  check("syncFileName", loaded.syncFileName, defaults.syncFileName);
  check("syncFileStyle", loaded.syncFileStyle, defaults.syncFileStyle);
  check("visualStyle", loaded.visualStyle, defaults.visualStyle);
  check("confirmPW", loaded.confirmPW, defaults.confirmPW);
  check("acceptSyncRequests", loaded.acceptSyncRequests, defaults.acceptSyncRequests);
  check("logSyncStatuc", loaded.logSyncStatuc, defaults.logSyncStatuc);
  check("syncInterval", loaded.syncInterval, defaults.syncInterval);
  check("lastTimedSync", loaded.lastTimedSync, defaults.lastTimedSync);
  check("fileSyncList", loaded.fileSyncList, defaults.fileSyncList);
  return differ;
}

uint32_t Be32(const QByteArray& bytes, qsizetype at) {
  uint32_t value = 0;
  for (qsizetype i = 0; i < 4; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

void PutBe32(QByteArray& bytes, qsizetype at, uint32_t value) {
  for (qsizetype i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * (3 - i)));
}

// The offsets of the length fields of every block of a well-formed file.
std::vector<qsizetype> BlockLengthOffsets(const QByteArray& file) {
  std::vector<qsizetype> offsets;
  for (qsizetype at = 0; at + 4 <= file.size(); at += 4 + static_cast<qsizetype>(Be32(file, at)))
    offsets.push_back(at);
  return offsets;
}

class DamagedSettingsTest : public AppTestEnvironment {
 protected:
  QString DamagedPath(int number = 1) const {
    return PrefPath() + QStringLiteral(".damaged") +
           (number == 1 ? QString() : QStringLiteral("-%1").arg(number));
  }

  void WriteFile(const QByteArray& bytes) {
    QFile file(PrefPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  // The bytes of a preference file that the store wrote from a record with every default.
  QByteArray DefaultsFile() {
    CAppSettings settings;
    settings.Load();
    const QByteArray bytes = FileBytes(PrefPath());
    QFile::remove(PrefPath());
    return bytes;
  }

  // A fresh start over the given bytes: the load must neither throw nor keep any stored value.
  void ExpectDefaultsAfterLoading(const QByteArray& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    WriteFile(bytes);
    QFile::remove(DamagedPath());
    CAppSettings settings;
    try {
      settings.LoadForStart();
    } catch (const CLV_Exception& error) {
      ADD_FAILURE() << "the load threw " << error.Message().ToStdString();
      return;
    } catch (const std::exception& error) {
      ADD_FAILURE() << "the load threw " << error.what();
      return;
    }
    EXPECT_EQ(DifferencesFromDefaults(settings), QStringList());
  }
};

TEST_F(DamagedSettingsTest, EveryCutEveryChangedByteAndEveryHugeLengthLoadsTheDefaultsWithoutAnException) {
  const QByteArray whole = DefaultsFile();
  ASSERT_GT(whole.size(), 500);

  for (qsizetype length = 1; length < whole.size(); ++length)
    ExpectDefaultsAfterLoading(whole.left(length), "cut to " + std::to_string(length) + " bytes");

  // The store's checksum sums 16-bit words, so the last byte of a record of odd length is not in
  // it: a change there reads as another value the file could well hold, and is left out.
  std::vector<bool> unchecked(static_cast<size_t>(whole.size()), false);
  const std::vector<qsizetype> blocks = BlockLengthOffsets(whole);
  for (size_t block = 2; block < blocks.size(); block += 2) {
    const qsizetype length = static_cast<qsizetype>(Be32(whole, blocks[block]));
    if (length % 2 != 0) unchecked[static_cast<size_t>(blocks[block] + 4 + length - 1)] = true;
  }
  for (qsizetype at = 0; at < whole.size(); ++at) {
    if (unchecked[static_cast<size_t>(at)]) continue;
    // The lowest bit: the smallest change of a value (120 seconds read as 121).
    QByteArray changed = whole;
    changed[at] = static_cast<char>(static_cast<uint8_t>(changed[at]) ^ 0x01);
    ExpectDefaultsAfterLoading(changed, "bit 0 of byte " + std::to_string(at));
  }

  ASSERT_GT(blocks.size(), 80u);  // the version block and a name and a value per key
  for (const qsizetype at : blocks) {
    for (const uint32_t huge : {0xFFFFFFF0u, 0x7FFFFFFFu, 0x00100000u, 0xFFFFFFFFu}) {
      QByteArray changed = whole;
      PutBe32(changed, at, huge);
      ExpectDefaultsAfterLoading(changed, "length at " + std::to_string(at) + " = " + std::to_string(huge));
    }
  }
}

TEST_F(DamagedSettingsTest, NoValueOfADamagedFileIsKeptAndTheFileIsKeptAsideUnderAFreeName) {
  {
    CAppSettings chosen;
    chosen.Load();
    chosen.secsIdleSaveAndClose = 900;
    chosen.pwGenTemplates = QStringLiteral("{[xX#]:20:24}");
    chosen.syncInterval = 86400;
    chosen.fileSyncList.Append(QStringLiteral("/wallets/Home.lockvale4"));
    chosen.Save();
  }
  // Cut inside the last record: every value before it is readable, yet the file is not whole.
  const QByteArray cut = FileBytes(PrefPath()).chopped(3);
  WriteFile(cut);

  CAppSettings settings;
  const CAppSettings::StartLoad outcome = settings.LoadForStart();
  EXPECT_TRUE(outcome.damaged);
  EXPECT_EQ(outcome.keptAs, DamagedPath());
  EXPECT_EQ(DifferencesFromDefaults(settings), QStringList());
  EXPECT_EQ(FileBytes(DamagedPath()), cut);
  // A new file of the defaults took its place, and reads back whole.
  CAppSettings reread;
  const CAppSettings::StartLoad second = reread.LoadForStart();
  EXPECT_FALSE(second.damaged);
  EXPECT_EQ(reread.pdata_uuid, settings.pdata_uuid);
  EXPECT_EQ(DifferencesFromDefaults(reread), QStringList());

  // The next damaged file does not replace the first one kept.
  const QByteArray other("\x00\x00\x00\x04\x01\x00\x00\x00\x00\x00\x01\x00", 12);
  WriteFile(other);
  CAppSettings again;
  EXPECT_EQ(again.LoadForStart().keptAs, DamagedPath(2));
  EXPECT_EQ(FileBytes(DamagedPath()), cut);
  EXPECT_EQ(FileBytes(DamagedPath(2)), other);
}

TEST_F(DamagedSettingsTest, AFileOfAnotherVersionOrWithATextThatIsNotUtf8IsDamagedToo) {
  WriteFile(QByteArray("\x00\x00\x00\x04\x02\x00\x00\x00", 8));
  CAppSettings versioned;
  EXPECT_TRUE(versioned.LoadForStart().damaged);

  QFile::remove(DamagedPath());
  CLV_System::SetPreferenceInt(u"SCCB", 45);
  CLV_System::SetPreferenceData(u"PGTM", CLV_MemoryBlock("##\xC3", 3));  // a sequence cut short
  CAppSettings texts;
  EXPECT_TRUE(texts.LoadForStart().damaged);
  EXPECT_EQ(texts.secsClearClipboard, 30);
}

TEST_F(DamagedSettingsTest, AWholeFileIsLoadedAsBeforeAndNothingIsKeptAside) {
  CLV_System::SetPreferenceInt(u"SCCB", 45);
  CLV_System::SetPreferenceString(u"PGTM", u"Straße-#");
  CAppSettings settings;
  const CAppSettings::StartLoad outcome = settings.LoadForStart();
  EXPECT_FALSE(outcome.damaged);
  EXPECT_EQ(settings.secsClearClipboard, 45);
  EXPECT_EQ(settings.pwGenTemplates, QStringLiteral("Straße-#"));
  EXPECT_FALSE(QFile::exists(DamagedPath()));
}

TEST_F(DamagedSettingsTest, AnIdleTimeTooShortToServeLoadsAsTheShortestTheSettingsOffer) {
  struct Case {
    int32_t stored;
    int32_t loaded;
  };
  const Case cases[] = {{0, 30},  {1, 30},    {29, 30},        {30, 30},   {31, 31},    {-1, -1},
                        {-2, 30}, {-120, 30}, {INT32_MIN, 30}, {120, 120}, {1800, 1800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    CLV_System::SetPreferenceInt(u"SISC", c.stored);
    CAppSettings settings;
    settings.Load();
    EXPECT_EQ(settings.secsIdleSaveAndClose, c.loaded);
    CAppSettings started;
    started.LoadForStart();
    EXPECT_EQ(started.secsIdleSaveAndClose, c.loaded);
  }
}

}  // namespace
