#!/usr/bin/env bash
# The Debian package as a user gets it: the release preset is configured and its shipped
# programs built (whatever build the other suites use), cpack -G DEB packs them, lintian
# finds no error in the package, and the package is installed with apt-get into this machine
# (the suite runs as root on CI's throw-away machine; it is purged again at the end). Then:
# the files are where the package says, the desktop entry and the AppStream metadata pass
# their validators, the entry is the opener of HEX and BIN firmware and of nothing else
# (no application/octet-stream), the package claims no *.bin name (`xdg-mime query filetype`
# of a .bin file is the same before and after the install), `gtk-launch haldrix` starts the installed program under
# Xvfb, which finds the simulated programmer library it ships (the window title says
# " [SIMULATED TARGET]"), haldrix-cli too; the version is the project's everywhere.
#
# Without root (or sudo) the package is only unpacked with dpkg -x and the program started
# from there; the suite says so. HALDRIX_PACKAGE_BUILD names another build folder to pack.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${HALDRIX_PACKAGE_BUILD:-$root/build/release}
for tool in cmake cpack dpkg-deb dpkg-shlibdeps lintian xdotool Xvfb; do
  command -v "$tool" >/dev/null || { echo "package: $tool is missing" >&2; exit 1; }
done

if [ "$build" = "$root/build/release" ]; then
  (cd "$root" && cmake --preset release >/dev/null)
fi
targets=(haldrix haldrix-cli ft9sim)
if cmake --build "$build" --target help | grep -q '^haldrix-cli-device:'; then
  targets+=(haldrix-cli-device)
fi
echo "package: building ${targets[*]} of $(basename "$build")"
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

sudo=""
[ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && sudo -n true 2>/dev/null && sudo="sudo -n"
install=0
if [ "$(id -u)" -eq 0 ] || [ -n "$sudo" ]; then
  install=1
fi

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
installed=0
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  if [ "$installed" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq -o DPkg::Lock::Timeout=300 haldrix >/dev/null 2>&1 ||
      echo "package: the package could not be purged again" >&2
  fi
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
# libqt6gui6 carries the X11 platform plugin (libqxcb.so) that the window starts with.
dpkg-deb -f "$deb" Depends | grep -q 'libqt6gui6' || fail "the package does not depend on Qt's X11 display plugin"
dpkg-deb -f "$deb" Recommends | grep -q 'qt6-wayland' || fail "the package does not recommend Qt's Wayland plugin"
# haldrix-cli opens libpq only for a postgresql:// database: recommended, not required.
dpkg-deb -f "$deb" Depends | grep -q 'libpq' && fail "the package depends on libpq: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Recommends | grep -q 'libpq5' || fail "the package does not recommend libpq5"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version), project $version"
dpkg-deb -f "$deb" Description | grep -q '^ *;' && fail "a description line starts with ';': $(dpkg-deb -f "$deb" Description)"

# Errors fail the suite; warnings are shown.
lintian --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1 || true
grep -E '^[EW]: ' "$work/lintian.log" || true
errors=$(grep -c '^E: ' "$work/lintian.log" || true)
[ "$errors" = 0 ] || fail "lintian reports $errors errors"
echo "package: lintian: no errors, $(grep -c '^W: ' "$work/lintian.log" || true) warnings"

# What the system calls a .bin file before the package is installed (xdg-mime asks the
# shared MIME database): the package must not change it.
printf 'not firmware\0\1\2' >"$work/x.bin"
bin_type_before=""
command -v xdg-mime >/dev/null && bin_type_before=$(xdg-mime query filetype "$work/x.bin")

if [ "$install" = 1 ]; then
  echo "package: installing $(basename "$deb") with apt-get (purged again at the end)"
  cp "$deb" "$work/haldrix.deb" # apt's sandbox user reads it from a world-readable place
  chmod 755 "$work" && chmod 644 "$work/haldrix.deb"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=300 "$work/haldrix.deb" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log" >&2
    fail "apt-get install of the package failed"
  }
  installed=1
  tree=/usr
else
  echo "package: not root and no sudo: the package is unpacked with dpkg -x, not installed"
  dpkg -x "$deb" "$work/root"
  tree=$work/root/usr
fi

for file in bin/haldrix bin/haldrix-cli lib/haldrix/haldrix lib/haldrix/haldrix-cli lib/haldrix/libFT9DebugLib-simulated.so \
  share/applications/haldrix.desktop share/metainfo/com.tarvosyn.Haldrix.metainfo.xml \
  share/mime/packages/com.tarvosyn.Haldrix.xml share/icons/hicolor/scalable/apps/com.tarvosyn.Haldrix.svg \
  share/icons/hicolor/16x16/apps/com.tarvosyn.Haldrix.png share/icons/hicolor/256x256/apps/com.tarvosyn.Haldrix.png \
  share/doc/haldrix/copyright share/doc/haldrix/changelog.gz share/man/man1/haldrix.1.gz \
  share/man/man1/haldrix-cli.1.gz; do
  [ -e "$tree/$file" ] || fail "$file is not in the package"
done
[ "$(readlink "$tree/bin/haldrix")" = ../lib/haldrix/haldrix ] || fail "bin/haldrix is not a link to lib/haldrix/haldrix"
# The vendor library's name belongs to the vendor: the package never owns it.
dpkg-deb -c "$deb" | grep -q '/libFT9DebugLib\.so$' && fail "the package owns a file named libFT9DebugLib.so"
# Nothing to run at install or removal: the private library needs no ldconfig.
dpkg-deb -I "$deb" | grep -Eq '[[:space:]](postinst|postrm)[[:space:]]' && fail "the package has maintainer scripts: $(dpkg-deb -I "$deb")"

entry=$tree/share/applications/haldrix.desktop
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop entry"
else
  echo "package: desktop-file-validate not installed, desktop entry not validated"
fi
grep -q '^Exec=haldrix %f$' "$entry" || fail "Exec line"
mimes=$(sed -n 's/^MimeType=//p' "$entry")
[ "$mimes" = "text/x-ihex;application/x-ft90x-firmware;" ] || fail "MimeType=$mimes"
grep -q '<glob pattern="\*.bin"' "$tree/share/mime/packages/com.tarvosyn.Haldrix.xml" &&
  fail "the MIME file claims every .bin file"
metainfo=$tree/share/metainfo/com.tarvosyn.Haldrix.metainfo.xml
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream release is not $version"
grep -q '<screenshot type="default">' "$metainfo" || fail "no AppStream screenshot"
grep -q '<url type="homepage">' "$metainfo" || fail "no AppStream homepage"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" >"$work/as.log" 2>&1 || {
    cat "$work/as.log" >&2
    fail "AppStream metadata"
  }
