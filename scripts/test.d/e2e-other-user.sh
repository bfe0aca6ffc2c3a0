#!/usr/bin/env bash
# End to end: what another user of the machine can do to the real programs. The suite makes two
# users of its own (useradd) and removes them at the end; without root (or useradd) it says so
# and skips. "Root" below is the test's own user, the victim of the attacks.
#   log-link          the other user links /tmp-like/x.csv to a file of root: root's
#                     haldrix-cli write --log x.csv is refused and the file keeps its bytes
#   folder-link       the other user plants u2etc -> a folder of root: a save into
#                     u2etc/out.bin (haldrix-cli convert) is refused, nothing lands there
#   board-settings    the other user's FT9SIM_PRESENT file names FT9SIM_FLASH=<root's file>:
#                     root's write ignores the line, writes its own flash and leaves the file
#   flash-link        the simulator's flash file is the other user's link to root's file:
#                     the write fails and the file keeps its bytes
#   squatted-folder   the other user made /tmp/haldrix-<uid> before the user's first start
#                     (no XDG_RUNTIME_DIR): the program still starts, in a folder of its own
#                     making kept in the user's cache folder, and a later -q start reaches it
# Uses HALDRIX_BUILD (default build/release).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
suite=e2e-other-user
# shellcheck source=scripts/lib/e2e.sh
source "$root/scripts/lib/e2e.sh"
e2e_programs haldrix haldrix-cli libFT9DebugLib-simulated.so
if [ "$(id -u)" != 0 ] || ! command -v useradd >/dev/null || ! command -v runuser >/dev/null; then
  echo "e2e-other-user: skipped: making the second users needs root, useradd and runuser"
  exit 0
fi
e2e_begin timeout
# shellcheck source=scripts/lib/firmware.sh
source "$root/scripts/lib/firmware.sh"
unset FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID FT9SIM_PRESENT XDG_RUNTIME_DIR LD_LIBRARY_PATH || true
export FT9SIM_KIBPS=0 QT_QPA_PLATFORM=offscreen

# ---- the users: "mallory" attacks, "alice" is the user whose start is denied.
stamp=$$
mallory=hx-mallory-$stamp
alice=hx-alice-$stamp
users=()
remove_users() {
  local u
  for u in "${users[@]+"${users[@]}"}"; do
    pkill -KILL -u "$u" 2>/dev/null || true
    userdel -r "$u" >/dev/null 2>&1 || userdel "$u" >/dev/null 2>&1 || true
  done
}
trap 'remove_users; e2e_cleanup' EXIT
homes=$(mktemp -d /tmp/hx-homes-XXXXXX)
chmod 755 "$homes"
for u in "$mallory" "$alice"; do
  if ! useradd -M -d "$homes/$u" -s /bin/sh "$u" 2>"$work/useradd.log"; then
    echo "e2e-other-user: skipped: useradd failed: $(cat "$work/useradd.log")"
    exit 0
  fi
  users+=("$u")
  mkdir -p "$homes/$u"
  chown "$u:" "$homes/$u"
done
trap 'remove_users; rm -rf "$homes"; e2e_cleanup' EXIT
as() {
  local u=$1
  shift
  runuser -u "$u" -- "$@"
}

# A sticky folder everyone may write, as /tmp is, and root's own files.
shared=$homes/tmp
mkdir -p "$shared" && chmod 1777 "$shared"
private=$work/root-files
mkdir -p "$private/etc"
chmod 755 "$work" "$private" "$private/etc"
printf 'root:x:0:0\n' >"$private/etc/victim"
make_test_firmware "$work/fw.hex" "$work/fw.bytes"
chmod 644 "$work/fw.hex"
unchanged() { [ "$(cat "$private/etc/victim")" = "root:x:0:0" ]; }

new_row() {
  row=$1
  mkdir -p "$work/$row"
  export FT9SIM_FLASH=$work/$row/flash.bin FT9SIM_LOG=$work/$row/calls.log
  log=$work/$row/out.log
}

new_row log-link
as "$mallory" ln -s "$private/etc/victim" "$shared/x.csv"
set +e
"$bin/haldrix-cli" write "$work/fw.hex" --log "$shared/x.csv" >"$log" 2>&1
status=$?
set -e
[ "$status" = 0 ] && fail "the write with a planted log link succeeded"
unchanged || fail "root's file was appended to: $(cat "$private/etc/victim")"
grep -q "symbolic link of another user" "$log" || fail "no reason given: $(cat "$log")"

