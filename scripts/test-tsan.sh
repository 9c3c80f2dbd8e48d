#!/usr/bin/env bash
# Builds the scan job's tests with ThreadSanitizer in build/tsan and runs the tests
# labelled "tsan" there: the reading thread, the image thread and the page queue, whole
# first-generation, J620, J2180 and HW400 jobs on the simulated scanners (a J620 released
# mid-page, a J2180 stopped mid-page and its faults of a page too, an HW400 stopped mid-page
# and its camera thread on the simulated camera),
# the scan job controller's button thread beside attach and detach, the settings files'
# writer threads, the scan window's
# preview queue, the crop combine thread, the system-power thread, the duplex faces'
# helper thread, the event receiver's intake thread, the OCR helper program's threads, and
# the application's link to the OCR helper through a searchable job and a helper that dies.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build/tsan"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 # as in build.sh: a fresh clone hits the cache
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_TSAN=ON -DQV_WERROR=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" --target qv_scanjob_tsan_tests qv_drivers_tsan_tests qv_scan_tsan_tests qv_platform_tsan_tests qv_settings_tsan_tests qv_wifi_tsan_tests qv_ui_tsan_tests qv_ocrhelper_tsan_tests qv_ocr_tsan_tests qv_events_tsan_tests
# A long history: a report's earlier access keeps its stack, which the suppressions of Qt's
# hand-overs are matched against; without it a rare report comes without one and halts.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=7 suppressions=$root/tests/tsan.supp"
cd "$dir"
ctest --output-on-failure -L tsan -j "$(nproc)"
