#!/usr/bin/env bash
# The events contract, end to end: the application (on a simulated zk-7342) owns its name
# on this private session bus; gdbus and a small extension application call it. Checks the
# result codes of the requests, the scan they start, the hand-off of the result files (or
# of one scan-result file) to the extension application, the refusal of a waiting
# application that still runs (144), the scanner-information file and the callers that
# must be refused. Usage: EventsContract.sh <host> <extension program>
set -euo pipefail
host=$1
program=$2
work=$(mktemp -d /tmp/qvcontract.XXXXXX)
echo "work: $work"
hostpid=
cleanup() {
    [[ -n $hostpid ]] && kill "$hostpid" 2>/dev/null && wait "$hostpid" 2>/dev/null || true
    # The extension application may still wait out its stay.
    if [[ -f $work/launches.log ]]; then
        for pid in $(sed -n 's/^pid //p' "$work/launches.log"); do kill "$pid" 2>/dev/null || true; done
    fi
    [[ -n ${QV_CONTRACT_KEEP:-} ]] || rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- host output"; cat "$work/host.out" || true
    echo "--- host errors"; tail -50 "$work/host.err" || true
    exit 1
}

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share \
       XDG_STATE_HOME=$work/home/.local/state XDG_CACHE_HOME=$work/home/.cache XDG_DATA_DIRS=/usr/share \
       QV_TESTEXT_LOG=$work/launches.log QV_TESTEXT_STAY=120
mkdir -p "$HOME/Pictures" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$work/out"

# The extension application: its folder with the program, a desktop entry, and its
# registration (information) file.
app=$work/apps/TestExt.app
id=com.example.TestExt
mkdir -p "$app/Contents/MacOS"
cp "$program" "$app/Contents/MacOS/testext"
cp "$(command -v gdbus)" "$app/Contents/MacOS/gdbus"
registration="$XDG_DATA_HOME/quorvane/Application Support/KYR/Quorvane/Quorvane Manager/Extension/$id.qvext.plist"
mkdir -p "$(dirname "$registration")"
python3 - "$app" "$id" "$registration" "$XDG_DATA_HOME/applications/$id.desktop" <<'PY'
import plistlib, sys
app, ident, reg, desktop = sys.argv[1:5]
with open(app + "/Contents/Info.plist", "wb") as f:
    plistlib.dump({"CFBundleIdentifier": ident, "CFBundleName": "TestExt",
                   "CFBundleExecutable": "Contents/MacOS/testext"}, f)
with open(reg, "wb") as f:
    plistlib.dump({"Launch": {"AppPath": app, "Label": "TestExt", "ResultFileType": 0},
                   "Application": {"Wait": 1}, "Info": {"FileVersion": 1}}, f)
with open(desktop, "w") as f:
    f.write("[Desktop Entry]\nType=Application\nName=TestExt\nExec=%s/Contents/MacOS/testext %%F\n" % app)
PY

mkfifo "$work/in"
"$host" < "$work/in" > "$work/host.out" 2> "$work/host.err" &
hostpid=$!
exec 3> "$work/in"

wait_for() { # <pattern> <count> [seconds]
    local i
    for ((i = 0; i < ${3:-60} * 10; i++)); do
        [[ $(grep -c -- "$1" "$work/host.out" 2>/dev/null || true) -ge $2 ]] && return 0
        kill -0 "$hostpid" 2>/dev/null || fail "the application ended"
        sleep 0.1
    done
    fail "no '$1' (x$2) from the application"
}
wait_for_file() { # <file> <pattern> <count>
    local i
    for ((i = 0; i < 600; i++)); do
        [[ $(grep -c -- "$2" "$1" 2>/dev/null || true) -ge $3 ]] && return 0
        sleep 0.1
    done
    fail "no '$2' (x$3) in $1"
}

call() { # <gdbus program> <parameters> — the reply's result code, or the error
    "$1" call --session --dest com.kyr.QuorvaneManager --object-path /com/kyr/QuorvaneManager \
        --method com.kyr.QuorvaneManager.qvec.qvid "$2" 2>&1 | sed -e "s/.*'rcpk': <\(-\{0,1\}[0-9]*\)>.*/\1/"
}
check() { # <what> <got> <expected>
    [[ $2 == "$3" ]] || fail "$1: got '$2', expected '$3'"
    echo "ok: $1 -> $2"
}
request() { "$app/Contents/MacOS/testext" request "$@" | tail -1; }
record() { # <command> — the 8-byte request as gdbus writes it (little-endian)
    printf "{'aapk': <[byte 0x%02x, 0x%02x, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00]>}" $(($1 & 255)) $(($1 >> 8))
}
listed=$app/Contents/MacOS/gdbus

wait_for "^ready" 1
save=$(sed -n 's/^ready //p' "$work/host.out" | head -1)

# Senders and records.
check "4-byte request from the application" "$(call "$listed" "{'aapk': <[byte 0x00, 0x01, 0x00, 0x00]>}")" 153
check "request from a program that is no extension application" "$(call gdbus "$(record 256)")" 153
check "'sipk' from a program that is no extension application" "$(call gdbus "{'sipk': <'$work/out/x.plist'>}")" 153
[[ ! -e $work/out/x.plist ]] || fail "an unlisted sender had the file written"
check "scan request before registration" "$(request 768)" 4
check "register" "$(request 256)" 0
check "register again" "$(request 256)" 3
check "'oipk' -1" "$(call "$listed" "{'oipk': <int32 -1>}")" 5

