#pragma once
// Auto-type's shortcut on desktops with the global-shortcuts portal: registered once the user
// asks for it, it lasts as long as the program runs and each press types into the window in
// front with the open auto-type window, as "lockvalewin --auto-type" does.

#include <QString>

// Whether the desktop offers the portal (a short look on the session bus).
bool LVAutoTypeShortcutOffered();
// Registers the shortcut (the desktop may ask the user); the reason it failed, empty on success.
QString LVRegisterAutoTypeShortcut();
