// Speed of auto-type into a real window of another program on an X display, against the floor
// that the typing's own fixed waits set: the fast delay twice per key (after its press and after
// its release) and 10 ms before and after each modifier a key needs. Side by side in one run:
//   1. 200 characters on the layout (letters, digits, shifted symbols) and Enter, at the fast
//      delay of 10 ms: characters per second typed, the floor's characters per second, and their
//      ratio (1.0 would be no cost beyond the waits);
//   2. 20 characters off the layout (é € ß 中 😀 ...), each through a lent key that is given its
//      symbol and back, for scale: milliseconds per character.
// Each run checks that the window received exactly the text, once. Run it under a display:
//   bash scripts/with-xvfb.sh build-release/bench/bench_autotype
// (it starts a second copy of itself as the window typed into).

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/X11KeyboardSynthesizer.h"
#include "ui/LVAutoTyper.h"

namespace {

using Clock = std::chrono::steady_clock;

int RunForm(int argc, char** argv) {
  QApplication app(argc, argv);
  QLineEdit field;
  field.setWindowTitle(QStringLiteral("Typing target"));
  QObject::connect(&field, &QLineEdit::returnPressed, [&field] {
    std::printf("text %s\n", field.text().toUtf8().toHex().constData());
    std::fflush(stdout);
    field.clear();
  });
  field.resize(600, 40);
  field.show();
  field.activateWindow();
  QTimer::singleShot(300, [&field] {
    std::printf("ready %llu\n", static_cast<unsigned long long>(field.winId()));
    std::fflush(stdout);
  });
  return app.exec();
}

QByteArray ReadWord(QProcess& process, const QByteArray& word, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    if (!process.canReadLine()) process.waitForReadyRead(50);
    while (process.canReadLine()) {
      const QByteArray line = process.readLine().trimmed();
      if (line.startsWith(word + ' ')) return line.mid(word.size() + 1);
    }
  }
  return {};
}

struct Run {
  double seconds;
  double floorSeconds;
  bool exact;
};

Run TypeInto(QProcess& form, KeyboardSynthesizer& keyboard, const std::u16string& text,
             const LVAutoTypeOptions& options) {
  // The floor: the waits of every key of the text and of the Enter that submits it.
  const KeyboardSynthesizer::Layout layout = keyboard.CurrentLayout();
  std::chrono::milliseconds floor{0};
  const std::u16string typed = text + u"\u00B6";
  for (size_t i = 0; i < typed.size(); ++i) {
    char32_t c = typed[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < typed.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (typed[i + 1] - 0xDC00);
      ++i;
    }
    if (c == U'\u00B6') c = U'\r';
    const KeyboardSynthesizer::KeyStroke stroke = keyboard.MapCharacter(c, layout);
    floor += 2 * options.fastDelay;
    for (auto modifier : KeyboardSynthesizer::kModifiers) {
      if (stroke.Needs(modifier)) floor += 2 * LVAutoTyper::kAroundModifier;
    }
  }
  LVAutoTyper typer(keyboard, LVAutoTypeClock::System());
  const auto start = Clock::now();
  const int result = typer.Type(0, 0, u"", typed, options);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const QByteArray arrived = QByteArray::fromHex(ReadWord(form, "text", 10000));
  const bool exact =
      result == LVAutoTyper::kCompleted && QString::fromUtf8(arrived) == QString::fromStdU16String(text);
  if (!exact) std::printf("  received: %s\n", arrived.constData());
  return {seconds, std::chrono::duration<double>(floor).count(), exact};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--form") return RunForm(argc, argv);
  QCoreApplication app(argc, argv);
  KeyboardSynthesizer::Unavailable why = KeyboardSynthesizer::Unavailable::kNone;
  std::unique_ptr<X11KeyboardSynthesizer> keyboard = X11KeyboardSynthesizer::Open(&why);
  if (!keyboard) {
    std::fprintf(stderr, "bench_autotype needs an X display (run it under scripts/with-xvfb.sh)\n");
    return 1;
  }
  QProcess form;
  form.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--form")});
  const QByteArray window = ReadWord(form, "ready", 10000);
  if (window.isEmpty()) {
    std::fprintf(stderr, "the target window did not come up\n");
    return 1;
  }
  keyboard->BringToFront(window.toULongLong());
  QThread::msleep(200);

  LVAutoTypeOptions options;  // the fast delay of 10 ms
  std::u16string onLayout;
  const std::u16string pattern = u"The quick brown fox JUMPS over 13 lazy dogs: !@#$%^&*()_+{}|<>? ";
  while (onLayout.size() < 200) onLayout += pattern;
  onLayout.resize(200);
  const std::u16string offLayout =
      u"\u00E9\u20AC\u00DF\u4E2D\U0001F600\u00E8\u00F1\u00E7\u00E5\u00F8\u03A9\u0416\u00E9\u20AC\u00DF\u4E2D"
      u"\u00E8\u00F1\u00E7";

  std::printf("auto-type into another program's window, fast delay %lld ms\n",
              static_cast<long long>(options.fastDelay.count()));
  const Run layout = TypeInto(form, *keyboard, onLayout, options);
  std::printf(
      "1. 200 characters on the layout + Enter: %.2f s, %.1f characters/s; floor %.2f s, %.1f characters/s; "
      "ratio typed/floor speed %.2f; %s\n",
      layout.seconds, 201 / layout.seconds, layout.floorSeconds, 201 / layout.floorSeconds,
      layout.floorSeconds / layout.seconds, layout.exact ? "received exactly" : "LOST OR CHANGED CHARACTERS");
  const Run off = TypeInto(form, *keyboard, offLayout, options);
  std::printf("2. 20 characters off the layout (lent keys) + Enter: %.2f s, %.0f ms per character; %s\n",
              off.seconds, 1000 * off.seconds / 20,
              off.exact ? "received exactly" : "LOST OR CHANGED CHARACTERS");
  form.kill();
  form.waitForFinished();
  return layout.exact && off.exact ? 0 : 2;
}
