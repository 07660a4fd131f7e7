/*
 * Types characters on Wayland compositors that offer a virtual-keyboard manager, and lists and
 * activates windows when a foreign-toplevel manager is also offered. Open binds the globals and
 * reads the seat's keymap once, before its own virtual keyboard exists. Typing builds an XKB
 * keymap with one single-level key per keysym of the run and uploads it lazily on the first key
 * press after it changes. Keys are then sent as kernel key codes. ReturnLentKeys and the
 * destructor release held keys and put the user's keymap back. Window state arrives through
 * listener callbacks into Connection and is only believed after each toplevel's "done".
 */
#include "platform/WaylandKeyboardSynthesizer.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

// The newest versions whose requests and events this program knows.
constexpr uint32_t kSeatVersion = 5;
// Each global is bound at the lower of the offered version and these, so no unknown events arrive.
constexpr uint32_t kToplevelVersion = 2;

// A tab and either line end map to their keys directly. Any other character goes through
// libxkbcommon, which gives XKB_KEY_NoSymbol when it has no keysym.
uint32_t SymbolFor(char32_t character) {
  if (character == U'\t') return XKB_KEY_Tab;
  if (character == U'\r' || character == U'\n') return XKB_KEY_Return;
  return xkb_utf32_to_keysym(character);
}

// A file descriptor that is closed when it goes.
class OwnedFd {
 public:
  // A negative descriptor is held but never closed, so failed opens need no special case.
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The system's default keymap as text, for a seat that sent none.
std::string DefaultKeymap() {
  // Null names make libxkbcommon use its default rules, model and layout. Any failure gives an
  // empty string.
  std::string text;
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (context == nullptr) return text;
  if (xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS)) {
    if (char* written = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1)) {
      text = written;
      std::free(written);
    }
    xkb_keymap_unref(keymap);
  }
  xkb_context_unref(context);
  return text;
}

// Event timestamps are steady-clock milliseconds truncated to 32 bits, so they wrap roughly every
// 49.7 days.
uint32_t Milliseconds() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

}  // namespace

// Holds every Wayland object of the run and is the user data of all listeners, so callbacks write
// straight into it.
struct WaylandKeyboardSynthesizer::Connection {
  struct Toplevel {
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    WindowId id = 0;
    std::string title;
    bool activated = false;
    // What the compositor is sending; it holds once "done" comes.
    std::string pendingTitle;
    bool pendingActivated = false;
  };

  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  uint32_t seatCapabilities = 0;
  wl_keyboard* keyboard = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboardManager = nullptr;
  zwp_virtual_keyboard_v1* virtualKeyboard = nullptr;
  zwlr_foreign_toplevel_manager_v1* toplevelManager = nullptr;
  std::map<zwlr_foreign_toplevel_handle_v1*, Toplevel> toplevels;
  // Ids start above kFocusedWindow and only grow, so a closed window's id is never handed to
  // another.
  WindowId nextId = kFocusedWindow + 1;

  // The keymap put back after typing: the seat's own, or the system default when the seat sent
  // none.
  std::string userKeymap;
  // The text last sent to the virtual keyboard; it is empty until the first upload.
  std::string uploaded;
  // The symbols of the run's keys: key code kFirstKeyCode + index.
  std::vector<uint32_t> symbols;
  // False whenever symbols changed after the last upload, or the user's keymap was put back.
  bool ownKeymapUploaded = false;
  // Key codes sent down and not yet released, indexed by XKB key code.
  KeySet pressed;

  // Children go before their managers, and the display is flushed so the destroy requests reach
  // the compositor before disconnecting.
  ~Connection() {
    for (auto& [handle, toplevel] : toplevels) zwlr_foreign_toplevel_handle_v1_destroy(handle);
    if (toplevelManager != nullptr) zwlr_foreign_toplevel_manager_v1_destroy(toplevelManager);
    if (virtualKeyboard != nullptr) zwp_virtual_keyboard_v1_destroy(virtualKeyboard);
    if (keyboardManager != nullptr) zwp_virtual_keyboard_manager_v1_destroy(keyboardManager);
    ReleaseKeyboard();
    if (seat != nullptr) wl_seat_destroy(seat);
    if (registry != nullptr) wl_registry_destroy(registry);
    if (display != nullptr) {
      wl_display_flush(display);
      wl_display_disconnect(display);
    }
  }

