# Sourced by the Windows scripts: finds libpq built for mingw-w64 (include/libpq-fe.h and the
# static lib/libpq_static.a, libpgcommon.a, libpgport.a) for each word size, which
# haldrix-cli.exe links for the production records on a PostgreSQL server.
# HALDRIX_LIBPQ_WINDOWS (64-bit) and HALDRIX_LIBPQ_WINDOWS_X86 (32-bit) are kept when set;
# otherwise the archives libpq-<version>-mingw-<cpu>.tar.xz in ../shared/toolchains (beside
# the project, or beside its main checkout when this is a git worktree; or in
# HALDRIX_TOOLCHAINS) are unpacked once into a cache folder outside the tree
# (${XDG_CACHE_HOME:-~/.cache}/haldrix/) and the variables point there. A missing archive
# leaves its variable empty: that build refuses postgresql:// URIs.

libpq_windows_archives() {
  local common
  [ -n "${HALDRIX_TOOLCHAINS:-}" ] && echo "$HALDRIX_TOOLCHAINS"
  echo "$root/../shared/toolchains"
  common=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null) &&
    echo "$(dirname "$common")/../shared/toolchains"
}

# unpack_libpq_windows <cpu>: prints the unpacked prefix.
unpack_libpq_windows() {
  local cpu=$1 archive="" cache target dir stamp
  while read -r dir; do
    archive=$(ls "$dir"/libpq-*-mingw-"$cpu".tar.xz 2>/dev/null | sort | tail -1)
    [ -n "$archive" ] && break
  done < <(libpq_windows_archives)
  [ -n "$archive" ] || return 0
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/haldrix
  target=$cache/$(basename "$archive" .tar.xz)
  # The stamp names the archive's size and time, so a new archive is unpacked again.
  stamp=$(stat -c '%s %Y' "$archive")
  if [ ! -f "$target/.unpacked" ] || [ "$(cat "$target/.unpacked")" != "$stamp" ]; then
    rm -rf "$target"
    mkdir -p "$target"
    tar -xf "$archive" -C "$target" --strip-components=1
    echo "$stamp" >"$target/.unpacked"
  fi
  [ -f "$target/include/libpq-fe.h" ] && [ -f "$target/lib/libpq_static.a" ] && echo "$target"
}

if [ -z "${HALDRIX_LIBPQ_WINDOWS:-}" ]; then
  HALDRIX_LIBPQ_WINDOWS=$(unpack_libpq_windows x86_64)
fi
if [ -z "${HALDRIX_LIBPQ_WINDOWS_X86:-}" ]; then
  HALDRIX_LIBPQ_WINDOWS_X86=$(unpack_libpq_windows i686)
fi
export HALDRIX_LIBPQ_WINDOWS HALDRIX_LIBPQ_WINDOWS_X86
