#!/usr/bin/env bash
# Installs the program with `cmake --install` into a temporary prefix and checks what a desktop
# needs: the program beside its resource bundle and data files, the launcher naming the installed
# program and the wallet type, the wallet MIME type, the icons, and the command-line tool that the
# manual describes, with the export templates it reads. Then the installed program runs:
# it starts from its bundle, a second start hands over to it and ends, and a termination signal
# ends it cleanly.
set -euo pipefail
build="$1"
work=$(mktemp -d)
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
DESTDIR= cmake --install "$build" --component lockvalewin --prefix "$prefix" >/dev/null
for f in bin/lockvalewin bin/lockvale-cli share/lockvale/388-page.html share/lockvale/389-link-wrapper.html \
         share/lockvale/390-file-list.html share/lockvale/lockvale-ui.rcc share/lockvale/manual_mac.html share/lockvale/Phonemes.txt \
         share/lockvale/RandomWordsDictionary.txt share/lockvale/RandomWordsDictionaryShort.txt \
         share/applications/lockvale.desktop share/mime/packages/lockvale-wallet.xml \
         share/icons/hicolor/48x48/apps/lockvale.png share/icons/hicolor/scalable/apps/lockvale.svg \
         share/icons/hicolor/48x48/mimetypes/application-x-lockvale-wallet.png; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
grep -qx "Exec=$prefix/bin/lockvalewin %u" "$prefix/share/applications/lockvale.desktop" || fail "launcher Exec line"
# The wallet type, and the scheme of the Dropbox callback that the browser opens after approval.
grep -qx "MimeType=application/x-lockvale-wallet;x-scheme-handler/db-w3k8pz2mq7hv5xd;" \
  "$prefix/share/applications/lockvale.desktop" || fail "launcher MimeType"
grep -q '<glob pattern="\*.lockvale4"/>' "$prefix/share/mime/packages/lockvale-wallet.xml" || fail "MIME glob"

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

# The installed tool makes a wallet and exports it as a web page from the installed templates.
printf 'pw\n' | "$prefix/bin/lockvale-cli" create "$work/cli.lockvale4" --password-stdin >/dev/null ||
  fail "the installed lockvale-cli cannot make a wallet"
printf 'pw\n' | "$prefix/bin/lockvale-cli" add "$work/cli.lockvale4" --title Bank --password-stdin >/dev/null ||
  fail "the installed lockvale-cli cannot add an entry"
printf 'pw\npw\n' | "$prefix/bin/lockvale-cli" export-html "$work/cli.lockvale4" "$work/cli.html" --password-stdin \
  >/dev/null || fail "the installed lockvale-cli cannot export with the installed templates"
[ -s "$work/cli.html" ] || fail "no page exported by the installed lockvale-cli"
"$prefix/bin/lockvalewin" >"$work/first.log" 2>&1 &
app_pid=$!
socket="$XDG_RUNTIME_DIR/IAMLV-{2988979A-D076-4af6-9C4B-AE6A767490AC}-$(id -u)"
for _ in $(seq 1 200); do
  [ -S "$socket" ] && break
  kill -0 "$app_pid" 2>/dev/null || { cat "$work/first.log" >&2; fail "the installed program ended at start"; }
  sleep 0.05
done
[ -S "$socket" ] || { cat "$work/first.log" >&2; fail "the installed program does not listen"; }
[ -d "$XDG_DATA_HOME/Lockvale" ] || fail "no data folder"

timeout -s KILL 20 "$prefix/bin/lockvalewin" || fail "the second start did not end cleanly"
kill -0 "$app_pid" 2>/dev/null || fail "the running instance ended on a second start"
# The browser's redirect after a Dropbox approval starts the program with the callback URL: it
# goes to the running instance, and the start ends.
timeout -s KILL 20 "$prefix/bin/lockvalewin" "db-w3k8pz2mq7hv5xd://1/connect?oauth_token=t0k&uid=4711" ||
  fail "the start with the Dropbox callback did not end cleanly"
kill -0 "$app_pid" 2>/dev/null || fail "the running instance ended on the Dropbox callback"

kill -TERM "$app_pid"
for _ in $(seq 1 200); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$app_pid" 2>/dev/null; then fail "the program did not end on SIGTERM"; fi
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
echo "installed program: OK"
