# Sourced by the Windows scripts: finds SQLite built for mingw-w64 (include/sqlite3.h and
# lib/libsqlite3.a) for each word size, which haldrix-cli.exe's production records link.
# HALDRIX_SQLITE_WINDOWS (64-bit) and HALDRIX_SQLITE_WINDOWS_X86 (32-bit) are kept when set;
# otherwise the archives sqlite-<version>-mingw-<cpu>.tar.xz in ../shared/toolchains (beside
# the project, or beside its main checkout when this is a git worktree; or in
# HALDRIX_TOOLCHAINS) are unpacked once into a cache folder outside the tree
# (${XDG_CACHE_HOME:-~/.cache}/haldrix/) and the variables point there. A missing archive
# leaves its variable empty.

# shellcheck source=scripts/lib/toolchain-archive.sh
source "$root/scripts/lib/toolchain-archive.sh"

# unpack_sqlite_windows <cpu>: prints the unpacked prefix.
unpack_sqlite_windows() {
  local cpu=$1 target
  target=$(unpack_toolchain_archive "sqlite-*-mingw-$cpu.tar.xz" 1)
  [ -n "$target" ] && [ -f "$target/include/sqlite3.h" ] && [ -f "$target/lib/libsqlite3.a" ] && echo "$target"
}

if [ -z "${HALDRIX_SQLITE_WINDOWS:-}" ]; then
  HALDRIX_SQLITE_WINDOWS=$(unpack_sqlite_windows x86_64)
fi
if [ -z "${HALDRIX_SQLITE_WINDOWS_X86:-}" ]; then
  HALDRIX_SQLITE_WINDOWS_X86=$(unpack_sqlite_windows i686)
fi
export HALDRIX_SQLITE_WINDOWS HALDRIX_SQLITE_WINDOWS_X86
