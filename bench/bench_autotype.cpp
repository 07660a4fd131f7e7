// Speed of auto-type into a real window of another program, on X11 and on Wayland side by side in
// one run, against the floor that the typing's own fixed waits set: the fast delay twice per key
// (after its press and after its release), 10 ms before and after each modifier a key needs and
// the pause after a Tab. Two texts, each typed on both:
//   1. 200 characters on the layout (letters, digits, shifted symbols) and Enter;
//   2. 300 characters of mixed text (Latin, accented, Greek, Cyrillic, Chinese and characters
//      outside the basic plane) and Enter: on X11 the characters off the layout go through a lent
//      key each; on Wayland every character has a key of its own in the keymap of the run.
// For each: characters per second typed, the floor's characters per second and their ratio
// (1.0 would be no cost beyond the waits). Each run checks that the window received exactly the
// text, once. The X11 row needs an X display, the Wayland row a headless sway of the bench's own
// (the tests' session); a row that cannot run says why and the other still runs:
//   bash scripts/with-xvfb.sh build-release/bench/bench_autotype
// (it starts a second copy of itself as the window typed into, on each window system in turn).

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "SwaySession.h"
#include "platform/WaylandKeyboardSynthesizer.h"
#include "platform/X11KeyboardSynthesizer.h"
#include "ui/LVAutoTyper.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kTargetTitle[] = "Typing target";

int RunForm(int argc, char** argv) {
  QApplication app(argc, argv);
  QLineEdit field;
  field.setWindowTitle(QLatin1String(kTargetTitle));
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

size_t CountCharacters(const std::u16string& text) {
  size_t count = 0;
  for (char16_t c : text) count += (c < 0xDC00 || c > 0xDFFF) ? 1 : 0;
  return count;
}

struct Run {
  double seconds;
  double floorSeconds;
  size_t characters;  // Enter included
  bool exact;

  double PerSecond() const { return static_cast<double>(characters) / seconds; }
  double FloorPerSecond() const { return static_cast<double>(characters) / floorSeconds; }
};

Run TypeInto(QProcess& form, KeyboardSynthesizer& keyboard, const std::u16string& text,
             const LVAutoTypeOptions& options) {
  // The floor: the waits of every key of the text and of the Enter that submits it.
  const KeyboardSynthesizer::Layout layout = keyboard.CurrentLayout();
  std::chrono::milliseconds floor{0};
  const std::u16string typed = text + LVAutoTyper::kEnterPilcrow;
  for (size_t i = 0; i < typed.size(); ++i) {
    char32_t c = typed[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < typed.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (typed[i + 1] - 0xDC00);
      ++i;
    }
    if (c == LVAutoTyper::kEnterPilcrow) c = U'\r';
    if (c == U'\t') floor += LVAutoTyper::kAfterTab;
    const KeyboardSynthesizer::KeyStroke stroke = keyboard.MapCharacter(c, layout);
    floor += 2 * options.fastDelay;
    for (auto modifier : KeyboardSynthesizer::kModifiers) {
      if (stroke.Needs(modifier)) floor += 2 * LVAutoTyper::kAroundModifier;
    }
  }
  LVAutoTyper typer(keyboard, CLV_Clock::Real());
  const auto start = Clock::now();
  const int result = typer.Type(0, 0, u"", typed, options);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const QByteArray arrived = QByteArray::fromHex(ReadWord(form, "text", 10000));
  const bool exact =
      result == LVAutoTyper::kCompleted && QString::fromUtf8(arrived) == QString::fromStdU16String(text);
  if (!exact) std::printf("  received: %s\n", arrived.constData());
  return {seconds, std::chrono::duration<double>(floor).count(), CountCharacters(text) + 1, exact};
}

// The target window, a copy of this program on the window system the environment names.
bool StartForm(QProcess& form, const QString& platform) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  form.setProcessEnvironment(environment);
  form.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  form.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--form")});
  return form.waitForStarted() && !ReadWord(form, "ready", 10000).isEmpty();
}

void StopForm(QProcess& form) {
  form.kill();
  form.waitForFinished();
}

struct Row {
  std::optional<Run> onLayout;
  std::optional<Run> mixed;
  QString whyNot;
};

Row MeasureX11(const std::u16string& onLayout, const std::u16string& mixed,
               const LVAutoTypeOptions& options) {
  KeyboardSynthesizer::Unavailable why = KeyboardSynthesizer::Unavailable::kNone;
  std::unique_ptr<X11KeyboardSynthesizer> keyboard = X11KeyboardSynthesizer::Open(&why);
  if (!keyboard) return {{}, {}, QStringLiteral("no X display (run the bench under scripts/with-xvfb.sh)")};
  QProcess form;
  form.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--form")});
  const QByteArray window = ReadWord(form, "ready", 10000);
  if (window.isEmpty()) return {{}, {}, QStringLiteral("the target window did not come up")};
  keyboard->BringToFront(window.toULongLong());
  QThread::msleep(200);
  Row row;
  row.onLayout = TypeInto(form, *keyboard, onLayout, options);
  row.mixed = TypeInto(form, *keyboard, mixed, options);
  StopForm(form);
  return row;
}

