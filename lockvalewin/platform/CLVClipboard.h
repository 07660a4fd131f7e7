#pragma once
// The system clipboard as the program uses it: put a text there marked as a secret (the
// "x-kde-passwordManagerHint" MIME hint tells clipboard managers not to keep it), read the text
// that is there now, and empty it. An implementation may report that the clipboard cannot be
// used at the moment; the caller then tries again later.

#include <QString>
#include <optional>

class CLVClipboard {
 public:
  static constexpr char kSecretHintFormat[] = "x-kde-passwordManagerHint";
  static constexpr char kSecretHintValue[] = "secret";

  virtual ~CLVClipboard() = default;

  // False when the clipboard cannot be used now.
  virtual bool SetSecretText(const QString& text) = 0;
  // The clipboard's text (empty when it holds none), or nothing when it cannot be used now.
  virtual std::optional<QString> Text() = 0;
  // False when the clipboard cannot be used now.
  virtual bool Clear() = 0;

  // The clipboard in use: the desktop's (Qt's) unless another was set.
  static CLVClipboard& Current();
  // Replaces the clipboard in use (null restores the desktop's); the caller keeps ownership.
  static void SetCurrent(CLVClipboard* clipboard);
};

// The desktop's clipboard through QClipboard.
class CLVSystemClipboard : public CLVClipboard {
 public:
  bool SetSecretText(const QString& text) override;
  std::optional<QString> Text() override;
  bool Clear() override;
};
