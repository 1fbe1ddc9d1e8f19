#!/usr/bin/env bash
# Lists the engine's unity batches that a change of a header recompiles, and
# how many of the engine's batches that is, from the header dependencies
# ninja recorded in the build folder's last build (build it first).
# Usage: rebuild-count.sh <build folder> [header path under Source/, default
# Game/GameApp.h]
set -euo pipefail
build="${1:?usage: rebuild-count.sh <build folder> [header]}"
header="${2:-Game/GameApp.h}"
all="$(ninja -C "$build" -t targets all | grep -o '^CMakeFiles/quillomar_engine\.dir/Unity/[^:]*\.o' | sort -u)"
hit="$(ninja -C "$build" -t deps $all | awk -v h="/$header" '
  /^[^ ].*: #deps/ { t = $1; sub(":$", "", t); next }
  index($0, h) == length($0) - length(h) + 1 && t != "" { print t }' | sort -u)"
for unit in $hit; do
  src="$build/${unit%.o}"
  printf '%s:' "$(basename "$unit" .o)"
  grep -o '[^/"]*/[^/"]*\.cpp' "$src" | tr '\n' ' ' | sed 's/^/ /'
  echo
done
n=0
[ -n "$hit" ] && n="$(printf '%s\n' "$hit" | wc -l)"
echo "$header: $n of $(printf '%s\n' "$all" | wc -l) engine unity batches"
