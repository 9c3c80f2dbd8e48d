#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh <build-dir> [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
# Paths are hashed relative to the checkout, so a fresh clone anywhere hits the cache that
# earlier builds left (debug info then names the build folder relatively).
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
jobs=$(nproc)
cmake --build "$dir" -j "$jobs"
