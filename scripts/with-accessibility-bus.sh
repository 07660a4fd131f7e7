#!/usr/bin/env bash
# Runs a command with the session's accessibility bus switched on, as a desktop does while a
# screen reader runs: Qt's accessibility bridge then reads the program and sends its events. Run
# it inside a session bus of its own (dbus-run-session), which starts the accessibility bus on
# demand and stops it with the session. The command's exit status is the script's.
set -euo pipefail
dbus-send --session --print-reply --reply-timeout=10000 --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
status=0
"$@" || status=$?
exit "$status"
