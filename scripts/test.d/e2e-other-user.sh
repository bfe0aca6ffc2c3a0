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
#   records-own       root's database and CSV in the shared folder are made 0600, and the
#                     other user can neither read them nor plant beside them: a planted
#                     line.db-wal or line.db-shm of theirs is refused, naming the file and the
#                     owner, and nothing is programmed
#   records-foreign   a database or a CSV of the other user (writable by all) is refused
#   records-prepared  a database of root's own that someone prepared (a trigger that resets
#                     the plan, a plain index in the unique one's place) is refused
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

# Runs root's write on the records named; the status in $status, nothing programmed when refused.
records_run() {
  set +e
  "$bin/haldrix-cli" write "$work/fw.hex" "$@" >"$log" 2>&1
  status=$?
  set -e
}
programmed() { [ -s "$FT9SIM_LOG" ] && grep -q FT9_LoadBinArray "$FT9SIM_LOG"; }

new_row records-own
records_run --db "$shared/line.db" --log "$shared/line.csv"
[ "$status" = 0 ] || fail "root's own records in the shared folder: $status: $(cat "$log")"
[ "$(stat -c %a "$shared/line.db") $(stat -c %a "$shared/line.csv")" = "600 600" ] ||
  fail "the records are not root's alone: $(stat -c '%n %a' "$shared/line.db" "$shared/line.csv")"
as "$mallory" cat "$shared/line.db" >/dev/null 2>&1 && fail "the other user could read root's database"
for journal in line.db-wal line.db-shm; do
  as "$mallory" sh -c "head -c 4096 /dev/zero >'$shared/$journal'"
  rm -f "$FT9SIM_LOG"
  records_run --db "$shared/line.db" --log "$shared/line.csv"
  [ "$status" = 3 ] || fail "a planted $journal: status $status, not 3"
  grep -q "$shared/$journal: belongs to another user ($mallory" "$log" || fail "a planted $journal: no reason given: $(cat "$log")"
  programmed && fail "a planted $journal: the board was programmed"
  rm -f "$shared/$journal"
done
[ "$(grep -c ',ok,' "$shared/line.csv")" = 1 ] || fail "the CSV holds more than the one good unit: $(cat "$shared/line.csv")"

new_row records-foreign
cp "$shared/line.db" "$shared/theirs.db"
as "$mallory" sh -c "printf 'time\r\n' >'$shared/theirs.csv'; chmod 666 '$shared/theirs.csv'"
chown "$mallory:" "$shared/theirs.db" && chmod 666 "$shared/theirs.db"
for records in "--db $shared/theirs.db" "--log $shared/theirs.csv"; do
  rm -f "$FT9SIM_LOG"
  # shellcheck disable=SC2086 # two words on purpose
  records_run $records
  [ "$status" = 3 ] || fail "$records of the other user: status $status, not 3"
  grep -q "belongs to another user ($mallory" "$log" || fail "$records of the other user: no reason given: $(cat "$log")"
  programmed && fail "$records of the other user: the board was programmed"
done

new_row records-prepared
cp "$shared/line.db" "$work/prepared.db"
python3 - "$work/prepared.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""
DROP INDEX units_serial;
CREATE INDEX units_serial ON units (serial);
CREATE TRIGGER serial_plan_reset AFTER UPDATE OF next ON serial_plan BEGIN UPDATE serial_plan SET next = first; END;
""")
db.close()
PY
rm -f "$FT9SIM_LOG"
records_run --db "$work/prepared.db"
[ "$status" = 3 ] || fail "a prepared database: status $status, not 3"
grep -q "not a records database of this program (its index units_serial\|not a records database of this program (it holds a trigger serial_plan_reset)" "$log" ||
  fail "a prepared database: no reason given: $(cat "$log")"
programmed && fail "a prepared database: the board was programmed"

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
