#!/usr/bin/env bash
# The Debian package: cpack -G DEB from the build, unpacked with dpkg -x into a clean
# folder tree; the program started from there under Xvfb finds the simulated programmer
# library it ships (the window title says " [SIMULATED TARGET]"), haldrix-cli too; the
# desktop entry and the AppStream metadata pass their validators when those are installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${HALDRIX_BUILD:-$root/build/release}
for tool in cpack dpkg-deb dpkg-shlibdeps xdotool Xvfb; do
  command -v "$tool" >/dev/null || { echo "package: $tool is missing" >&2; exit 1; }
done

targets=(haldrix haldrix-cli ft9sim)
if cmake --build "$build" --target help | grep -q '^haldrix-cli-device:'; then
  targets+=(haldrix-cli-device)
fi
cmake --build "$build" --target "${targets[@]}" >/dev/null

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "package: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
}
deb=$(ls "$work"/pkg/*.deb)
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB, Depends: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "the package does not depend on Qt's widgets"

dpkg -x "$deb" "$work/root"
tree=$work/root/usr
for file in bin/haldrix bin/haldrix-cli lib/haldrix/haldrix lib/haldrix/haldrix-cli lib/haldrix/libFT9DebugLib-simulated.so \
  share/applications/com.tarvosyn.Haldrix.desktop share/metainfo/com.tarvosyn.Haldrix.metainfo.xml \
  share/mime/packages/com.tarvosyn.Haldrix.xml share/icons/hicolor/scalable/apps/com.tarvosyn.Haldrix.svg \
  share/icons/hicolor/48x48/apps/com.tarvosyn.Haldrix.png share/icons/hicolor/256x256/apps/com.tarvosyn.Haldrix.png; do
  [ -e "$tree/$file" ] || fail "$file is not in the package"
done
[ "$(readlink "$tree/bin/haldrix")" = ../lib/haldrix/haldrix ] || fail "bin/haldrix is not a link to lib/haldrix/haldrix"
# The vendor library's name belongs to the vendor: the package never owns it.
dpkg-deb -c "$deb" | grep -q '/libFT9DebugLib\.so$' && fail "the package owns a file named libFT9DebugLib.so"
# Nothing to run at install or removal: the private library needs no ldconfig.
dpkg-deb -I "$deb" | grep -Eq '[[:space:]](postinst|postrm)[[:space:]]' && fail "the package has maintainer scripts: $(dpkg-deb -I "$deb")"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$tree/share/applications/com.tarvosyn.Haldrix.desktop" || fail "desktop entry"
  grep -q '^Exec=haldrix %f$' "$tree/share/applications/com.tarvosyn.Haldrix.desktop" || fail "Exec line"
else
  echo "package: desktop-file-validate not installed, desktop entry not validated"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$tree/share/metainfo/com.tarvosyn.Haldrix.metainfo.xml" >"$work/as.log" 2>&1 || {
    cat "$work/as.log" >&2
    fail "AppStream metadata"
  }
else
  echo "package: appstreamcli not installed, AppStream metadata not validated"
fi

# From a folder far from the build, with a private settings store and flash, no library path.
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state XDG_RUNTIME_DIR=$work/run
export FT9SIM_FLASH=$work/flash.bin FT9SIM_KIBPS=0
unset LD_LIBRARY_PATH FT9SIM_FAIL FT9SIM_CORRUPT FT9SIM_CHIPID QT_QPA_PLATFORM || true
mkdir -p "$XDG_RUNTIME_DIR" "$work/elsewhere" && chmod 700 "$XDG_RUNTIME_DIR"
cd "$work/elsewhere"

"$tree/bin/haldrix-cli" detect >"$work/cli.log" 2>&1 || {
  cat "$work/cli.log" >&2
  fail "haldrix-cli detect from the package failed"
}
grep -qi 'simulated' "$work/cli.log" || fail "haldrix-cli did not report the simulated target: $(cat "$work/cli.log")"

# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"
start_xvfb
"$tree/bin/haldrix" >"$work/haldrix.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 200); do
  for candidate in $(xdotool search --name 'Haldrix' 2>/dev/null || true); do
    if xdotool getwindowname "$candidate" | grep -q ' \[SIMULATED TARGET\]$'; then
      window=$candidate
    fi
  done
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$window" ] || {
  cat "$work/haldrix.log" >&2
  fail "no window titled '... [SIMULATED TARGET]' from the unpacked program"
}
echo "package: the unpacked program shows \"$(xdotool getwindowname "$window")\""
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""
echo "package: ok"