Row MeasureWayland(const std::u16string& onLayout, const std::u16string& mixed,
                   const LVAutoTypeOptions& options) {
  // Programs started from here come up on this sway only (it takes the X display away).
  const SwaySession sway;
  if (!sway.WhyNot().isEmpty()) return {{}, {}, QStringLiteral("no headless sway: ") + sway.WhyNot()};
  QProcess form;
  if (!StartForm(form, QStringLiteral("wayland"))) {
    StopForm(form);
    return {{}, {}, QStringLiteral("the native target window did not come up under sway")};
  }
  KeyboardSynthesizer::Unavailable why = KeyboardSynthesizer::Unavailable::kNone;
  std::unique_ptr<WaylandKeyboardSynthesizer> keyboard = WaylandKeyboardSynthesizer::Open(&why);
  if (!keyboard) {
    StopForm(form);
    return {{}, {}, QStringLiteral("sway offers no virtual keyboard")};
  }
  // The compositor's list of windows names the target once it is in front.
  KeyboardSynthesizer::WindowId target = 0;
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 10000) {
    const KeyboardSynthesizer::WindowId front = keyboard->ForegroundWindow();
    if (front != 0 && keyboard->WindowTitle(front) == QLatin1String(kTargetTitle)) {
      target = front;
      break;
    }
    QThread::msleep(50);
  }
  if (target == 0) {
    StopForm(form);
    return {{}, {}, QStringLiteral("the target window did not come to the front under sway")};
  }
  keyboard->BringToFront(target);
  QThread::msleep(200);
  Row row;
  row.onLayout = TypeInto(form, *keyboard, onLayout, options);
  row.mixed = TypeInto(form, *keyboard, mixed, options);
  StopForm(form);
  keyboard.reset();
  return row;
}

void PrintCell(const std::optional<Run>& run) {
  if (!run) {
    std::printf(" %-44s", "-");
    return;
  }
  char cell[128];
  std::snprintf(cell, sizeof cell, "%6.1f/s (floor %6.1f/s, ratio %.2f)%s", run->PerSecond(),
                run->FloorPerSecond(), run->floorSeconds / run->seconds, run->exact ? "" : " LOST");
  std::printf(" %-44s", cell);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--form") return RunForm(argc, argv);
  QCoreApplication app(argc, argv);

  LVAutoTypeOptions options;  // the fast delay of 10 ms
  std::u16string onLayout;
  const std::u16string pattern = u"The quick brown fox JUMPS over 13 lazy dogs: !@#$%^&*()_+{}|<>? ";
  while (onLayout.size() < 200) onLayout += pattern;
  onLayout.resize(200);
  // 30 characters, 6 of them outside the basic plane; ten times over.
  const std::u16string mixedPattern =
      u"K\u00E9y \u20AC\u00DF\u4E2D\U0001F600 \u03A9\u0416\u00F1 ab\U0001D400c \u00E5\U0001F511\u00F8 "
      u"\u4F60\u597D\U00020000 x\U0001F30D9";
  std::u16string mixed;
  for (int i = 0; i < 10; ++i) mixed += mixedPattern;

  std::printf("auto-type into another program's window, fast delay %lld ms (characters include Enter)\n",
              static_cast<long long>(options.fastDelay.count()));
  const Row x11 = MeasureX11(onLayout, mixed, options);
  const Row wayland = MeasureWayland(onLayout, mixed, options);
  std::printf("%-34s %-44s %-44s\n", "", "X11 (XTest)", "Wayland (sway, virtual keyboard)");
  std::printf("%-34s", "1. 200 on the layout + Enter");
  PrintCell(x11.onLayout);
  PrintCell(wayland.onLayout);
  std::printf("\n%-34s", "2. 300 mixed (non-Latin, astral)");
  PrintCell(x11.mixed);
  PrintCell(wayland.mixed);
  std::printf("\n");
  if (!x11.whyNot.isEmpty()) std::printf("X11 row skipped: %s\n", x11.whyNot.toUtf8().constData());
  if (!wayland.whyNot.isEmpty())
    std::printf("Wayland row skipped: %s\n", wayland.whyNot.toUtf8().constData());

  bool exact = true;
  bool any = false;
  for (const Row* row : {&x11, &wayland}) {
    for (const std::optional<Run>* run : {&row->onLayout, &row->mixed}) {
      if (!*run) continue;
      any = true;
      exact = exact && (*run)->exact;
    }
  }
  if (!any) return 1;
  return exact ? 0 : 2;
}
