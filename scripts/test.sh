#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/test" -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BUILD_BENCH=ON -DQV_WERROR=ON
# The optimised build that the run command uses must build too.
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF -DQV_WERROR=ON
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$root/build/test"
# The keychain tests need a Secret Service: a private session bus with an unlocked
# keyring whose files live in a temporary home, so no desktop session is needed.
keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
dbus-run-session -- bash -c '
  export HOME="$1/home" XDG_DATA_HOME="$1/home/.local/share" XDG_CONFIG_HOME="$1/home/.config" \
         XDG_RUNTIME_DIR="$1/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  echo -n quorvane-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  export QV_REQUIRE_SECRET_SERVICE=1
  shift
  # The tests that store scanner passwords share this one keyring and one simulated
  # scanner address: they run one at a time, beside the others (so does the Wi-Fi model
  # of the run command: start-up moves its password into the keyring).
  # The whole-application runs of the run command join them: each starts the whole
  # application on this one session bus and keyring, so they go one at a time too (the
  # runs of the book scanner correct full-width pages, which a full machine slows past
  # their time limit). No apostrophes in here: this whole script is one quoted argument.
  keychain="^(ScannerPasswords|WifiListsTest|WifiRoadTest|WifiListRoadTest|WifiPasswordCopies)\\.|^(EveryModel/)?(SimulatedRunCommandTest|SettingsNoticeRunTest)\\.|^EveryFamily/(SettingsReachThePages|BookScannerTurnsThePages|BookScannerSizesThePages|EndingMidScan)\\."
  # The one-at-a-time group runs beside the others on one of the cores, not after them:
  # its output is kept apart and shown when both are done. The test lists are read from the
  # test programs once, before: two runs reading them at once would each append to them.
  ctest -N >/dev/null
  serial_log=$(mktemp)
  ctest --output-on-failure -j 1 -R "$keychain" "$@" >"$serial_log" 2>&1 &
  serial=$!
  rc=0
  # The others get the remaining cores; on a machine of two or three they get them all, or
  # one core would idle whenever the one-at-a-time test waits.
  others=$(( $(nproc) > 3 ? $(nproc) - 1 : $(nproc) ))
  ctest --output-on-failure -j "$others" -E "$keychain" "$@" || rc=$?
  wait $serial || rc=$?
  cat "$serial_log"; rm -f "$serial_log"
  exit $rc
' keyring "$keyring_home" "$@"
cd "$root"
"$root/scripts/test-tsan.sh"
