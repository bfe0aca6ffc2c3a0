# Sourced by the scripts that find a library built for mingw-w64 (Qt, SQLite, libpq): the
# archives in ../shared/toolchains (beside the project, or beside its main checkout when this
# is a git worktree; or in HALDRIX_TOOLCHAINS), each unpacked once into a cache folder outside
# the tree (${XDG_CACHE_HOME:-~/.cache}/haldrix/).

toolchain_archive_folders() {
  local common
  [ -n "${HALDRIX_TOOLCHAINS:-}" ] && echo "$HALDRIX_TOOLCHAINS"
  echo "$root/../shared/toolchains"
  common=$(git -C "$root" rev-parse --path-format=absolute --git-common-dir 2>/dev/null) &&
    echo "$(dirname "$common")/../shared/toolchains"
}

# unpack_toolchain_archive <file pattern> <tar's --strip-components>: prints the folder the
# newest matching archive is unpacked in; nothing when there is none.
unpack_toolchain_archive() {
  local pattern=$1 strip=$2 archive="" dir cache target stamp
  while read -r dir; do
    # shellcheck disable=SC2086 # the pattern is a glob
    archive=$(ls "$dir"/$pattern 2>/dev/null | sort | tail -1)
    [ -n "$archive" ] && break
  done < <(toolchain_archive_folders)
  [ -n "$archive" ] || return 0
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/haldrix
  target=$cache/$(basename "$archive" .tar.xz)
  # The stamp names the archive's size and time, so a new archive is unpacked again.
  stamp=$(stat -c '%s %Y' "$archive")
  if [ ! -f "$target/.unpacked" ] || [ "$(cat "$target/.unpacked")" != "$stamp" ]; then
    rm -rf "$target"
    mkdir -p "$target"
    tar -xf "$archive" -C "$target" --strip-components="$strip"
    echo "$stamp" >"$target/.unpacked"
  fi
  echo "$target"
}
