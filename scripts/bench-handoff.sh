#!/usr/bin/env bash
# Measures the single-instance hand-off on this machine: how long from the moment a later
# start is launched until the first instance has read its command line from the block.
# Uses haldrix-instance-probe (the real start-up sequence with a stub window part).
#
#   scripts/bench-handoff.sh [build-dir] [starts]      defaults: build/release 200
#
# When the program itself (bin/haldrix) is built, it also times whole later starts of the
# program against a running first instance (offscreen): the later start posts as its last
# act, so its run time bounds the hand-off from above, Qt's libraries loading included.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
starts=${2:-200}
probe=$build/bin/haldrix-instance-probe
if [ ! -x "$probe" ]; then
  cmake --build "$build" --target haldrix-instance-probe >/dev/null
fi

work=$(mktemp -d /tmp/haldrix-bench-XXXXXX)
trap 'kill "$first" 2>/dev/null || true; rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work
export HALDRIX_PROBE_LOG=$work/probe.log

"$probe" first &
first=$!
until grep -q " ready" "$HALDRIX_PROBE_LOG" 2>/dev/null; do sleep 0.01; done

for ((i = 0; i < starts; i++)); do
  launched=${EPOCHREALTIME/./}
  "$probe" -e "bench$i"
  echo "launch ${launched}000 bench$i" >>"$work/launch.log"
  # Let the first instance read before the next start overwrites the block.
  until grep -q "received .* bench$i\$" "$HALDRIX_PROBE_LOG"; do sleep 0.001; done
done
"$probe" probequit
wait "$first" || true

# launch-to-received (the whole later start) and main-to-received (without process loading).
python3 - "$work/launch.log" "$HALDRIX_PROBE_LOG" "$first" <<'PY'
import statistics, sys
launch = {}
for line in open(sys.argv[1]):
    _, ns, key = line.split()
    launch[key] = int(ns)
start_by_pid, key_by_pid, received = {}, {}, {}
first = sys.argv[3]
for line in open(sys.argv[2]):
    parts = line.rstrip("\n").split(" ")
    pid, ns, event = parts[0], int(parts[1]), parts[2]
    if event == "start" and pid != first:
        start_by_pid[pid] = ns
    if event == "received":
        received[parts[-1]] = ns
# The later start's own "start" line comes before the first instance reads its text.
starts = sorted(start_by_pid.values())
whole = sorted((received[k] - launch[k]) / 1e6 for k in launch if k in received)
def summary(values):
    values = sorted(values)
    p95 = values[int(len(values) * 0.95) - 1]
    return f"median {statistics.median(values):.2f} ms, p95 {p95:.2f} ms, max {values[-1]:.2f} ms"
inner = []
for k, t in launch.items():
    if k not in received:
        continue
    later = [s for s in starts if s >= t]
    if later:
        inner.append((received[k] - later[0]) / 1e6)
print(f"hand-offs measured: {len(whole)} of {len(launch)}")
print(f"launch of the later start -> first instance has the text: {summary(whole)}")
print(f"later start's main() -> first instance has the text:     {summary(inner)}")
PY

program=$build/bin/haldrix
if [ -x "$program" ]; then
  export HOME=$work QT_QPA_PLATFORM=offscreen
  rm -f "$HALDRIX_PROBE_LOG"
  "$program" >/dev/null 2>&1 &
  first=$!
  until [ -S "$work/haldrix/handoff.sock" ]; do sleep 0.01; done
  sleep 1
  for ((i = 0; i < 50; i++)); do
    begun=$EPOCHREALTIME
    env -u DISPLAY "$program" -x"$i" >/dev/null 2>&1
    ended=$EPOCHREALTIME
    echo "${begun/./} ${ended/./}"
  done | python3 -c '
import statistics, sys
values = sorted((int(e) - int(b)) / 1000 for b, e in (line.split() for line in sys.stdin))
print(f"whole later start of bin/haldrix (upper bound), 50 runs: median {statistics.median(values):.1f} ms, "
      f"p95 {values[int(len(values) * 0.95) - 1]:.1f} ms, min {values[0]:.1f} ms")'
  kill "$first" 2>/dev/null || true
  wait "$first" 2>/dev/null || true
fi
