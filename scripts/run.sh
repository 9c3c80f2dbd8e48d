#!/usr/bin/env bash
# Installs what is missing, builds the application and runs it until Ctrl-C.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF
exec "$root/build/release/bin/quorvane-manager" "$@"
