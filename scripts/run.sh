#!/usr/bin/env bash
# Builds the program and starts it; without a vendor programmer library it talks to the simulated target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
cmake --preset release -DHALDRIX_DEVELOPER=OFF >/dev/null
cmake --build --preset release -j "$(nproc)"
if [ -x build/release/bin/haldrix ]; then
  exec build/release/bin/haldrix "$@"
fi
exec build/release/bin/haldrix-cli "$@"
