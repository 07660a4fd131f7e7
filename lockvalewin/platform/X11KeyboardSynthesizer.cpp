/*
 * Types characters into other programs on an X server by faking key presses with XTest, looking
 * each character up in XKB's keyboard map and, for a character the map lacks, lending its symbol
 * to a key that has none. Open connects and checks both extensions, and CurrentLayout rereads the
 * map at the start of each run. MapCharacter picks a key and its modifiers; SendKeyEvent lends a
 * spare key just before its first press. ReturnLentKeys clears all the lent keys in one pass. Key
 * changes come from a RECORD context on a second connection, or from polling the key state.
 */
#include "platform/X11KeyboardSynthesizer.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#include <poll.h>
#include <xkbcommon/xkbcommon.h>

#include <bit>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace {

// Index of each modifier's row in the core modifier map.
constexpr int kShiftRow = ShiftMapIndex;
constexpr int kControlRow = ControlMapIndex;
constexpr int kAltRow = Mod1MapIndex;

// The window system's errors (a window that closed meanwhile, a focus that cannot be given) are
// answers, not reasons to end the program.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

// The RECORD callback gets raw wire events: the first byte's low seven bits are the event type
// (the high bit only marks a sent event), and the second byte of a key event is its key code. Each
// block is freed here, whatever its category.
void OnRecordedEvent(XPointer closure, XRecordInterceptData* data) {
  if (data->category == XRecordFromServer && data->data != nullptr && data->data_len >= 1) {
    const int type = data->data[0] & 0x7F;
    if (type == KeyPress || type == KeyRelease) {
      reinterpret_cast<X11KeyboardSynthesizer*>(closure)->OnRecordedKey(data->data[1], type == KeyPress);
    }
  }
  XRecordFreeData(data);
}

// Tab and both line ends become their keys' symbols; every other code point goes through
// xkbcommon, which gives NoSymbol for one it cannot name.
KeySym SymbolFor(char32_t character) {
  if (character == U'\t') return XK_Tab;
  if (character == U'\r' || character == U'\n') return XK_Return;
  return xkb_utf32_to_keysym(character);
}

bool IsEmptyString(const char* text) {
  return text == nullptr || *text == '\0';
}

KeyboardSynthesizer::Unavailable NoDisplayReason() {
  // A Wayland session whose programs have no X server beside them cannot be typed into this way.
  return IsEmptyString(std::getenv("WAYLAND_DISPLAY")) ? KeyboardSynthesizer::Unavailable::kNoDisplay
                                                       : KeyboardSynthesizer::Unavailable::kWaylandOnly;
}

}  // namespace

// Holds the display connection and all the state read from it. ReadKeyboardMap fills keyboard,
// modifierMap, altGrMask and spareKeys; lent tracks which spare keys currently carry a borrowed
// symbol.
struct X11KeyboardSynthesizer::Connection {
  Display* display = nullptr;
  XkbDescPtr keyboard = nullptr;
  XModifierKeymap* modifierMap = nullptr;
  unsigned altGrMask = 0;
  std::vector<KeyCode> spareKeys;
  size_t nextSpare = 0;
  std::map<KeyCode, uint32_t> lent;  // spare key -> the symbol it holds now
  Atom activeWindow = 0;
  Atom supportingCheck = 0;
  Atom windowName = 0;
  Atom utf8String = 0;
  // RECORD: its data arrive on a connection of their own.
  bool recordTried = false;
  Display* recordData = nullptr;
  XRecordContext recordContext = 0;

  // RECORD is shut down first, on the main connection, and synced so the server has stopped
  // sending before its data connection closes. Only then are the maps freed and the main display
  // closed.
  ~Connection() {
    if (recordData != nullptr) {
      XRecordDisableContext(display, recordContext);
      XSync(display, False);
      XRecordFreeContext(display, recordContext);
      XCloseDisplay(recordData);
    }
    if (modifierMap != nullptr) XFreeModifiermap(modifierMap);
    if (keyboard != nullptr) XkbFreeKeyboard(keyboard, XkbAllComponentsMask, True);
    if (display != nullptr) XCloseDisplay(display);
  }

