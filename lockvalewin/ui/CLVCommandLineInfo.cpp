/*
 * Reads the arguments in two separate passes. CheckStartOptions runs first and only decides
 * whether the start prints help or the version, reports an unknown "--" option, or relays
 * auto-type. Parse then fills the shell command, file name, printer name, flags and parameters.
 * The kQtOptions table lets the first pass step over Qt's options and their values, so that these
 * are never reported as unknown.
 */
#include "ui/CLVCommandLineInfo.h"

#include <QUrl>
#include <array>
#include <string_view>

namespace {

// The options that Qt's application object takes for itself, with or without a value in the next
// argument. Qt reads them with one dash or two, so "--platform offscreen" is no unknown option.
struct QtOption {
  std::u16string_view name;
  bool takesValue;
};
// When takesValue is set, the next argument belongs to the option, unless the option is written as
// name=value.
constexpr std::array<QtOption, 26> kQtOptions = {{
    {u"platform", true},
    {u"platformpluginpath", true},
    {u"platformtheme", true},
    {u"plugin", true},
    {u"qwindowgeometry", true},
    {u"qwindowicon", true},
    {u"qwindowtitle", true},
    {u"session", true},
    {u"display", true},
    {u"geometry", true},
    {u"title", true},
    {u"icon", true},
    {u"name", true},
    {u"style", true},
    {u"stylesheet", true},
    {u"visual", true},
    {u"ncols", true},
    {u"cmap", true},
    {u"inputstyle", true},
    {u"reverse", false},
    {u"widgetcount", false},
    {u"nograb", false},
    {u"dograb", false},
    {u"sync", false},
    {u"testability", false},
    {u"qmljsdebugger", false},
}};

// Does an exact, case-sensitive match against the table. It returns a pointer into the static
// table, or null when the name is not one of Qt's options.
const QtOption* FindQtOption(const QString& name) {
  for (const QtOption& option : kQtOptions) {
    if (QStringView(name) == QStringView(option.name.data(), static_cast<qsizetype>(option.name.size())))
      return &option;
  }
  return nullptr;
}

constexpr char kHelp[] =
    "Usage: lockvalewin [OPTION]... [WALLET]\n"
    "Open the Lockvale password manager, with WALLET (a .lockvale4 file) when one is given.\n"
    "When Lockvale is running already, the running program opens WALLET, or comes to the front.\n"
    "\n"
    "  -p WALLET      print WALLET (with the printer dialog) and exit\n"
    "  -pt WALLET PRINTER  print WALLET to PRINTER (a name ending in .pdf writes that PDF file) and exit\n"
    "      --auto-type  have the running Lockvale type into the window in front, through its open\n"
    "                 auto-type window (bind this to a key in the desktop's settings) and exit\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "      --         end of options: an argument after it is a wallet even if it starts with '-'\n"
    "\n"
    "Qt's options (-platform, -display, -style and the others) are taken as well.\n";

}  // namespace

// Stops at "--". The first help, version or auto-type argument returns at once. For example,
// ["-platform", "offscreen", "--help"] skips "offscreen" as Qt's value and returns kPrintHelp,
// while ["--foo"] returns kUnknownOption with "--foo".
CLVStartOptions CLVCommandLineInfo::CheckStartOptions(const QStringList& arguments) {
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QLatin1String("--")) break;
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
      return {CLVStartOptions::kPrintHelp, {}};
    if (argument == QLatin1String("--version")) return {CLVStartOptions::kPrintVersion, {}};
    if (argument == QLatin1String("--auto-type")) return {CLVStartOptions::kAutoType, {}};
    // Arguments without a leading dash, and a lone "-", are not options here.
    if (!argument.startsWith(u'-') || argument.size() < 2) continue;
    // Single-dash arguments are the shell's flags (unknown ones are left alone) or Qt's options.
    const bool doubleDash = argument.startsWith(QLatin1String("--"));
    // The option name is the part before any "=", so "--style=fusion" gives "style".
    const QString name = argument.mid(doubleDash ? 2 : 1).section(u'=', 0, 0);
    const QtOption* qt = FindQtOption(name);
    if (qt != nullptr) {
      // Its value is Qt's too, whatever it looks like.
      if (qt->takesValue && !argument.contains(u'=')) ++i;
      continue;
    }
    if (doubleDash) return {CLVStartOptions::kUnknownOption, argument};
  }
  return {};
}

QString CLVCommandLineInfo::HelpText() {
  return QString::fromLatin1(kHelp);
}

// Flags are stored without their first dash, so "--x" is stored as "-x". For example, ["-pt",
// "w.lockvale4", "out.pdf"] gives kFilePrintTo, fileName "w.lockvale4" and printerName "out.pdf",
// and both parameters are stored.
void CLVCommandLineInfo::Parse(const QStringList& arguments) {
  bool flagsEnded = false;
  for (const QString& argument : arguments) {
    if (!flagsEnded && argument == QLatin1String("--")) {
      flagsEnded = true;
      continue;
    }
    if (!flagsEnded && argument.startsWith(u'-') && argument.size() > 1) {
      const QString flag = argument.mid(1);
      flags.append(flag);
      // Flag names are compared case-insensitively. A later flag overwrites the command set by an
      // earlier one, and unknown flags are only recorded in flags.
      if (flag.compare(QLatin1String("pt"), Qt::CaseInsensitive) == 0) {
        shellCommand = kFilePrintTo;
      } else if (flag.compare(QLatin1String("p"), Qt::CaseInsensitive) == 0) {
        shellCommand = kFilePrint;
      } else if (flag.compare(QLatin1String("dde"), Qt::CaseInsensitive) == 0) {
        shellCommand = kFileDDE;
      } else if (flag.compare(QLatin1String("register"), Qt::CaseInsensitive) == 0 ||
                 flag.compare(QLatin1String("regserver"), Qt::CaseInsensitive) == 0) {
        shellCommand = kAppRegister;
      } else if (flag.compare(QLatin1String("unregister"), Qt::CaseInsensitive) == 0 ||
                 flag.compare(QLatin1String("unregserver"), Qt::CaseInsensitive) == 0) {
        shellCommand = kAppUnregister;
      }
      continue;
    }
    parameters.append(argument);
    if (fileName.isEmpty()) {
      // The desktop hands over URLs (its launcher also registers a URL scheme): a wallet comes
      // as a "file:" URL.
      fileName = argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)
                     ? QUrl(argument).toLocalFile()
                     : argument;
    } else if (shellCommand == kFilePrintTo && printerName.isEmpty()) {
      // The printer name is taken only from a parameter that comes after "-pt" and after the file
      // name.
      printerName = argument;
    }
  }
  // When no flag chose a command but a file was given, the command becomes an open.
  if (shellCommand == kFileNew && !fileName.isEmpty()) shellCommand = kFileOpen;
}
