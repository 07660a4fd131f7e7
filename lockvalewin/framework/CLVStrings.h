#pragma once
// The user-interface resource bundle: a Qt binary resource file that lives beside the program
// and carries every text the user reads (numbered strings), the images and the raw "LVSYS"
// texts. The program registers it once at start-up; every lookup afterwards goes through here,
// so the numbers the rest of the program uses are the only contract with the bundle.

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <map>

class CLVStrings {
 public:
  // The bundle's file name, beside the program or in the installed data folder.
  static constexpr char kBundleFileName[] = "lockvale-ui.rcc";

  // Registers the bundle and reads its string table. False with a reason when the file is
  // missing, is not a resource bundle or has no string table. A second load replaces the first.
  static bool Load(const QString& bundlePath, QString* error);
  static bool IsLoaded();
  static const QString& BundlePath();
  // Forgets the bundle (tests).
  static void Unload();

  // The numbered string, or an empty text when the bundle has no such number.
  static QString Get(uint32_t id);
  static bool Has(uint32_t id);
  // Parses the string table's text: one "id<TAB>text" per line, with \n, \t and \\ escapes;
  // lines starting with "#" and empty lines are comments. Bad lines are reported in error.
  static bool ParseTable(const QByteArray& table, std::map<uint32_t, QString>& strings, QString* error);

  // A raw "LVSYS" resource (388 page template, 389 link wrapper, 390 file list, 391 about text):
  // the UTF-8 bytes as stored; empty when the bundle has none.
  static QByteArray LVSYS(uint32_t id);
  // An icon resource by number (101 tray, 128 program); a null icon when absent. Its disabled form
  // is a faint grey one of its own.
  static QIcon Icon(uint32_t id);
  // The resource path of an icon image at one of the stored sizes.
  static QString IconImagePath(uint32_t id, int size);
};

// Shorthand used across the user interface.
inline QString LVString(uint32_t id) {
  return CLVStrings::Get(id);
}
