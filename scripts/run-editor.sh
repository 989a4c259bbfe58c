#!/usr/bin/env bash
# Builds the Vistrel editor and starts it; arguments go to the editor
# (none: a new document; one path: that camera file or track).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

bash "$root/scripts/deps.sh"
(cd "$root" && cmake --preset dev >/dev/null && cmake --build --preset dev -j "$(nproc)" --target vistrel)
exec "$root/build/Vistrel/vistrel" "$@"
