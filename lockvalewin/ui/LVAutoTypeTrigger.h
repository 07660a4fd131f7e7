#pragma once
// "lockvalewin --auto-type": the other end of a key the user bound in the desktop's settings. It
// asks the running instance, through the instance channel, to type into the window in front with
// its open auto-type window, and ends. On Wayland this takes the place of the Ctrl gesture, which
// no program can watch there.

// The exit status: 0 once the running instance has the request; 1, with the reason on standard
// error, when no instance of this user answers.
int LVSendAutoTypeTrigger();