  // Any protocol or connection error is fatal for the display, so every later wait gives up.
  bool Broken() const { return wl_display_get_error(display) != 0; }

  void ReleaseKeyboard() {
    if (keyboard == nullptr) return;
    // wl_keyboard.release only exists from version 3. An older keyboard can only be destroyed on
    // the client side.
    if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
      wl_keyboard_release(keyboard);
    } else {
      wl_keyboard_destroy(keyboard);
    }
    keyboard = nullptr;
  }

  // Reads and handles events until the condition holds or the time is up; whether it holds.
  template <class Condition>
  bool DispatchUntil(Condition&& condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      // Events already queued are handled first, so a condition already met returns without
      // touching the socket.
      if (wl_display_dispatch_pending(display) < 0) return false;
      if (condition()) return true;
      if (Broken()) return false;
      // prepare_read refuses while events are queued; they are dispatched until it succeeds, which
      // is libwayland's required order before reading.
      while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) return false;
      }
      // Requests still buffered must leave, or the compositor never answers them.
      wl_display_flush(display);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // When the deadline is reached the read is cancelled, and the condition is checked one last
      // time.
      if (left.count() <= 0) {
        wl_display_cancel_read(display);
        return condition();
      }
      pollfd watched{wl_display_get_fd(display), POLLIN, 0};
      if (poll(&watched, 1, static_cast<int>(left.count())) > 0) {
        if (wl_display_read_events(display) < 0) return false;
      } else {
        // Poll timed out or failed: the prepared read must be cancelled before the next round can
        // prepare again.
        wl_display_cancel_read(display);
      }
    }
  }

  // Waits until the compositor has handled every request sent so far.
  bool Sync() {
    bool done = false;
    // The compositor answers the sync only after every earlier request, so done means all of them
    // were handled.
    wl_callback* callback = wl_display_sync(display);
    static const wl_callback_listener listener = {
        [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
    wl_callback_add_listener(callback, &listener, &done);
    const bool answered = DispatchUntil([&done] { return done; }, kAnswerTimeout);
    // The callback is destroyed whether or not it fired within kAnswerTimeout.
    wl_callback_destroy(callback);
    return answered;
  }

  // Linear search by id; an unknown or zero id gives null.
  const Toplevel* Find(WindowId id) const {
    for (const auto& [handle, toplevel] : toplevels) {
      if (toplevel.id == id) return &toplevel;
    }
    return nullptr;
  }
};

namespace {

using Connection = WaylandKeyboardSynthesizer::Connection;

void OnKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  // The descriptor is closed on every path, including the ignored formats.
  const OwnedFd owned(fd);
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) return;
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return;
  const char* text = static_cast<const char*>(mapped);
  // The mapped size may include the terminating zero, so strnlen stops at it without running past
  // the mapping.
  static_cast<Connection*>(data)->userKeymap.assign(text, strnlen(text, size));
  munmap(mapped, size);
}

const wl_seat_listener kSeatListener = {
    .capabilities =
        [](void* data, wl_seat*, uint32_t capabilities) {
          // Only the capability bits are kept; Open reads them after a sync to decide whether a
          // keyboard can be asked for.
          static_cast<Connection*>(data)->seatCapabilities = capabilities;
        },
    .name = [](void*, wl_seat*, const char*) {},
};