else
  echo "package: appstreamcli not installed, AppStream metadata not validated"
fi
if [ "$installed" = 1 ]; then
  # The desktop database that file managers ask: firmware types open with us, nothing else.
  cache=/usr/share/applications/mimeinfo.cache
  if [ -f "$cache" ]; then
    grep -q '^text/x-ihex=.*haldrix.desktop' "$cache" || fail "text/x-ihex is not opened by haldrix.desktop"
    grep -q '^application/x-ft90x-firmware=.*haldrix.desktop' "$cache" || fail ".bin images are not opened by us"
    grep -q '^application/octet-stream=.*haldrix.desktop' "$cache" && fail "haldrix.desktop opens every binary file"
  fi
  if [ -f /usr/share/mime/globs2 ]; then
    grep -q ':application/x-ft90x-firmware:\*\.bin$' /usr/share/mime/globs2 && fail "the MIME database has a .bin glob of ours"
  fi
  if command -v xdg-mime >/dev/null; then
    bin_type_after=$(xdg-mime query filetype "$work/x.bin")
    echo "package: xdg-mime query filetype x.bin: '$bin_type_before' before, '$bin_type_after' after the install"
    [ "$bin_type_after" = "$bin_type_before" ] || fail "the package changed what a .bin file is"
  else
    echo "package: xdg-mime is missing (xdg-utils), the .bin type is not compared"
  fi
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
if [ "$installed" = 1 ] && command -v gtk-launch >/dev/null; then
  gtk-launch haldrix >"$work/haldrix.log" 2>&1 || fail "gtk-launch haldrix: $(cat "$work/haldrix.log")"
  how="gtk-launch haldrix"
else
  [ "$installed" = 1 ] && echo "package: gtk-launch is missing (libgtk-3-bin), the program is started directly"
  "$tree/bin/haldrix" >"$work/haldrix.log" 2>&1 &
  app_pid=$!
  how="$tree/bin/haldrix"
fi
window=""
for _ in $(seq 400); do
  for candidate in $(xdotool search --name 'Haldrix' 2>/dev/null || true); do
    if xdotool getwindowname "$candidate" | grep -q ' \[SIMULATED TARGET\]$'; then
      window=$candidate
    fi
  done
  [ -n "$window" ] && break
  [ -n "$app_pid" ] && { kill -0 "$app_pid" 2>/dev/null || break; }
  sleep 0.05
done
[ -n "$window" ] || {
  cat "$work/haldrix.log" >&2
  fail "no window titled '... [SIMULATED TARGET]' from $how"
}
echo "package: $how shows \"$(xdotool getwindowname "$window")\""
[ -z "$app_pid" ] && app_pid=$(xdotool getwindowpid "$window")
kill "$app_pid"
for _ in $(seq 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.05
done
app_pid=""
echo "package: ok"