new_row folder-link
as "$mallory" ln -s "$private/etc" "$shared/u2etc"
set +e
"$bin/haldrix-cli" convert "$work/fw.hex" "$shared/u2etc/out.bin" >"$log" 2>&1
status=$?
set -e
[ "$status" = 3 ] || fail "the save through a planted folder link ended with $status, not 3"
[ -e "$private/etc/out.bin" ] && fail "the save landed in root's folder"
grep -q "u2etc is a symbolic link of another user" "$log" || fail "no reason given: $(cat "$log")"
# The control: the same save through a link of root's own in the same folder is made.
ln -s "$private/etc" "$shared/mine"
"$bin/haldrix-cli" convert "$work/fw.hex" "$shared/mine/out.bin" >"$log" 2>&1 || fail "root's own link: $(cat "$log")"
[ -s "$private/etc/out.bin" ] || fail "the save through root's own link did not land"
rm -f "$private/etc/out.bin"

new_row board-settings
as "$mallory" sh -c "printf 'FT9SIM_FLASH=$private/etc/victim\nFT9SIM_CHIPID=0\n' >'$shared/board'"
FT9SIM_PRESENT=$shared/board "$bin/haldrix-cli" write "$work/fw.hex" >"$log" 2>&1 ||
  fail "the write on the other user's board file failed: $(cat "$log")"
unchanged || fail "the other user's FT9SIM_FLASH line made root's write replace the file"
[ "$(head -c 256 "$FT9SIM_FLASH" | cmp - "$work/fw.bytes" && echo same)" = same ] ||
  fail "root's own flash file does not hold the image"
# The control: the same lines in root's own board file are the board's settings.
printf 'FT9SIM_CHIPID=0x09300001\n' >"$work/$row/own-board"
set +e
FT9SIM_PRESENT=$work/$row/own-board "$bin/haldrix-cli" detect >"$log" 2>&1
status=$?
set -e
[ "$status" = 4 ] && grep -q "FT930" "$log" || fail "root's own board file was not read ($status): $(cat "$log")"

new_row flash-link
as "$mallory" ln -s "$private/etc/victim" "$shared/flash.bin"
set +e
FT9SIM_FLASH=$shared/flash.bin "$bin/haldrix-cli" write "$work/fw.hex" >"$log" 2>&1
status=$?
set -e
[ "$status" = 0 ] && fail "the simulator wrote through the other user's link"
unchanged || fail "the simulator replaced root's file"

new_row squatted-folder
alice_uid=$(id -u "$alice")
squat=/tmp/haldrix-$alice_uid
rm -rf "$squat"
as "$mallory" mkdir -m 0777 "$squat"
aenv=(env -i PATH=/usr/bin:/bin HOME="$homes/$alice" QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
  FT9SIM_FLASH="$homes/$alice/flash.bin" FT9SIM_KIBPS=0)
as "$alice" "${aenv[@]}" "$bin/haldrix" >"$log" 2>&1 &
first=$!
pids+=("$first")
record=$homes/$alice/.cache/haldrix/private-folder
for _ in $(seq 200); do
  [ -s "$record" ] && [ -S "$(cat "$record")/handoff.sock" ] && break
  sleep 0.1
done
if [ ! -s "$record" ]; then
  fail "no folder of its own was kept in $record: $(cat "$log")"
else
  folder=$(cat "$record")
  [ "$(stat -c '%U %a' "$folder")" = "$alice 700" ] || fail "$folder is not alice's alone: $(stat -c '%U %a' "$folder")"
  # The later start finds the same folder and hands -q over.
  set +e
  as "$alice" "${aenv[@]}" timeout 20 "$bin/haldrix" -q >>"$log" 2>&1
  status=$?
  set -e
  [ "$status" = 0 ] || fail "the later start ended with $status"
fi
wait_end "$first" 30
[ "$status" = 0 ] || fail "the first start did not end with 0 after the later -q (status '${status:-still running}'): $(cat "$log")"
[ "$(stat -c %U "$squat")" = "$mallory" ] || fail "the squatted folder was changed"
rm -rf "$squat" "${folder:-/nonexistent}"

if [ "$failures" -gt 0 ]; then
  echo "e2e-other-user: $failures failure(s)" >&2
  exit 1
fi
echo "e2e-other-user: all rows passed"
