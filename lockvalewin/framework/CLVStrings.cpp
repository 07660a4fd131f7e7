/*
 * Keeps one process-wide BundleState. Load registers the bundle file under the /lockvale root,
 * parses strings.txt with ParseTable, and only then stores the path and strings; on failure it
 * unregisters the bundle and leaves the state empty. Get and Has read the parsed map, while LVSYS,
 * IconImagePath and Icon read the registered resource tree directly, so they find nothing until a
 * Load succeeds. Icon adds each stored size along with a faint grey disabled pixmap.
 */
#include "framework/CLVStrings.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QResource>

namespace {

constexpr char kRoot[] = "/lockvale";
// The table path lies under kRoot, the root that Load registers the bundle at.
constexpr char kTablePath[] = ":/lockvale/strings.txt";
// 14 and 28 are the shortcut buttons of the entry rows (and their high-density form).
constexpr int kIconSizes[] = {14, 16, 24, 28, 32, 48, 64, 96, 128, 256};

struct BundleState {
  QString path;
  std::map<uint32_t, QString> strings;
  bool loaded = false;
};

// How a command that cannot be chosen shows its picture: grey and faint. The style's own disabled
// form keeps the picture's darkness, so a dark-red cross became a dark-grey one that looks as live
// as any grey toolbar picture.
QPixmap DisabledForm(const QString& path) {
  QImage image(path);
  // An unreadable image gives a null pixmap.
  if (image.isNull()) return {};
  // Converting to ARGB32 makes every pixel four bytes, so each scan line can be treated as an
  // array of QRgb.
  image = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = row[x];
      // Light grey, a third as opaque: the shape stays readable, the colour and weight are gone.
      const int grey = 128 + qGray(pixel) / 2;
      row[x] = qRgba(grey, grey, grey, qAlpha(pixel) / 3);
    }
  }
  return QPixmap::fromImage(image);
}

BundleState& State() {
  // A function-local static, built on first use and shared by every call.
  static BundleState state;
  return state;
}

QString Unescape(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A backslash that ends the text is kept as it is.
    if (c != u'\\' || i + 1 == text.size()) {
      out.append(c);
      continue;
    }
    const QChar next = text[++i];
    if (next == u'n') {
      out.append(u'\n');
    } else if (next == u't') {
      out.append(u'\t');
    } else {
      // Any other escaped character is taken literally, so a double backslash gives a single one.
      out.append(next);
    }
  }
  return out;
}

}  // namespace

bool CLVStrings::ParseTable(const QByteArray& table, std::map<uint32_t, QString>& strings, QString* error) {
  const QString text = QString::fromUtf8(table);
  const QStringList lines = text.split(u'\n');
  for (qsizetype n = 0; n < lines.size(); ++n) {
    QStringView line = lines[n];
    // Chopping the carriage return lets tables with CRLF line ends parse the same way.
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    const qsizetype tab = line.indexOf(u'\t');
    bool ok = false;
    // tab must be above 0, so a line with no tab (-1) or starting with one has no number; toUInt
    // also fails on non-digits. For example, "12<TAB>Open" gives id 12 with the text "Open".
    const uint32_t id = tab > 0 ? line.left(tab).toUInt(&ok) : 0;
    if (!ok) {
      // n is zero-based, so n + 1 reports the line as an editor would show it.
      if (error) *error = QStringLiteral("line %1 of the string table has no number").arg(n + 1);
      return false;
    }
    // A repeated id fails the whole table rather than overwriting the earlier text.
    if (strings.count(id) != 0) {
      if (error) *error = QStringLiteral("string %1 appears twice in the string table").arg(id);
      return false;
    }
    strings[id] = Unescape(line.mid(tab + 1));
  }
  return true;
}

bool CLVStrings::Load(const QString& bundlePath, QString* error) {
  // Unloading first means a failed load leaves no bundle at all, not even the earlier one.
  Unload();
  if (!QFileInfo(bundlePath).isFile()) {
    if (error) *error = QStringLiteral("The resource file %1 is missing.").arg(bundlePath);
    return false;
  }
  if (!QResource::registerResource(bundlePath, QLatin1String(kRoot))) {
    if (error) *error = QStringLiteral("The file %1 is not a resource bundle.").arg(bundlePath);
    return false;
  }
  QFile table{QString::fromLatin1(kTablePath)};
  // The table is parsed into a local map, so the shared state changes only on success.
  std::map<uint32_t, QString> strings;
  QString reason;
  if (!table.open(QIODevice::ReadOnly)) {
    reason = QStringLiteral("The resource file %1 has no string table.").arg(bundlePath);
  } else if (!ParseTable(table.readAll(), strings, &reason)) {
    reason = QStringLiteral("The resource file %1 is damaged: %2.").arg(bundlePath, reason);
  }
  if (!reason.isEmpty()) {
    // The bundle is unregistered again so a failed load leaves nothing registered.
    QResource::unregisterResource(bundlePath, QLatin1String(kRoot));
    if (error) *error = reason;
    return false;
  }
  BundleState& state = State();
  state.path = bundlePath;
  state.strings = std::move(strings);
  state.loaded = true;
  return true;
}

bool CLVStrings::IsLoaded() {
  return State().loaded;
}

const QString& CLVStrings::BundlePath() {
  return State().path;
}

void CLVStrings::Unload() {
  BundleState& state = State();
  // Only a loaded bundle is unregistered; the state is then reset to its defaults.
  if (state.loaded) QResource::unregisterResource(state.path, QLatin1String(kRoot));
  state = BundleState{};
}

QString CLVStrings::Get(uint32_t id) {
  const auto& strings = State().strings;
  const auto it = strings.find(id);
  return it == strings.end() ? QString() : it->second;
}

bool CLVStrings::Has(uint32_t id) {
  return State().strings.count(id) != 0;
}

QByteArray CLVStrings::LVSYS(uint32_t id) {
  // For example, id 7 reads ":/lockvale/lvsys/7".
  QFile file(QStringLiteral(":/lockvale/lvsys/%1").arg(id));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

QString CLVStrings::IconImagePath(uint32_t id, int size) {
  // For example, id 7 at size 16 gives ":/lockvale/icons/7-16.png".
  return QStringLiteral(":/lockvale/icons/%1-%2.png").arg(id).arg(size);
}

QIcon CLVStrings::Icon(uint32_t id) {
  QIcon icon;
  for (int size : kIconSizes) {
    const QString path = IconImagePath(id, size);
    // Sizes without a stored image are skipped, so an id with no images gives a null icon.
    if (!QFile::exists(path)) continue;
    icon.addFile(path, QSize(size, size));
    icon.addPixmap(DisabledForm(path), QIcon::Disabled);
  }
  return icon;
}
