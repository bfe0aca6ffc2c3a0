# Sourced by the Windows scripts: finds libpq built for mingw-w64 (include/libpq-fe.h and the
# static lib/libpq_static.a, libpgcommon.a, libpgport.a) for each word size, which
# haldrix-cli.exe links for the production records on a PostgreSQL server.
# HALDRIX_LIBPQ_WINDOWS (64-bit) and HALDRIX_LIBPQ_WINDOWS_X86 (32-bit) are kept when set;
# otherwise the archives libpq-<version>-mingw-<cpu>.tar.xz in ../shared/toolchains (beside
# the project, or beside its main checkout when this is a git worktree; or in
# HALDRIX_TOOLCHAINS) are unpacked once into a cache folder outside the tree
# (${XDG_CACHE_HOME:-~/.cache}/haldrix/) and the variables point there. A missing archive
# leaves its variable empty: that build refuses postgresql:// URIs.

# shellcheck source=scripts/lib/toolchain-archive.sh
source "$root/scripts/lib/toolchain-archive.sh"

# unpack_libpq_windows <cpu>: prints the unpacked prefix.
unpack_libpq_windows() {
  local cpu=$1 target
  target=$(unpack_toolchain_archive "libpq-*-mingw-$cpu.tar.xz" 1)
  [ -n "$target" ] && [ -f "$target/include/libpq-fe.h" ] && [ -f "$target/lib/libpq_static.a" ] && echo "$target"
}

if [ -z "${HALDRIX_LIBPQ_WINDOWS:-}" ]; then
  HALDRIX_LIBPQ_WINDOWS=$(unpack_libpq_windows x86_64)
fi
if [ -z "${HALDRIX_LIBPQ_WINDOWS_X86:-}" ]; then
  HALDRIX_LIBPQ_WINDOWS_X86=$(unpack_libpq_windows i686)
fi
export HALDRIX_LIBPQ_WINDOWS HALDRIX_LIBPQ_WINDOWS_X86