# The scanner-information file: new file in the caller's folder; never through a link or
# over another file.
check "'sipk' into the caller's folder" "$("$app/Contents/MacOS/testext" sipk "$work/out/scanners.plist" | tail -1)" 0
echo keep > "$work/out/other.txt"
check "'sipk' over another file" "$("$app/Contents/MacOS/testext" sipk "$work/out/other.txt" | tail -1)" 5
[[ $(cat "$work/out/other.txt") == keep ]] || fail "'sipk' changed another file"
ln -s "$work/out/target.plist" "$work/out/link.plist"
check "'sipk' through a link" "$("$app/Contents/MacOS/testext" sipk "$work/out/link.plist" | tail -1)" 5
[[ ! -e $work/out/target.plist ]] || fail "'sipk' wrote through a link"
check "'sipk' over the earlier scanner-information file" \
      "$("$app/Contents/MacOS/testext" sipk "$work/out/scanners.plist" | tail -1)" 0
python3 - "$work/out/scanners.plist" <<'PY'
import plistlib, sys
d = plistlib.load(open(sys.argv[1], "rb"))
assert d["INFO"]["ScannerCount"] == 1, d
s = d["SCANNER1"]
for key in ("ScannerName", "ScannerIcon", "Duplex", "CarrierSheet", "A3Size", "Book", "Wifi", "EScan"):
    assert key in s, (key, s)
assert s["ScannerName"].startswith("Quorvane "), s
import os
assert os.path.isfile(s["ScannerIcon"]), s  # a picture the build ships
# The simulated first-generation scanner: duplex, carrier sheet, no A3, no book, USB only.
assert (s["Duplex"], s["CarrierSheet"], s["A3Size"], s["Book"], s["Wifi"]) == (1, 1, 0, 0, 0), s
print("ok: scanner-information file", sorted(s))
PY

# A scan for the registered application: the result files are handed to it.
check "scan request of the registered application" "$(request 768)" 0
wait_for "^scan ended" 1 120
wait_for_file "$work/launches.log" "^launched" 1
python3 - "$work/launches.log" "$save" <<'PY'
import os, sys
lines = open(sys.argv[1]).read().split("\n")
i = lines.index(next(l for l in lines if l.startswith("launched")))
n = int(lines[i].split()[1])
files = lines[i + 1:i + 1 + n]
assert n >= 1 and all(f.endswith(".pdf") and os.path.isfile(f) for f in files), files
print("ok: the application received", files)
PY

# "ResultFileType" 1: one scan-result file in place of the result files.
# Its "check finished" notice ends the wait, though it keeps running.
"$app/Contents/MacOS/testext" checked
python3 - "$registration" <<'PY'
import plistlib, sys
d = plistlib.load(open(sys.argv[1], "rb"))
d["Launch"]["ResultFileType"] = 1
plistlib.dump(d, open(sys.argv[1], "wb"))
PY
echo load >&3
sleep 0.5
check "scan request" "$(request 768 1)" 0
wait_for "^scan ended" 2 120
wait_for_file "$work/launches.log" "^launched" 2
python3 - "$work/launches.log" <<'PY'
import os, plistlib, sys
lines = open(sys.argv[1]).read().split("\n")
starts = [i for i, l in enumerate(lines) if l.startswith("launched")]
i = starts[1]
assert lines[i] == "launched 1", lines[i:]
path = lines[i + 1]
assert os.path.basename(path).startswith("ScanResult_") and path.endswith(".plist"), path
d = plistlib.load(open(path, "rb"))
info, scan, files = d["INFO"], d["SCAN"], d["FILES"]
assert info["FileDesc"] == "KYRFILELISTFORMAT" and info["Version"] == "1.0", info
assert info["Application"] == "Quorvane Manager" and info["LaunchMode"] == 0, info
assert "AppSetting" not in info and "CROPFILES" not in d, d
for key in ("Duplex", "ScanMode", "ColorMode", "PaperSize", "FileNameFormat", "FileCounterDigits"):
    assert isinstance(scan[key], int), (key, scan)
assert scan["ScanMode"] in (1, 2, 3, 4, 99) and scan["ColorMode"] in (1, 2, 3, 5), scan
assert scan["Duplex"] in (0, 1) and scan["PaperSize"] in (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 99), scan
assert files and all(os.path.isfile(f) and f.endswith(".pdf") for f in files), files
print("ok: one scan-result file", path, scan)
PY

# The same application as the profile's target, without registration: with "Wait" 1 and
# the application still running, the hand-off answers 144.
"$app/Contents/MacOS/testext" checked
sleep 1
check "release" "$(request 512)" 0
command=$(python3 - "$XDG_CONFIG_HOME/quorvane/Preferences/com.kyr.QuorvaneManager.plist" "$id" <<'PY'
import plistlib, sys
d = plistlib.load(open(sys.argv[1], "rb"))
print(next(r["Application Command"] for r in d["Extension App List"] if r["Application Bundle"] == sys.argv[2]))
PY
)
echo "appid $command" >&3
wait_for "^appid set" 1
echo load >&3
echo press >&3
wait_for "^scan ended" 3 120
ended=$(grep "^scan ended" "$work/host.out" | sed -n 3p)
[[ $ended == *" 144" || $ended == "scan ended 144 "* ]] || fail "a waiting application that still runs: '$ended', expected 144"
echo "ok: waiting application still running -> $ended"
[[ $(grep -c "^launched" "$work/launches.log") -eq 2 ]] || fail "the running application was started again"

# Another user is refused by the application, whatever it asks.
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null; then
    out=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$listed" call --session --dest com.kyr.QuorvaneManager \
          --object-path /com/kyr/QuorvaneManager --method com.kyr.QuorvaneManager.qvec.qvid "$(record 512)" 2>&1 || true)
    [[ $out == *AccessDenied* ]] || fail "a call of another user: $out"
    echo "ok: another user is refused"
else
    echo "skip: another uid needs root and setpriv (the receiver's uid check has its own test)"
fi
echo "events contract passed"
