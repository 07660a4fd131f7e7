#pragma once
// The user's keyboard in a headless sway: a virtual keyboard with the system's default layout,
// made as soon as sway is up. A seat without any keyboard tells its programs of one only when the
// first comes, and each program takes its keyboard when it hears of that, on its own time: keys
// sent before then never reach it (a key held at that moment comes as held on entering, not as a
// press). On a desktop somebody types on, the seat has a keyboard before any program starts; so it
// has here. The test presses keys on it as the user does (a key bound in sway's configuration).

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <QString>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

class SeatKeyboard {
 public:
  // Connects to the compositor at this socket (a whole path); Ready() says whether it worked.
  explicit SeatKeyboard(const QString& socket) {
    display_ = wl_display_connect(socket.toLocal8Bit().constData());
    if (display_ == nullptr) return;
    registry_ = wl_display_get_registry(display_);
    static const wl_registry_listener listener = {
        .global =
            [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
              auto* self = static_cast<SeatKeyboard*>(data);
              const std::string_view offered(interface);
              if (offered == wl_seat_interface.name && self->seat_ == nullptr) {
                self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
              } else if (offered == zwp_virtual_keyboard_manager_v1_interface.name) {
                self->manager_ = static_cast<zwp_virtual_keyboard_manager_v1*>(
                    wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
              }
            },
        .global_remove = [](void*, wl_registry*, uint32_t) {},
    };
    wl_registry_add_listener(registry_, &listener, this);
    if (wl_display_roundtrip(display_) < 0 || seat_ == nullptr || manager_ == nullptr) return;
    if (!CompileLayout()) return;
    keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager_, seat_);
    const std::unique_ptr<char, decltype(&std::free)> text(
        xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1), &std::free);
    if (!text) return;
    const int file = memfd_create("seat-keymap", MFD_CLOEXEC);
    if (file < 0) return;
    const size_t size = std::char_traits<char>::length(text.get()) + 1;
    const bool written = ftruncate(file, static_cast<off_t>(size)) == 0 &&
                         pwrite(file, text.get(), size, 0) == static_cast<ssize_t>(size);
    if (written) zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file, size);
    close(file);
    // Answered: sway has made the keyboard one of the seat's before any program comes.
    ready_ = written && wl_display_roundtrip(display_) >= 0;
  }
  ~SeatKeyboard() {
    if (keyboard_ != nullptr) zwp_virtual_keyboard_v1_destroy(keyboard_);
    if (manager_ != nullptr) zwp_virtual_keyboard_manager_v1_destroy(manager_);
    if (seat_ != nullptr) wl_seat_destroy(seat_);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    if (context_ != nullptr) xkb_context_unref(context_);
    if (display_ != nullptr) wl_display_disconnect(display_);
  }
  SeatKeyboard(const SeatKeyboard&) = delete;
  SeatKeyboard& operator=(const SeatKeyboard&) = delete;

  bool Ready() const { return ready_; }

  // Presses and releases the key that makes this symbol on the layout without modifiers, with the
  // left Ctrl held around it when asked; whether there is such a key and sway took it all.
  bool Tap(xkb_keysym_t symbol, bool withCtrl = false) {
    if (!ready_) return false;
    const xkb_keycode_t key = KeyOf(symbol);
    const xkb_keycode_t ctrl = KeyOf(XKB_KEY_Control_L);
    const xkb_mod_index_t ctrlIndex = xkb_keymap_mod_get_index(keymap_, XKB_MOD_NAME_CTRL);
    if (key == XKB_KEYCODE_INVALID ||
        (withCtrl && (ctrl == XKB_KEYCODE_INVALID || ctrlIndex == XKB_MOD_INVALID))) {
      return false;
    }
    // A virtual keyboard's modifiers are what it says they are, not what its keys make them.
    if (withCtrl) {
      Send(ctrl, WL_KEYBOARD_KEY_STATE_PRESSED);
      zwp_virtual_keyboard_v1_modifiers(keyboard_, 1u << ctrlIndex, 0, 0, 0);
    }
    Send(key, WL_KEYBOARD_KEY_STATE_PRESSED);
    Send(key, WL_KEYBOARD_KEY_STATE_RELEASED);
    if (withCtrl) {
      Send(ctrl, WL_KEYBOARD_KEY_STATE_RELEASED);
      zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
    }
    return wl_display_roundtrip(display_) >= 0;
  }

 private:
  bool CompileLayout() {
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context_ == nullptr) return false;
    keymap_ = xkb_keymap_new_from_names(context_, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    return keymap_ != nullptr;
  }
  xkb_keycode_t KeyOf(xkb_keysym_t symbol) const {
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap_); key <= xkb_keymap_max_keycode(keymap_); ++key) {
      const xkb_keysym_t* produced = nullptr;
      if (xkb_keymap_key_get_syms_by_level(keymap_, key, 0, 0, &produced) == 1 && produced[0] == symbol) {
        return key;
      }
    }
    return XKB_KEYCODE_INVALID;
  }
  void Send(xkb_keycode_t key, wl_keyboard_key_state state) {
    // Key codes on the wire are the kernel's, eight below XKB's.
    zwp_virtual_keyboard_v1_key(keyboard_, Milliseconds(), key - 8, state);
  }
  static uint32_t Milliseconds() {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  zwp_virtual_keyboard_manager_v1* manager_ = nullptr;
  zwp_virtual_keyboard_v1* keyboard_ = nullptr;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  bool ready_ = false;
};