  // The modifier map is a table of 8 rows of max_keypermod slots; empty slots hold 0 and are
  // skipped.
  std::vector<KeyCode> KeysOfRow(int row) const {
    std::vector<KeyCode> keys;
    for (int i = 0; i < modifierMap->max_keypermod; ++i) {
      const ::KeyCode key = modifierMap->modifiermap[row * modifierMap->max_keypermod + i];
      if (key != 0) keys.push_back(key);
    }
    return keys;
  }
  // Gives the modifier row (0 to 7) holding the key, or -1. Key code 0, which KeyOf returns for an
  // unknown symbol, is never found because KeysOfRow drops zeros.
  int RowOf(KeyCode key) const {
    for (int row = 0; row < 8; ++row) {
      for (KeyCode candidate : KeysOfRow(row)) {
        if (candidate == key) return row;
      }
    }
    return -1;
  }
  KeyCode KeyOf(KeySym symbol) const { return XKeysymToKeycode(display, symbol); }

  // A window property of 32-bit items: its first item, or 0.
  unsigned long FirstItem(Window window, Atom property, Atom type) const {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
      if (actualType == type && format == 32 && count == 1) value = *reinterpret_cast<unsigned long*>(data);
      XFree(data);
    }
    return value;
  }

  // A window manager that follows the standard hints names a window of its own on the root window,
  // and that window names itself.
  bool HasWindowManager() const {
    const Window root = DefaultRootWindow(display);
    const unsigned long check = FirstItem(root, supportingCheck, XA_WINDOW);
    return check != 0 && FirstItem(check, supportingCheck, XA_WINDOW) == check;
  }

  // Climbs parents until reaching the child of the root, which is the top-level window. A failed
  // query, or starting at the root, gives 0.
  Window TopLevelOf(Window window) const {
    const Window root = DefaultRootWindow(display);
    while (window != 0 && window != root) {
      Window treeRoot = 0;
      Window parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      if (XQueryTree(display, window, &treeRoot, &parent, &children, &count) == 0) return 0;
      if (children != nullptr) XFree(children);
      if (parent == root || parent == 0) return window;
      window = parent;
    }
    return 0;
  }
};

// XDisplay is opened first, then the error handler is set process-wide before any request that
// might fail. XTest sends the key events and XKB supplies the map; a server lacking either is
// reported as having no keyboard extension.
std::unique_ptr<X11KeyboardSynthesizer> X11KeyboardSynthesizer::Open(Unavailable* why) {
  const auto fail = [why](Unavailable reason) {
    if (why != nullptr) *why = reason;
    return nullptr;
  };
  if (IsEmptyString(std::getenv("DISPLAY"))) return fail(NoDisplayReason());
  auto connection = std::make_unique<Connection>();
  connection->display = XOpenDisplay(nullptr);
  if (connection->display == nullptr) return fail(NoDisplayReason());
  XSetErrorHandler(&IgnoreXError);
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(connection->display, &event, &error, &major, &minor)) {
    return fail(Unavailable::kNoKeyboardExtension);
  }
  int opcode = 0;
  // XkbQueryExtension takes the library's own version in and checks it against the server's.
  major = XkbMajorVersion;
  minor = XkbMinorVersion;
  if (!XkbQueryExtension(connection->display, &opcode, &event, &error, &major, &minor)) {
    return fail(Unavailable::kNoKeyboardExtension);
  }
  connection->activeWindow = XInternAtom(connection->display, "_NET_ACTIVE_WINDOW", False);
  connection->supportingCheck = XInternAtom(connection->display, "_NET_SUPPORTING_WM_CHECK", False);
  connection->windowName = XInternAtom(connection->display, "_NET_WM_NAME", False);
  connection->utf8String = XInternAtom(connection->display, "UTF8_STRING", False);
  // The map is read once here so MapCharacter works even before the first CurrentLayout.
  std::unique_ptr<X11KeyboardSynthesizer> opened(new X11KeyboardSynthesizer(std::move(connection)));
  opened->ReadKeyboardMap();
  return opened;
}

X11KeyboardSynthesizer::X11KeyboardSynthesizer(std::unique_ptr<Connection> connection)
    : x_(std::move(connection)) {}

X11KeyboardSynthesizer::~X11KeyboardSynthesizer() {
  // Keys are never left with a borrowed symbol.
  ReturnLentKeys();
}

