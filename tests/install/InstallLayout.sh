#!/usr/bin/env bash
# Installs the build tree into a staging folder as a package build would (DESTDIR) and
# checks the layout a Debian desktop expects.
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR="$stage" cmake --install "$build" >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
root="$stage$prefix"

fail=0
expect() {
  if [ ! -e "$root/$1" ]; then
    echo "missing: $prefix/$1" >&2
    fail=1
  fi
}
expect bin/quorvane-manager
# The helpers the manager starts from its own folder.
expect bin/quorvane-device-message
expect bin/quorvane-check-scan-message
expect share/quorvane-manager/Info.plist
expect share/quorvane-manager/strings/Shell.strings
expect share/quorvane-manager/en.lproj/QuorvaneManagerHelp/index.html
expect share/quorvane-manager/Docmode.gmm
expect share/quorvane-manager/PlugIns/libIPP_dlib_ext_v7_0.so
expect share/applications/com.kyr.QuorvaneManager.desktop
expect share/icons/hicolor/64x64/apps/com.kyr.QuorvaneManager.png
expect share/dbus-1/services/com.kyr.QuorvaneManager.service
expect lib/udev/rules.d/70-quorvane-scanners.rules
expect share/dbus-1/interfaces/com.kyr.QuorvaneManager.xml
[ "$fail" -eq 0 ] || exit 1

[ -x "$root/bin/quorvane-manager" ] || { echo "the binary is not executable" >&2; exit 1; }
# The rules belong to udev's folder, not among the application's resources.
[ ! -e "$root/share/quorvane-manager/udev" ] || { echo "udev rules among the resources" >&2; exit 1; }

desktop-file-validate "$root/share/applications/com.kyr.QuorvaneManager.desktop"

service="$root/share/dbus-1/services/com.kyr.QuorvaneManager.service"
grep -qx 'Name=com.kyr.QuorvaneManager' "$service" || { echo "activation file names another bus name" >&2; exit 1; }
grep -qx "Exec=$prefix/bin/quorvane-manager" "$service" || { echo "activation file starts another program" >&2; exit 1; }
echo "install layout ok under $prefix"
