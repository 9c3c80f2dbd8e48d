#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs one of them:
#   scripts/fuzz.sh <target> [seconds] [libFuzzer options...]
# e.g. scripts/fuzz.sh plist_read_fuzz 600 -jobs=1
# The tree is build/fuzz (-DQV_FUZZ=ON, no tests). The corpus grows in
# build/fuzz/corpus/<target>, started from fuzz/seeds/<target> (which it never changes);
# a crash, leak or time-out leaves its input in build/fuzz/artifacts/<target>/, to be
# added to the seeds once mended. Installs clang 16 when no clang 15 or later is present
# (Debian 12's default clang 14 cannot compile the code).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ]; then
  echo "usage: $0 <target> [seconds] [libFuzzer options...]" >&2
  exit 2
fi
target=$1; shift
seconds=60
if [ $# -gt 0 ]; then seconds=$1; shift; fi

# clang 15 or later with its libFuzzer runtime.
have_clang() {
  command -v "clang++-$1" >/dev/null 2>&1 && compgen -G "/usr/lib/llvm-$1/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null
}
version=
for v in 16 15; do
  if have_clang "$v"; then version=$v; break; fi
done
if [ -z "$version" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "fuzz: clang 15 or later with libFuzzer is missing; run as root to install clang-16" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q --no-install-recommends clang-16 libclang-rt-16-dev >/dev/null ||
    { apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends clang-16 libclang-rt-16-dev >/dev/null; }
  version=16
fi

build="$root/build/fuzz"
mkdir -p "$build"
# Several runs may start at once: one builds, the others wait for it.
(
  flock 9
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="clang-$version" -DCMAKE_CXX_COMPILER="clang++-$version" -DQV_FUZZ=ON -DQV_BUILD_TESTS=OFF >/dev/null
  # The resources (localised texts) too: the targets read them as the application does.
  cmake --build "$build" --target qv_resources "$target" -j "${QV_FUZZ_BUILD_JOBS:-4}"
) 9>"$build/.build-lock"

corpus="$build/corpus/$target"
artifacts="$build/artifacts/$target"
work="$build/run/$target"
mkdir -p "$corpus" "$artifacts" "$work"
seeds="$root/fuzz/seeds/$target"
[ -d "$seeds" ] || seeds=

export QV_RESOURCES_DIR="$build/share/quorvane-manager"
export QV_TEST_DATA_DIR="$root/tests/data"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# -jobs writes its logs (fuzz-<n>.log) into the current folder.
cd "$work"
exec "$build/bin/$target" -max_total_time="$seconds" -artifact_prefix="$artifacts/" -print_final_stats=1 \
  "$@" "$corpus" ${seeds:+"$seeds"}
