#!/usr/bin/env bash
# Holds every #include "folder/file.h" under src/ to the table of allowed folder
# dependencies (src/layers.txt): names every include that the table does not allow, every
# folder missing from the table, every table line that names a folder not listed above it,
# and every pair of folders that include each other. Exits 1 when it found any.
#
# Usage: check-layers.sh [source root] [table]   (defaults: src/ and src/layers.txt)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$here/src}
table=${2:-$root/layers.txt}

[ -d "$root" ] || { echo "check-layers: no source folder $root" >&2; exit 2; }
[ -f "$table" ] || { echo "check-layers: no table $table" >&2; exit 2; }

# One line per include: "<file> <line> <folder of the file> <included path>".
includes=$(cd "$root" &&
  { grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/[^"]*"' . || true; } |
  sed -E 's|^\./([^:]*):([0-9]+):.*"([^"]*)".*|\1 \2 \3|' |
  awk '{ folder = $1; sub(/\/[^\/]*$/, "", folder); if (folder == $1) folder = "."; print $1, $2, folder, $3 }' |
  LC_ALL=C sort -k1,1 -k2,2n)

awk -v table="$table" -v root="${root%/}" '
  BEGIN {
    while ((getline line < table) > 0) {
      ++lineNo
      sub(/#.*/, "", line)
      if (line ~ /^[[:space:]]*$/) continue
      if (split(line, part, ":") != 2) { printf "%s:%d: not \"folder: folders\"\n", table, lineNo; bad = 1; continue }
      folder = part[1]; gsub(/[[:space:]]/, "", folder)
      if (folder in listed) { printf "%s:%d: %s is listed twice\n", table, lineNo, folder; bad = 1 }
      n = split(part[2], deps, /[[:space:]]+/)
      for (i = 1; i <= n; ++i) {
        if (deps[i] == "") continue
        if (!(deps[i] in listed)) {
          printf "%s:%d: %s may include %s, which is not listed above it\n", table, lineNo, folder, deps[i]
          bad = 1
        }
        allowed[folder, deps[i]] = 1
      }
      listed[folder] = 1
    }
  }
  {
    file = $1; line = $2; folder = $3; target = $4
    to = target; sub(/\/[^\/]*$/, "", to)
    if (to == folder) next
    if (!(folder in listed)) {
      if (!(folder in unlisted)) printf "%s/%s: the folder %s is not in %s\n", root, file, folder, table
      unlisted[folder] = 1; bad = 1; next
    }
    edge[folder, to] = 1; froms[folder] = 1; tos[to] = 1
    if (!((folder, to) in allowed)) {
      printf "%s/%s:%s: includes \"%s\": %s may not include %s\n", root, file, line, target, folder, to
      bad = 1
    }
  }
  END {
    for (a in froms) for (b in tos)
      if (a < b && ((a, b) in edge) && ((b, a) in edge)) {
        printf "%s and %s include each other\n", a, b
        bad = 1
      }
    exit bad
  }
' <<<"$includes" || { echo "check-layers: the folders break $table" >&2; exit 1; }
echo "check-layers: every include keeps to $table"
