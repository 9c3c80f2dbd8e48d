#!/usr/bin/env bash
# Installs what is missing, builds the application and runs it until Ctrl-C.
# "--simulated <model>" (for example zk-7342) plugs a simulated scanner into a virtual bus
# in place of libusb and presses its button once it is ready.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF
# The default profile saves into ~/Pictures, which a fresh account may not have yet.
mkdir -p "${HOME:?}/Pictures"
exec "$root/build/release/bin/quorvane-manager" "$@"