// Only the keymap matters, but libwayland calls every slot, so each has a handler.
const wl_keyboard_listener kKeyboardListener = {
    .keymap = OnKeymap,
    .enter = [](void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {},
    .leave = [](void*, wl_keyboard*, uint32_t, wl_surface*) {},
    .key = [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    .modifiers = [](void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {},
    .repeat_info = [](void*, wl_keyboard*, int32_t, int32_t) {},
};

// Events for handles that are no longer, or not yet, in the map are dropped.
Connection::Toplevel* ToplevelOf(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
  auto& toplevels = static_cast<Connection*>(data)->toplevels;
  const auto found = toplevels.find(handle);
  return found == toplevels.end() ? nullptr : &found->second;
}

const zwlr_foreign_toplevel_handle_v1_listener kToplevelListener = {
    .title =
        [](void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* title) {
          if (Connection::Toplevel* toplevel = ToplevelOf(data, handle)) toplevel->pendingTitle = title;
        },
    .app_id = [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},
    .output_enter = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    .output_leave = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    .state =
        [](void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
          Connection::Toplevel* toplevel = ToplevelOf(data, handle);
          if (toplevel == nullptr) return;
          const auto* first = static_cast<const uint32_t*>(states->data);
          const auto* last = first + states->size / sizeof(uint32_t);
          // states is an array of uint32 values; the window counts as in front only if ACTIVATED
          // is among them.
          toplevel->pendingActivated =
              std::find(first, last, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) != last;
        },
    .done =
        [](void* data, zwlr_foreign_toplevel_handle_v1* handle) {
          if (Connection::Toplevel* toplevel = ToplevelOf(data, handle)) {
            toplevel->title = toplevel->pendingTitle;
            toplevel->activated = toplevel->pendingActivated;
          }
        },
    .closed =
        [](void* data, zwlr_foreign_toplevel_handle_v1* handle) {
          // Erased before it is destroyed, so later lookups by handle or id find nothing.
          static_cast<Connection*>(data)->toplevels.erase(handle);
          zwlr_foreign_toplevel_handle_v1_destroy(handle);
        },
};

const zwlr_foreign_toplevel_manager_v1_listener kToplevelManagerListener = {
    .toplevel =
        [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
          auto* connection = static_cast<Connection*>(data);
          // operator[] creates the entry; its id is taken from nextId, which then moves on.
          Connection::Toplevel& toplevel = connection->toplevels[handle];
          toplevel.handle = handle;
          toplevel.id = connection->nextId++;
          zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, data);
        },
    .finished =
        [](void* data, zwlr_foreign_toplevel_manager_v1* manager) {
          auto* connection = static_cast<Connection*>(data);
          // After "finished" no toplevels arrive. Clearing the pointer makes ListsWindows false,
          // so the fallback to kFocusedWindow applies.
          if (connection->toplevelManager == manager) connection->toplevelManager = nullptr;
          zwlr_foreign_toplevel_manager_v1_destroy(manager);
        },
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  auto* connection = static_cast<Connection*>(data);
  const std::string_view offered(interface);
  // Only the first seat is bound; seats announced later are ignored.
  if (offered == wl_seat_interface.name && connection->seat == nullptr) {
    // The first seat is the user's: compositors with several seats are rare.
    connection->seat = static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, kSeatVersion)));
    wl_seat_add_listener(connection->seat, &kSeatListener, connection);
  } else if (offered == zwp_virtual_keyboard_manager_v1_interface.name) {
    // Bound at version 1, the only version whose requests are used here.
    connection->keyboardManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  } else if (offered == zwlr_foreign_toplevel_manager_v1_interface.name) {
    connection->toplevelManager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, kToplevelVersion)));
    zwlr_foreign_toplevel_manager_v1_add_listener(connection->toplevelManager, &kToplevelManagerListener,
                                                  connection);
  }
}

const wl_registry_listener kRegistryListener = {
    .global = OnGlobal,
    .global_remove = [](void*, wl_registry*, uint32_t) {},
};

}  // namespace

