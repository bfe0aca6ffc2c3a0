#!/usr/bin/env bash
# The Windows build, cross-compiled with mingw-w64 and tested under Wine.
set -euo pipefail
exec "$(cd "$(dirname "$0")/.." && pwd)/windows-test.sh"
