#include "platform/CLVClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {
CLVClipboard* g_current = nullptr;
}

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
  auto* data = new QMimeData;
  data->setText(text);
  data->setData(QLatin1String(kSecretHintFormat), QByteArray(kSecretHintValue));
  clipboard->setMimeData(data, QClipboard::Clipboard);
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
  clipboard->clear(QClipboard::Clipboard);
  return true;
}
