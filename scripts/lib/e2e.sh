# Shared by the end-to-end scripts in scripts/test.d that start the real programs: the tool
# check, a scratch folder cleaned up with every process the script started, the failure
# count, and waiting for processes and windows. Source it after setting $suite (the
# script's name, used in messages).
#
#   e2e_programs FILE...  $build (HALDRIX_BUILD, default build/release) and $bin, where each
#                       named file (a program, the simulated library) must be
#   e2e_begin TOOL...   checks the tools, makes $work, sets the clean-up, failures=0
#   fail TEXT           counts a failure of the current $row
#   start_bg ARGS...    starts $bin/haldrix in the background; pid in $started
#   wait_end PID SECS   waits for PID to end; exit status in $status (empty: still runs)
#   wait_window RE SECS waits for a visible window whose title matches RE; id in $window
# The SECS of the waits are what an idle machine needs with room to spare; both waits give
# HALDRIX_E2E_PATIENCE (default 4) times as long (wait_until too), so a loaded machine (a CI runner, parallel
# builds) only slows a passing run down and never fails it. A wait that runs out is a hang.
#   wait_until SECS CMD...  runs CMD until it succeeds; fails (status 1) when it never does
#   private_target [DIR]  a private settings store, state and runtime folder, and a simulated
#                       flash ($FT9SIM_FLASH) and call log ($FT9SIM_LOG) under DIR ($work)
#   calls NAME          how many calls of NAME the simulator logged in $FT9SIM_LOG
#   first_line NAME     the log line of the first call of NAME
# Programs started with start_bg write to $log when it is set, else $work/$row/out.log.

e2e_programs() {
  local file
  build=${HALDRIX_BUILD:-$root/build/release}
  bin=$build/bin
  for file in "$@"; do
    [ -e "$bin/$file" ] || {
      echo "$suite: $bin/$file is missing (build the release preset first)" >&2
      exit 1
    }
  done
}

e2e_begin() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || {
      echo "$suite: $tool is missing (scripts/install-deps.sh installs it)" >&2
      exit 1
    }
  done
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
  work=$(mktemp -d)
  xvfb_pid=""
  pids=()
  failures=0
  row=""
  trap e2e_cleanup EXIT
}

e2e_cleanup() {
  local pid
  for pid in "${pids[@]+"${pids[@]}"}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

fail() {
  echo "$suite: $row: $*" >&2
  failures=$((failures + 1))
}

start_bg() {
  "$bin/haldrix" "$@" >>"${log:-$work/$row/out.log}" 2>&1 &
  started=$!
  pids+=("$started")
}

wait_end() {
  local pid=$1 tenths=$(($2 * 10 * ${HALDRIX_E2E_PATIENCE:-4}))
  status=""
  for _ in $(seq "$tenths"); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    return 0
  fi
  set +e
  wait "$pid"
  status=$?
  set -e
  forget "$pid"
}

# Drops an ended process from the list that the clean-up kills.
forget() {
  local kept=() p
  for p in "${pids[@]+"${pids[@]}"}"; do [ "$p" = "$1" ] || kept+=("$p"); done
  pids=("${kept[@]+"${kept[@]}"}")
}

wait_window() {
  local tenths=$(($2 * 10 * ${HALDRIX_E2E_PATIENCE:-4}))
  window=""
  for _ in $(seq "$tenths"); do
    window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  return 1
}

wait_until() {
  local tenths=$(($1 * 10 * ${HALDRIX_E2E_PATIENCE:-4}))
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

private_target() {
  local d=${1:-$work}
  export XDG_CONFIG_HOME=$d/config XDG_STATE_HOME=$d/state XDG_RUNTIME_DIR=$d/run
  export FT9SIM_FLASH=$d/flash.bin FT9SIM_LOG=$d/calls.log
  unset FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID FT9SIM_PRESENT FT9SIM_HOLD FT9SIM_CRC || true
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

calls() { grep -c "$1" "$FT9SIM_LOG" || true; }
first_line() { grep -n "$1" "$FT9SIM_LOG" | head -1 | cut -d: -f1; }
