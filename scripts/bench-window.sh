#!/usr/bin/env bash
# Start-up time and memory of the window program under Xvfb, on the simulated target.
#   time to window: from process start until the main window is mapped (polled with
#                   xwininfo every few milliseconds), median of N starts
#   peak memory:    maximum resident set size (GNU time) of a start that shows the window
#                   and closes (Q), and of one that loads a file, writes it and closes
# Usage: scripts/bench-window.sh [runs]   (HALDRIX_BUILD selects the build, default build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-15}
bin=${HALDRIX_BUILD:-$root/build/release}/bin
[ -x "$bin/haldrix" ] || { echo "build the release preset first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
export FT9SIM_FLASH=$work/flash.bin FT9SIM_KIBPS=0
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb
unset QT_QPA_PLATFORM

# Starts "$@" runs times; prints min, median and max milliseconds until window $title is mapped.
# $close ends the started process.
time_to_window() {
  local title=$1 close=$2
  shift 2
  local times=() r start shown pid
  for ((r = 0; r < runs; r++)); do
    start=$(date +%s%N)
    "$@" &
    pid=$!
    until xwininfo -name "$title" 2>/dev/null | grep -q 'Map State: IsViewable'; do
      kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window showed" >&2; exit 1; }
      sleep 0.002
    done
    shown=$(date +%s%N)
    times+=($(((shown - start) / 1000000)))
    if [ "$close" = handoff ]; then
      "$bin/haldrix" Q # the hand-off closes the first instance
    else
      kill "$pid"
    fi
    wait "$pid" 2>/dev/null || true
  done
  local sorted=($(printf '%s\n' "${times[@]}" | sort -n))
  echo "min ${sorted[0]}, median ${sorted[$((runs / 2))]}, max ${sorted[$((runs - 1))]}"
}

echo "time to window (ms), $runs starts each (load average $(cut -d' ' -f1 /proc/loadavg)):"
echo "  haldrix:         $(time_to_window "Haldrix Suite for FT900 [SIMULATED TARGET]" handoff "$bin/haldrix")"
# The same measure for a bare Qt window, built here, as the machine's baseline.
if command -v pkg-config >/dev/null && pkg-config --exists Qt6Widgets; then
  cat >"$work/bare.cpp" <<'CPP'
#include <QApplication>
#include <QWidget>
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Bare Qt window");
    window.resize(163, 352);
    window.show();
    return app.exec();
}
CPP
  if g++ -O2 -fPIC "$work/bare.cpp" -o "$work/bare" $(pkg-config --cflags --libs Qt6Widgets) 2>/dev/null; then
    echo "  bare Qt window:  $(time_to_window "Bare Qt window" kill "$work/bare")"
    bare_kb=$( (/usr/bin/time -f %M timeout -s INT 1 "$work/bare" || true) 2>&1 >/dev/null | tail -1)
    echo "peak resident memory of the bare Qt window: $((bare_kb / 1024)) MiB"
  fi
fi

head -c 262144 /dev/urandom >"$work/image.bin"
idle_kb=$(/usr/bin/time -f %M "$bin/haldrix" Q 2>&1 >/dev/null | tail -1)
write_kb=$(/usr/bin/time -f %M "$bin/haldrix" "F$work/image.bin" W Q 2>&1 >/dev/null | tail -1)
cmp -s "$FT9SIM_FLASH" "$work/image.bin" || echo "warning: the write did not reach the flash" >&2
echo "peak resident memory: start and close $((idle_kb / 1024)) MiB, load + write + close $((write_kb / 1024)) MiB"