// Can run repeatedly, so the previous map and modifier table are freed before reading new ones.
void X11KeyboardSynthesizer::ReadKeyboardMap() {
  if (x_->modifierMap != nullptr) XFreeModifiermap(x_->modifierMap);
  if (x_->keyboard != nullptr) XkbFreeKeyboard(x_->keyboard, XkbAllComponentsMask, True);
  x_->keyboard = XkbGetMap(x_->display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
  x_->modifierMap = XGetModifierMapping(x_->display);
  x_->altGrMask = 0;
  for (KeySym shifter : {static_cast<KeySym>(XK_ISO_Level3_Shift), static_cast<KeySym>(XK_Mode_switch)}) {
    const int row = x_->RowOf(x_->KeyOf(shifter));
    // Only Mod2 to Mod5 count for AltGr. For example, ISO_Level3_Shift in row 7 gives the mask
    // 1<<7 (Mod5Mask). A shifter found in no row gets -1 and is passed over, and one on Shift,
    // Lock, Control or Mod1 is also skipped.
    if (row > kAltRow) {
      x_->altGrMask = 1u << row;
      break;
    }
  }
  // Keys without any symbol and outside the modifier map can be lent a symbol for a stroke.
  x_->spareKeys.clear();
  if (x_->keyboard == nullptr) return;
  // Spare keys are collected from the highest key code downward, so lending starts at the top of
  // the range.
  for (int key = x_->keyboard->max_key_code; key >= x_->keyboard->min_key_code; --key) {
    if (XkbKeyNumSyms(x_->keyboard, key) == 0 && x_->RowOf(static_cast<KeyCode>(key)) < 0) {
      x_->spareKeys.push_back(static_cast<KeyCode>(key));
    }
  }
}

KeyboardSynthesizer::Layout X11KeyboardSynthesizer::CurrentLayout() {
  // A typing run starts here: the map is read again, so that a layout the user switched to
  // meanwhile is the one typed with.
  ReadKeyboardMap();
  XkbStateRec state{};
  XkbGetState(x_->display, XkbUseCoreKbd, &state);
  return state.locked_group;
}

KeyboardSynthesizer::Layout X11KeyboardSynthesizer::LayoutOfWindow(WindowId) {
  // X keeps one keyboard state for all windows: every window types with the group in force.
  XkbStateRec state{};
  XkbGetState(x_->display, XkbUseCoreKbd, &state);
  return state.locked_group;
}

// Locking is skipped when the group is already in force. Otherwise the lock is synced so that it
// takes effect before the next faked key.
void X11KeyboardSynthesizer::ActivateLayout(Layout layout) {
  XkbStateRec state{};
  XkbGetState(x_->display, XkbUseCoreKbd, &state);
  if (state.locked_group == layout) return;
  XkbLockGroup(x_->display, XkbUseCoreKbd, layout);
  XSync(x_->display, False);
}

// Returns an empty stroke when the character has no symbol, or when no map could be read;
// SendKeyEvent ignores such a stroke.
KeyboardSynthesizer::KeyStroke X11KeyboardSynthesizer::MapCharacter(char32_t character, Layout layout) {
  const KeySym symbol = SymbolFor(character);
  if (symbol == NoSymbol || x_->keyboard == nullptr) return {};
  XkbDescPtr keyboard = x_->keyboard;
  // The modifiers a level of a key type needs, when they are ones this program can press.
  const auto modifiersOf = [this](unsigned mask) -> std::optional<uint32_t> {
    // Example: a mask of ShiftMask|Mod5Mask, with altGrMask 0x80, becomes Shift plus AltGr with
    // nothing left over. Adding LockMask would leave a bit unaccounted for, so that level would be
    // refused.
    uint32_t modifiers = 0;
    const std::pair<unsigned, Modifier> known[] = {{ShiftMask, Modifier::kShift},
                                                   {ControlMask, Modifier::kCtrl},
                                                   {Mod1Mask, Modifier::kAlt},
                                                   {x_->altGrMask, Modifier::kAltGr}};
    for (const auto& [bit, modifier] : known) {
      if (bit != 0 && (mask & bit) != 0) {
        modifiers |= KeyStroke::Bit(modifier);
        mask &= ~bit;
      }
    }
    if (mask != 0) return std::nullopt;  // Caps Lock, Num Lock and the like
    return modifiers;
  };
  std::optional<KeyStroke> best;
  for (int key = keyboard->min_key_code; key <= keyboard->max_key_code; ++key) {
    const int groups = XkbKeyNumGroups(keyboard, key);
    if (groups == 0) continue;
    // The layout number wraps per key, so with layout 2 a key with two groups is searched in group
    // 0.
    const int group = static_cast<int>(layout) % groups;
    const int width = XkbKeyGroupWidth(keyboard, key, group);
    XkbKeyTypePtr type = XkbKeyKeyType(keyboard, key, group);
    for (int level = 0; level < width; ++level) {
      if (XkbKeySymEntry(keyboard, key, level, group) != symbol) continue;
      std::vector<uint32_t> ways;
      // Level 0 is reached with no modifiers even when the key type lists no entry for it.
      if (level == 0) ways.push_back(0);
      for (int i = 0; i < type->map_count; ++i) {
        const XkbKTMapEntryRec& entry = type->map[i];
        if (!entry.active || entry.level != level) continue;
        if (const auto modifiers = modifiersOf(entry.mods.mask)) ways.push_back(*modifiers);
      }
      for (uint32_t modifiers : ways) {
        // The way needing the fewest modifiers wins. On a tie, the first found wins, which is the
        // lowest key code, so a plain key beats the same symbol on a shifted one.
        if (!best || std::popcount(modifiers) < std::popcount(best->modifiers)) {
          best = KeyStroke{static_cast<KeyCode>(key), modifiers, 0};
        }
      }
    }
  }
  if (best) return *best;
  // No key in the group has the symbol, so a spare key carries it instead. It is lent on both
  // levels, which means no modifier is needed.
  const KeyCode spare = SpareKeyFor(static_cast<uint32_t>(symbol));
  if (spare == 0) return {};
  return KeyStroke{spare, 0, static_cast<uint32_t>(symbol)};
}

// A key that already holds the symbol is reused, so a repeated character keeps its key. Otherwise
// the next spare is taken in turn. Once every spare has been used, the turn comes round to a key
// that still holds another symbol, and SendKeyEvent lends it anew.
KeyboardSynthesizer::KeyCode X11KeyboardSynthesizer::SpareKeyFor(uint32_t symbol) {
  for (const auto& [key, held] : x_->lent) {
    if (held == symbol) return key;
  }
  if (x_->spareKeys.empty()) return 0;
  // Taking turns: a key is lent again only after all the others, long after programs read it.
  const KeyCode key = x_->spareKeys[x_->nextSpare % x_->spareKeys.size()];
  ++x_->nextSpare;
  return key;
}

void X11KeyboardSynthesizer::Lend(KeyCode key, uint32_t symbol) {
  KeySym symbols[2] = {symbol, symbol};  // the same with and without Shift
  // This rewrites one key with two symbols per key. NoSymbol empties the key again, and the lent
  // record follows the change.
  XChangeKeyboardMapping(x_->display, static_cast<int>(key), 2, symbols, 1);
  XSync(x_->display, False);
  if (symbol == NoSymbol) {
    x_->lent.erase(key);
  } else {
    x_->lent[key] = symbol;
  }
}

// Each Lend of NoSymbol erases its entry, so the loop ends once every key is empty again. With
// nothing lent, the wait is skipped.
void X11KeyboardSynthesizer::ReturnLentKeys() {
  if (x_->lent.empty()) return;
  std::this_thread::sleep_for(kBeforeReturningLentKeys);
  while (!x_->lent.empty()) Lend(x_->lent.begin()->first, NoSymbol);
}

// The key code is 0 when the keyboard lacks the symbol. For AltGr, ISO_Level3_Shift is used
// whenever some key has it.
KeyboardSynthesizer::KeyStroke X11KeyboardSynthesizer::ModifierKey(Modifier modifier) {
  KeySym symbol = XK_Shift_L;
  if (modifier == Modifier::kCtrl) symbol = XK_Control_L;
  if (modifier == Modifier::kAlt) symbol = XK_Alt_L;
  if (modifier == Modifier::kAltGr) {
    symbol = x_->KeyOf(XK_ISO_Level3_Shift) != 0 ? XK_ISO_Level3_Shift : XK_Mode_switch;
  }
  return KeyStroke{x_->KeyOf(symbol), 0, 0};
}

// Lending happens only on the press, and only when the key does not already hold that symbol. A
// repeated character therefore skips the settle pause, and the release never touches the map.
void X11KeyboardSynthesizer::SendKeyEvent(const KeyStroke& stroke, bool down) {
  if (!stroke.Valid()) return;
  if (down && stroke.borrowedSymbol != 0) {
    const auto held = x_->lent.find(stroke.key);
    if (held == x_->lent.end() || held->second != stroke.borrowedSymbol) {
      Lend(stroke.key, stroke.borrowedSymbol);
      std::this_thread::sleep_for(kLentKeySettle);
    }
  }
  XTestFakeKeyEvent(x_->display, stroke.key, down ? True : False, CurrentTime);
  XSync(x_->display, False);
}

// XQueryKeymap fills 32 bytes, one bit per key code from 0 to 255; key k is bit k%8 of byte k/8.
KeyboardSynthesizer::KeySet X11KeyboardSynthesizer::KeysDown() {
  char map[32] = {};
  XQueryKeymap(x_->display, map);
  KeySet keys;
  for (int key = 0; key < 256; ++key) {
    if ((static_cast<unsigned char>(map[key / 8]) >> (key % 8)) & 1) keys.set(static_cast<size_t>(key));
  }
  return keys;
}

// AltGr's row is recovered from its mask (0x80 gives row 7). With no AltGr modifier found, AltGr
// is never reported down.
bool X11KeyboardSynthesizer::IsModifierDown(Modifier modifier) {
  int row = kShiftRow;
  if (modifier == Modifier::kCtrl) row = kControlRow;
  if (modifier == Modifier::kAlt) row = kAltRow;
  if (modifier == Modifier::kAltGr) {
    if (x_->altGrMask == 0) return false;
    row = std::countr_zero(x_->altGrMask);
  }
  const KeySet keys = KeysDown();
  for (KeyCode key : x_->KeysOfRow(row)) {
    if (keys.test(key)) return true;
  }
  return false;
}

bool X11KeyboardSynthesizer::CapsLockOn() {
  XkbStateRec state{};
  XkbGetState(x_->display, XkbUseCoreKbd, &state);
  return (state.locked_mods & LockMask) != 0;
}

bool X11KeyboardSynthesizer::CapsLockKeyDown() {
  const KeyCode key = x_->KeyOf(XK_Caps_Lock);
  return key != 0 && KeysDown().test(key);
}

KeyboardSynthesizer::KeySet X11KeyboardSynthesizer::ControlKeys() {
  KeySet keys;
  for (KeyCode key : x_->KeysOfRow(kControlRow)) keys.set(key);
  return keys;
}

// recorded_ is read and written only under recordedLock_. The queue keeps the order of events, and
// takeRecorded pops from its front.
void X11KeyboardSynthesizer::OnRecordedKey(unsigned keycode, bool down) {
  const std::lock_guard<std::mutex> guard(recordedLock_);
  recorded_.emplace_back(keycode, down);
}

// Tried at most once per connection; later calls repeat the first outcome through recordData.
bool X11KeyboardSynthesizer::StartRecording() {
  if (x_->recordTried) return x_->recordData != nullptr;
  x_->recordTried = true;
  int major = 0;
  int minor = 0;
  if (!XRecordQueryVersion(x_->display, &major, &minor)) return false;
  // Enabling a context ties up the connection that enables it, so the data connection is separate
  // and opened on the same display.
  Display* data = XOpenDisplay(DisplayString(x_->display));
  if (data == nullptr) return false;
  XRecordRange* range = XRecordAllocRange();
  if (range == nullptr) {
    XCloseDisplay(data);
    return false;
  }
  range->device_events.first = KeyPress;
  range->device_events.last = KeyRelease;
  XRecordClientSpec clients = XRecordAllClients;
  const XRecordContext context = XRecordCreateContext(x_->display, 0, &clients, 1, &range, 1);
  XFree(range);
  // The sync makes the context exist on the server before the data connection refers to it. A
  // failure at any step frees what was made so far.
  XSync(x_->display, False);
  if (context == 0 ||
      !XRecordEnableContextAsync(data, context, &OnRecordedEvent, reinterpret_cast<XPointer>(this))) {
    if (context != 0) XRecordFreeContext(x_->display, context);
    XCloseDisplay(data);
    return false;
  }
  x_->recordData = data;
  x_->recordContext = context;
  return true;
}

// Reports one key change per call, applying it to keys. The returned time is when the change was
// read, not when the key moved; nullopt means the timeout passed with no change.
std::optional<KeyboardSynthesizer::TimePoint> X11KeyboardSynthesizer::NextKeyChange(
    KeySet& keys, std::chrono::milliseconds timeout) {
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + timeout;
  const auto takeRecorded = [&]() -> bool {
    const std::lock_guard<std::mutex> guard(recordedLock_);
    if (recorded_.empty()) return false;
    const auto [key, down] = recorded_.front();
    recorded_.pop_front();
    // Key codes past the end of the set are dropped, yet they still count as a change.
    if (key < keys.size()) keys.set(key, down);
    return true;
  };
  if (StartRecording()) {
    for (;;) {
      // Pending replies are drained first; the callback queues their key events, and only then is
      // the socket polled for the time left.
      XRecordProcessReplies(x_->recordData);
      if (takeRecorded()) return steady_clock::now();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd watched{ConnectionNumber(x_->recordData), POLLIN, 0};
      poll(&watched, 1, static_cast<int>(left.count()));
    }
  }
  // Without RECORD the keys are looked at often; one change is reported at a time.
  for (;;) {
    const KeySet now = KeysDown();
    const KeySet changed = now ^ keys;
    if (changed.any()) {
      // When several keys changed since the last look, only the lowest key code is applied. The
      // others show up on later calls.
      for (size_t key = 0; key < changed.size(); ++key) {
        if (changed.test(key)) {
          keys.set(key, now.test(key));
          break;
        }
      }
      return steady_clock::now();
    }
    if (steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// With a window manager, the answer is its active window, or 0 when none is set. Without one, the
// focus holder's top-level window is used; no focus, or focus following the pointer, gives 0.
KeyboardSynthesizer::WindowId X11KeyboardSynthesizer::ForegroundWindow() {
  if (x_->HasWindowManager()) {
    return x_->FirstItem(DefaultRootWindow(x_->display), x_->activeWindow, XA_WINDOW);
  }
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(x_->display, &focus, &revert);
  if (focus == None || focus == PointerRoot) return 0;
  return x_->TopLevelOf(focus);
}

QString X11KeyboardSynthesizer::WindowTitle(WindowId window) {
  if (window == 0) return {};
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  QString title;
  // The length is counted in 32-bit units, so at most 4096 bytes of the UTF-8 _NET_WM_NAME are
  // read. When that is absent or empty, WM_NAME in the local encoding is used.
  if (XGetWindowProperty(x_->display, window, x_->windowName, 0, 1024, False, x_->utf8String, &actualType,
                         &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (actualType == x_->utf8String && format == 8) {
      title = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
    }
    XFree(data);
  }
  if (!title.isEmpty()) return title;
  char* name = nullptr;
  if (XFetchName(x_->display, window, &name) != 0 && name != nullptr) {
    title = QString::fromLocal8Bit(name);
    XFree(name);
  }
  return title;
}

bool X11KeyboardSynthesizer::BringToFront(WindowId window) {
  if (window == 0) return false;
  Display* display = x_->display;
  // The standard activation request is a client message to the root with both substructure masks.
  // Without a window manager, the window is raised and given the focus directly.
  if (x_->HasWindowManager()) {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = x_->activeWindow;
    request.xclient.format = 32;
    request.xclient.data.l[0] = 2;  // asked for by the user, through a tool acting for them
    request.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
  } else {
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
  }
  XSync(display, False);
  // True means only that the request was sent, not that the window came forward.
  return true;
}

void X11KeyboardSynthesizer::Beep() {
  // Percent 0 rings at the base volume. The flush sends it without waiting for an answer.
  XBell(x_->display, 0);
  XFlush(x_->display);
}