std::unique_ptr<WaylandKeyboardSynthesizer> WaylandKeyboardSynthesizer::Open(Unavailable* why) {
  const auto fail = [why](Unavailable reason) {
    if (why != nullptr) *why = reason;
    return nullptr;
  };
  // Without WAYLAND_DISPLAY this is not a Wayland session, whatever wl_display_connect might fall
  // back to.
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || *name == '\0') return fail(Unavailable::kNoDisplay);
  auto connection = std::make_unique<Connection>();
  connection->display = wl_display_connect(nullptr);
  if (connection->display == nullptr) return fail(Unavailable::kNoDisplay);
  connection->registry = wl_display_get_registry(connection->display);
  wl_registry_add_listener(connection->registry, &kRegistryListener, connection.get());
  // The first round trip delivers the registry's globals and binds them through OnGlobal.
  if (!connection->Sync()) return fail(Unavailable::kNoDisplay);
  // A seat and the virtual-keyboard manager are required. A missing toplevel manager only means
  // that windows cannot be listed.
  if (connection->seat == nullptr || connection->keyboardManager == nullptr) {
    return fail(Unavailable::kWaylandOnly);
  }
  // The seat's capabilities and the toplevels' first states.
  if (!connection->Sync()) return fail(Unavailable::kNoDisplay);
  // The seat's keymap arrives on a keyboard of the seat, whether or not it has the focus; a seat
  // without a keyboard (yet) has none to give. Read once, before the virtual keyboard exists: the
  // seat's keymap is whichever keyboard typed last, and once the virtual keyboard has typed it is
  // the run's, which must not pass for the user's.
  if ((connection->seatCapabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0) {
    // The keyboard exists only to receive the keymap. It is released straight after the round
    // trip, answered or not.
    connection->keyboard = wl_seat_get_keyboard(connection->seat);
    wl_keyboard_add_listener(connection->keyboard, &kKeyboardListener, connection.get());
    const bool answered = connection->Sync();
    connection->ReleaseKeyboard();
    if (!answered) return fail(Unavailable::kNoDisplay);
  }
  // Created only after the keymap has been read, so the user's keymap cannot be confused with the
  // run's.
  connection->virtualKeyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(connection->keyboardManager, connection->seat);
  if (connection->userKeymap.empty()) connection->userKeymap = DefaultKeymap();
  return std::unique_ptr<WaylandKeyboardSynthesizer>(new WaylandKeyboardSynthesizer(std::move(connection)));
}

WaylandKeyboardSynthesizer::WaylandKeyboardSynthesizer(std::unique_ptr<Connection> connection)
    : wl_(std::move(connection)) {}

// Each key still marked as down gets a release; modifiers are zero because keys here never need
// them.
WaylandKeyboardSynthesizer::~WaylandKeyboardSynthesizer() {
  // No key stays down and the user's keymap is back, whatever ended the typing.
  for (size_t key = 0; key < wl_->pressed.size(); ++key) {
    if (wl_->pressed.test(key)) SendKeyEvent(KeyStroke{static_cast<KeyCode>(key), 0, 0}, false);
  }
  ReturnLentKeys();
}

// Each named keysym gets the next key code with a one-level type. For example, for "a" then Tab,
// kFirstKeyCode carries a and kFirstKeyCode+1 carries Tab. Keysyms without a name get no key.
std::string WaylandKeyboardSynthesizer::KeymapFor(const std::vector<uint32_t>& symbols) {
  std::string keycodes;
  std::string keys;
  KeyCode code = kFirstKeyCode;
  char name[64];
  for (uint32_t symbol : symbols) {
    if (xkb_keysym_get_name(symbol, name, sizeof name) <= 0) continue;
    const std::string key = "<K" + std::to_string(code) + ">";
    keycodes += "    " + key + " = " + std::to_string(code) + ";\n";
    keys += "    key " + key + " { [ " + name + " ] };\n";
    ++code;
  }
  return "xkb_keymap {\n"
         "  xkb_keycodes \"lockvale\" {\n"
         "    minimum = 8;\n"
         "    maximum = 255;\n" +
         keycodes +
         "  };\n"
         "  xkb_types \"lockvale\" {\n"
         "    type \"ONE_LEVEL\" {\n"
         "      modifiers = none;\n"
         "      level_name[Level1] = \"Any\";\n"
         "    };\n"
         "  };\n"
         "  xkb_compatibility \"lockvale\" {\n"
         "  };\n"
         "  xkb_symbols \"lockvale\" {\n" +
         keys +
         "  };\n"
         "};\n";
}

