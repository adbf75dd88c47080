#!/usr/bin/env bash
# Installs the Debian packages the build (and, with "test", the tests) need.
# Only missing packages are installed, so a second run costs one dpkg query.
# A user who is neither root nor able to use sudo is told what is missing and
# how to install it, and the script stops before anything is half done.
set -euo pipefail

BUILD_PKGS=(
  cmake g++ make pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libglib2.0-dev
  libcurl4-openssl-dev libsodium-dev libarchive-dev nlohmann-json3-dev
  libexpected-dev libbrotli-dev libx11-dev libgtest-dev
  libayatana-appindicator3-1
)
RUN_PKGS=(xvfb xauth dbus)
DEMO_PKGS=(python3)
TEST_PKGS=(
  xvfb xauth dbus python3-dbusmock minisign xdotool openssl openbox
  x11-utils x11-xkb-utils imagemagick libunity9 ca-certificates
  desktop-file-utils appstream dpkg-dev rpm cpio
  clang libclang-rt-14-dev
  libglib2.0-bin valgrind
)

want=("${BUILD_PKGS[@]}")
case "${1:-build}" in
  test) want+=("${TEST_PKGS[@]}") ;;
  run) want+=("${RUN_PKGS[@]}") ;;
  demo) want+=("${RUN_PKGS[@]}" "${DEMO_PKGS[@]}") ;;
esac

missing=()
for pkg in "${want[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
((${#missing[@]} == 0)) && exit 0

tell_missing() {
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them as root, then run this again:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
}

SUDO=()
if ((EUID != 0)); then
  command -v sudo >/dev/null || tell_missing
  if sudo -n true 2>/dev/null; then
    SUDO=(sudo -n)
  elif [[ -t 0 ]] && sudo -v; then
    SUDO=(sudo)
  else
    tell_missing
  fi
fi

echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
