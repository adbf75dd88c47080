#!/usr/bin/env bash
# Validates the desktop entry and metainfo, installs the build into a private
# prefix and asks GIO which program handles vesko: links, then builds the .deb
# and .rpm and checks what they hold and require.
set -euo pipefail
src=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_line() {  # expect_line <what> <pattern> <text>
  grep -Eq -- "$2" <<<"$3" || fail "$1: no line matching '$2'"
}

desktop-file-validate "$src/packaging/Vesko.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$src/packaging/ai.vesko.desktop.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate"

# The installed desktop entry makes the desktop pick the shell for vesko:
# links (the package's trigger runs update-desktop-database the same way).
cmake --install "$build" --prefix "$work/usr" >/dev/null
update-desktop-database "$work/usr/share/applications"
mkdir -p "$work/home/data" "$work/home/config"
handler=$(env -i PATH="$work/usr/bin:/usr/bin:/bin" HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
  XDG_CONFIG_HOME="$work/home/config" XDG_DATA_DIRS="$work/usr/share" gio mime x-scheme-handler/vesko 2>&1)
expect_line "gio default handler" 'Default application for .x-scheme-handler/vesko.: Vesko.desktop' "$handler"
for size in 32x32 128x128 256x256; do
  [[ -s "$work/usr/share/icons/hicolor/$size/apps/vesko-desktop.png" ]] || fail "installed icon $size"
done

(cd "$build" && cpack -G "DEB;RPM" -B "$work/packages" >/dev/null) || fail "cpack"
deb=$(ls "$work"/packages/*.deb) rpm=$(ls "$work"/packages/*.rpm)

info=$(dpkg-deb --info "$deb")
expect_line "deb name" '^ Package: vesko-desktop$' "$info"
expect_line "deb version" '^ Version: 1\.0\.0$' "$info"
expect_line "deb indicator dependency" '^ Depends: .*libayatana-appindicator3-1 \| libappindicator3-1' "$info"
expect_line "deb webkit dependency" '^ Depends: .*libwebkit2gtk-4\.1-0' "$info"
contents=$(dpkg-deb --contents "$deb")
rpm_files=$(rpm -qlp "$rpm" 2>/dev/null)
for file in /usr/bin/vesko-desktop /usr/share/applications/Vesko.desktop \
  /usr/share/metainfo/ai.vesko.desktop.metainfo.xml /usr/share/icons/hicolor/32x32/apps/vesko-desktop.png \
  /usr/share/icons/hicolor/128x128/apps/vesko-desktop.png /usr/share/icons/hicolor/256x256/apps/vesko-desktop.png; do
  expect_line "deb contents" " \.$file\$" "$contents"
  expect_line "rpm contents" "^$file\$" "$rpm_files"
done
requires=$(rpm -qp --requires "$rpm" 2>/dev/null)
expect_line "rpm indicator dependency" 'libayatana-appindicator3\.so\.1\(\)\(64bit\) or libappindicator3\.so\.1' "$requires"
expect_line "rpm webkit dependency" '^libwebkit2gtk-4\.1\.so\.0' "$requires"

# Each package carries the executable built for its own format (rpm strips
# it, so compare build ids rather than bytes).
build_id() { readelf -n "$1" | sed -n 's/.*Build ID: //p'; }
mkdir -p "$work/deb" "$work/rpm"
dpkg-deb -x "$deb" "$work/deb"
(cd "$work/rpm" && rpm2cpio "$rpm" | cpio -idm --quiet)
[[ "$(build_id "$work/deb/usr/bin/vesko-desktop")" == "$(build_id "$build/vesko-desktop-deb")" ]] ||
  fail "deb executable is not the deb build"
[[ "$(build_id "$work/rpm/usr/bin/vesko-desktop")" == "$(build_id "$build/vesko-desktop-rpm")" ]] ||
  fail "rpm executable is not the rpm build"
[[ "$(build_id "$build/vesko-desktop-deb")" != "$(build_id "$build/vesko-desktop-rpm")" ]] ||
  fail "the deb and rpm builds are the same executable"

((failures == 0)) && echo "packaging: all checks passed"
exit $((failures > 0))
