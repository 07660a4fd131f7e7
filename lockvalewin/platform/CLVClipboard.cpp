#include "platform/CLVClipboard.h"

#include <xcb/xcb.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/CLV_MemoryBlock.h"

namespace {

CLVClipboard* g_current = nullptr;

// The clipboard's contents while they are a secret: the text is kept in buffers of its own, as
// UTF-16 and as UTF-8, and both are overwritten when the clipboard lets go of them (cleared, or
// taken over by another program). QMimeData would keep the text in a shared string that is freed,
// and so left in the heap, as it was. The bytes another program is sent are handed out without a
// copy (the window system's code sends them at once); a text asked for inside the program is a
// copy of its own, for its user to wipe.
class SecretMimeData : public QMimeData {
 public:
  explicit SecretMimeData(const QString& text)
      : text_(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())) {
    QByteArray utf8 = text.toUtf8();
    utf8_.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
    LVSecureZero(utf8.data(), static_cast<size_t>(utf8.size()));
  }
  ~SecretMimeData() override { Wipe(); }
  void Wipe() {
    LVSecureZero(text_.data(), text_.size() * sizeof(char16_t));
    LVSecureZero(utf8_.data(), utf8_.size());
  }
  SecretMimeData(const SecretMimeData&) = delete;
  SecretMimeData& operator=(const SecretMimeData&) = delete;

  bool hasFormat(const QString& mimeType) const override { return formats().contains(mimeType); }
  QStringList formats() const override {
    return {QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8"),
            QLatin1String(CLVClipboard::kSecretHintFormat)};
  }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override {
    if (mimeType == QLatin1String(CLVClipboard::kSecretHintFormat))
      return QByteArray(CLVClipboard::kSecretHintValue);
    if (!mimeType.startsWith(QLatin1String("text/plain"))) return {};
    if (type.id() == QMetaType::QByteArray)
      return QByteArray::fromRawData(utf8_.data(), static_cast<qsizetype>(utf8_.size()));
    return QString::fromUtf16(text_.data(), static_cast<qsizetype>(text_.size()));
  }

 private:
  std::u16string text_;
  std::string utf8_;
};

// The X connection keeps what it sends in a buffer of its own until later requests overwrite it,
// so the text last sent to a program that pasted it stays there meanwhile. A property of zeros as
// large as that buffer is sent through it from its start (it is copied in whole; the buffer is
// empty after a flush), then removed again.
void OverwriteSentBytes() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) return;
  constexpr char kProperty[] = "_LOCKVALE_OVERWRITE";
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, sizeof kProperty - 1, kProperty);
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!atom || screen == nullptr) return;
  // The connection's send buffer is 16 KiB; the request's header and this fill it.
  static const std::array<uint8_t, 16 * 1024 - 64> zeros{};
  xcb_flush(connection);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(zeros.size()), zeros.data());
  xcb_delete_property(connection, screen->root, atom->atom);
  xcb_flush(connection);
}

}  // namespace

CLVClipboard& CLVClipboard::Current() {
  static CLVSystemClipboard system;
  return g_current != nullptr ? *g_current : system;
}

void CLVClipboard::SetCurrent(CLVClipboard* clipboard) {
  g_current = clipboard;
}

bool CLVSystemClipboard::SetSecretText(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  // The clipboard takes the data over.
  clipboard->setMimeData(new SecretMimeData(text), QClipboard::Clipboard);
  return true;
}

std::optional<QString> CLVSystemClipboard::Text() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return std::nullopt;
  return clipboard->text(QClipboard::Clipboard);
}

bool CLVSystemClipboard::Clear() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  // Qt's Wayland plugin may keep the data it was given after a clear, until the program ends.
  if (const auto* secret = dynamic_cast<const SecretMimeData*>(clipboard->mimeData(QClipboard::Clipboard))) {
    const_cast<SecretMimeData*>(secret)->Wipe();
  }
  clipboard->clear(QClipboard::Clipboard);
  OverwriteSentBytes();
  return true;
}
