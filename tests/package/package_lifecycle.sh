#!/bin/sh
# The Debian package as an administrator meets it: install, start Lockvale, upgrade to a rebuilt
# package while it runs (the pre-removal script closes it), remove, and nothing of the package
# is left behind but the user's own files. Needs root and the package built by "cpack -G DEB"
# in the build folder; exits 77 (skipped) without them.
set -eu
build="$1"
deb=$(ls "$build"/lockvale_*_*.deb 2>/dev/null | head -n 1 || true)
if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null || [ -z "$deb" ]; then
  echo "skipped: needs root, dpkg and a package built with cpack -G DEB"
  exit 77
fi
if dpkg -s lockvale >/dev/null 2>&1; then
  echo "skipped: Lockvale is installed on this machine already"
  exit 77
fi

work=$(mktemp -d)
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  dpkg --purge lockvale >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The rebuilt package: the same contents under a newer version.
dpkg-deb -R "$deb" "$work/next"
sed -i 's/^Version: \(.*\)$/Version: \1+rebuild1/' "$work/next/DEBIAN/control"
dpkg-deb -b "$work/next" "$work/lockvale-next.deb" >/dev/null

dpkg -i "$deb" > "$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
for file in /usr/bin/lockvalewin /usr/bin/lockvale-cli /usr/bin/lockvale-cli-sync /usr/libexec/lockvale/setupaid \
            /usr/share/applications/lockvale.desktop /usr/share/mime/packages/lockvale-wallet.xml \
            /usr/share/lockvale/lockvale-ui.rcc /usr/share/man/man1/lockvalewin.1.gz; do
  [ -e "$file" ] || fail "$file not installed"
done
grep -q "^Exec=/usr/bin/lockvalewin" /usr/share/applications/lockvale.desktop || fail "menu entry does not start the program"
dpkg -L lockvale > "$work/files"

# Start Lockvale as a user would, in a home of its own.
mkdir -p "$work/home"
(cd "$work/home" && env -u XDG_RUNTIME_DIR HOME="$work/home" QT_QPA_PLATFORM=offscreen \
  /usr/bin/lockvalewin > "$work/program.log" 2>&1) &
program_pid=$!
socket="/tmp/lockvale-runtime-$(id -u)/IAMLV-{2988979A-D076-4af6-9C4B-AE6A767490AC}-$(id -u)"
for _ in $(seq 1 100); do
  [ -S "$socket" ] && break
  sleep 0.1
done
[ -S "$socket" ] || { cat "$work/program.log"; fail "the program did not start its instance channel"; }
program=$(pgrep -n -x lockvalewin || true)
[ -n "$program" ] || fail "no running program"

dpkg -i "$work/lockvale-next.deb" > "$work/upgrade.log" 2>&1 || { cat "$work/upgrade.log"; fail "upgrade"; }
grep -q "setupaid BringUpRunningLV -- Sending close message" "$work/upgrade.log" ||
  { cat "$work/upgrade.log"; fail "the upgrade did not close the running program"; }
for _ in $(seq 1 50); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "the program still runs after the upgrade"
program_pid=""
dpkg -s lockvale | grep -q "^Version: .*+rebuild1" || fail "upgrade did not install the rebuilt package"

dpkg -r lockvale > "$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "remove"; }
while read -r path; do
  [ -d "$path" ] && continue
  [ -e "$path" ] && fail "$path left behind"
done < "$work/files"
[ -e /usr/libexec/lockvale ] && fail "/usr/libexec/lockvale left behind"
[ -d "$work/home" ] || fail "the user's files went"
echo "package installed, upgraded while running, removed"
