#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the application need, when missing.
# Idempotent and non-interactive; run as root on Debian 12.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libplist-dev libplist++-dev libplist-utils
  libusb-1.0-0-dev libuvc-dev
  libjpeg62-turbo-dev libjpeg-turbo-progs
  libopencv-core-dev libopencv-imgproc-dev
  liblcms2-dev
  libsecret-1-dev libsecret-tools gnome-keyring dbus dbus-x11
  libglib2.0-dev
  libxcb1-dev xvfb xdotool
  libqpdf-dev qpdf poppler-utils img2pdf time
  locales tzdata
  qt6-base-dev qt6-qpa-plugins libgl-dev
  tesseract-ocr tesseract-ocr-eng
  libtesseract-dev libleptonica-dev libfreetype-dev fonts-dejavu-core ocrmypdf
  desktop-file-utils
  libglib2.0-bin util-linux
  libssl-dev
  python3-dbusmock
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages (${missing[*]}); run as root to install them" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The scanners' udev rules, where udev is present (not in containers without it).
rules="$(cd "$(dirname "$0")/.." && pwd)/resources/udev/70-quorvane-scanners.rules"
if [ "$(id -u)" -eq 0 ] && [ -d /etc/udev/rules.d ] && ! cmp -s "$rules" /etc/udev/rules.d/70-quorvane-scanners.rules; then
  install -m 0644 "$rules" /etc/udev/rules.d/ || echo "setup: could not install the udev rules" >&2
  if command -v udevadm >/dev/null 2>&1; then
    udevadm control --reload-rules >/dev/null 2>&1 || true
  fi
fi