// Returns false if the file cannot be made or written, or if the compositor does not confirm
// within the sync time-out.
bool WaylandKeyboardSynthesizer::Upload(const std::string& keymap) {
  // The compositor maps the text, terminating zero included, from a file of its own.
  const OwnedFd file(memfd_create("lockvale-keymap", MFD_CLOEXEC));
  if (file.Get() < 0) return false;
  // The size counts the terminating zero that c_str supplies, and the compositor is told that same
  // size.
  const size_t size = keymap.size() + 1;
  if (ftruncate(file.Get(), static_cast<off_t>(size)) != 0) return false;
  if (pwrite(file.Get(), keymap.c_str(), size, 0) != static_cast<ssize_t>(size)) return false;
  zwp_virtual_keyboard_v1_keymap(wl_->virtualKeyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file.Get(),
                                 static_cast<uint32_t>(size));
  // Modifier state is reset so no latched or locked modifier from before the upload changes the
  // keys that follow.
  zwp_virtual_keyboard_v1_modifiers(wl_->virtualKeyboard, 0, 0, 0, 0);
  // Recorded before the sync, so ReturnLentKeys knows what the compositor was sent even if the
  // sync fails.
  wl_->uploaded = keymap;
  return wl_->Sync();
}

KeyboardSynthesizer::Layout WaylandKeyboardSynthesizer::CurrentLayout() {
  // The keymap is the program's own: there is one layout, the run's.
  return 0;
}

KeyboardSynthesizer::Layout WaylandKeyboardSynthesizer::LayoutOfWindow(WindowId) {
  return 0;
}

void WaylandKeyboardSynthesizer::ActivateLayout(Layout) {}

// Announces the run's characters so that one keymap can cover them all. Duplicates and characters
// without a keysym are skipped, and at most kMaxKeys are kept; "abca" gives a, b, c. The flag
// forces an upload at the next key press.
void WaylandKeyboardSynthesizer::PrepareCharacters(const std::u32string& characters) {
  wl_->symbols.clear();
  for (char32_t character : characters) {
    const uint32_t symbol = SymbolFor(character);
    // Once the list is full, further characters are left to MapCharacter, which adds them on
    // demand.
    if (symbol == XKB_KEY_NoSymbol || wl_->symbols.size() == kMaxKeys) continue;
    if (std::find(wl_->symbols.begin(), wl_->symbols.end(), symbol) == wl_->symbols.end()) {
      wl_->symbols.push_back(symbol);
    }
  }
  wl_->ownKeymapUploaded = false;
}

KeyboardSynthesizer::KeyStroke WaylandKeyboardSynthesizer::MapCharacter(char32_t character, Layout) {
  const uint32_t symbol = SymbolFor(character);
  // A character without a keysym gives an invalid stroke, which SendKeyEvent ignores.
  if (symbol == XKB_KEY_NoSymbol) return {};
  auto found = std::find(wl_->symbols.begin(), wl_->symbols.end(), symbol);
  if (found == wl_->symbols.end()) {
    // Not announced before the run: the keymap grows by this key (a full one starts afresh). The
    // compositor passes the new keymap on before the keys that follow it, in order.
    if (wl_->symbols.size() == kMaxKeys) wl_->symbols.clear();
    wl_->symbols.push_back(symbol);
    wl_->ownKeymapUploaded = false;
    found = std::prev(wl_->symbols.end());
  }
  // With symbols a and b, 'b' maps to kFirstKeyCode+1.
  return KeyStroke{kFirstKeyCode + static_cast<KeyCode>(found - wl_->symbols.begin()), 0, 0};
}

KeyboardSynthesizer::KeyStroke WaylandKeyboardSynthesizer::ModifierKey(Modifier) {
  // Every character has a key of its own that needs no modifier.
  return {};
}

