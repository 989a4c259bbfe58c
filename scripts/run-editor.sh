#!/usr/bin/env bash
# Builds the Vistrel editor and starts it; arguments go to the editor
# (none: a new document; one path: that camera file or track).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target vistrel
exec "$root/build/Vistrel/vistrel" "$@"
