#!/usr/bin/env bash
# Installs everything Lockvale needs to build, run and test on Debian 12. Idempotent.
set -euo pipefail

packages=(
  cmake ninja-build g++ lld dpkg-dev pkg-config clang libclang-rt-14-dev clang-format
  libssl-dev libcurl4-openssl-dev libjansson-dev liboauth-dev
  libcivetweb-dev civetweb libpugixml-dev libicu-dev libcsv-dev
  libxtst-dev libx11-dev libxkbcommon-dev
  libavahi-compat-libdnssd-dev avahi-daemon avahi-utils dbus iproute2
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libsecret-1-dev gnome-keyring
  qt6-wayland libwayland-dev libwayland-bin wayland-protocols sway foot wl-clipboard
  # the desktop portal's front end: the portal auto-type tests run against it (adds about a minute)
  xdg-desktop-portal
  xvfb xauth xdotool xclip x11-utils openbox netpbm fonts-dejavu-core poppler-utils
  # the accessibility bus: the entry list's accessibility events are tested on it
  at-spi2-core
  chromium python3 keepassxc
  apache2 apache2-utils rclone nginx-light libnginx-mod-http-dav-ext openssl ca-certificates lintian
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages are installed"
  exit 0
fi

echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}"
as_root apt-get update
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}"