void WaylandKeyboardSynthesizer::SendKeyEvent(const KeyStroke& stroke, bool down) {
  // Invalid strokes and codes outside the pressed set are ignored.
  if (!stroke.Valid() || stroke.key >= wl_->pressed.size()) return;
  // Only presses upload, so a release always uses the keymap its press was sent with. If the
  // upload fails, the key is not sent and stays unmarked.
  if (down && !wl_->ownKeymapUploaded) {
    if (!Upload(KeymapFor(wl_->symbols))) return;
    wl_->ownKeymapUploaded = true;
  }
  // Key codes on the wire are the kernel's, eight below XKB's.
  zwp_virtual_keyboard_v1_key(wl_->virtualKeyboard, Milliseconds(), stroke.key - 8,
                              down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
  // Recorded so the destructor can release whatever is still down.
  wl_->pressed.set(stroke.key, down);
  // Flushed at once so the key leaves without waiting for any other traffic.
  wl_display_flush(wl_->display);
}

void WaylandKeyboardSynthesizer::ReturnLentKeys() {
  // Nothing was ever uploaded, so the compositor still has the user's keymap and there is nothing
  // to return.
  if (!wl_->ownKeymapUploaded && wl_->uploaded.empty()) return;
  // The flag is cleared whether or not this upload succeeds, so the next press uploads the run's
  // keymap again.
  if (wl_->uploaded != wl_->userKeymap) Upload(wl_->userKeymap);
  wl_->ownKeymapUploaded = false;
}

bool WaylandKeyboardSynthesizer::IsModifierDown(Modifier) {
  // Other programs' keys are not to be seen; the virtual keyboard's own modifiers are never held.
  return false;
}

bool WaylandKeyboardSynthesizer::CapsLockOn() {
  // Each keyboard of a seat has its own locks: the virtual keyboard's Caps Lock is never on.
  return false;
}

bool WaylandKeyboardSynthesizer::CapsLockKeyDown() {
  return false;
}

KeyboardSynthesizer::KeySet WaylandKeyboardSynthesizer::KeysDown() {
  return {};
}

KeyboardSynthesizer::KeySet WaylandKeyboardSynthesizer::ControlKeys() {
  return {};
}

std::optional<KeyboardSynthesizer::TimePoint> WaylandKeyboardSynthesizer::NextKeyChange(
    KeySet&, std::chrono::milliseconds timeout) {
  // Other programs' keys are not visible, so this only waits out the time-out and reports no
  // change.
  std::this_thread::sleep_for(timeout);
  return std::nullopt;
}

KeyboardSynthesizer::WindowId WaylandKeyboardSynthesizer::ForegroundWindow() {
  // Without a toplevel list, kFocusedWindow stands for whatever window has the keyboard focus.
  if (!ListsWindows()) return kFocusedWindow;
  // A round trip brings the activated flags up to date. Zero means the sync failed or no window is
  // in front.
  if (!wl_->Sync()) return 0;
  for (const auto& [handle, toplevel] : wl_->toplevels) {
    if (toplevel.activated) return toplevel.id;
  }
  return 0;
}

QString WaylandKeyboardSynthesizer::WindowTitle(WindowId window) {
  // The title is the one committed at the last "done"; an unknown id gives an empty string.
  const Connection::Toplevel* toplevel = wl_->Find(window);
  return toplevel != nullptr ? QString::fromStdString(toplevel->title) : QString();
}

bool WaylandKeyboardSynthesizer::BringToFront(WindowId window) {
  // Without a window list, the focused window is taken as already in front.
  if (window == kFocusedWindow && !ListsWindows()) return true;
  const Connection::Toplevel* toplevel = wl_->Find(window);
  if (toplevel == nullptr) return false;
  // The request alone is not enough: success is reported only once the compositor marks the window
  // activated, within kActivationTimeout.
  zwlr_foreign_toplevel_handle_v1_activate(toplevel->handle, wl_->seat);
  return wl_->DispatchUntil(
      [this, window] {
        const Connection::Toplevel* now = wl_->Find(window);
        return now != nullptr && now->activated;
      },
      kActivationTimeout);
}

void WaylandKeyboardSynthesizer::Beep() {
  QApplication::beep();
}

bool WaylandKeyboardSynthesizer::ListsWindows() const {
  // True while the toplevel manager is bound; it becomes false after the manager's "finished"
  // event.
  return wl_->toplevelManager != nullptr;
}

std::string WaylandKeyboardSynthesizer::UploadedKeymap() const {
  // The text last sent to the compositor, or empty if nothing was uploaded.
  return wl_->uploaded;
}

std::string WaylandKeyboardSynthesizer::UserKeymap() const {
  // The seat's keymap read at Open, or the system default.
  return wl_->userKeymap;
}
