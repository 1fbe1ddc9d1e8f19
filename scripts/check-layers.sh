#!/usr/bin/env bash
# The layering check run among the tests. Fails when a source of the platform
# libraries (Source/CommonLibs) or of the script interpreter (Source/Lua)
# includes a header of the game (Source/game); their tests/ folders drive the
# whole program and are not held to it. Then prints how many files of the
# world library (VERirezo), the entities (Entity) and the script host
# (ScriptVM) include the application's headers (GameApp.h, PCGameApp.h),
# counting apart the script host's core: its files not named Script*Funcs*
# or Script_*, the families of script functions.
# Usage: check-layers.sh [repository root]
set -euo pipefail
root="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
src="$root/Source"
game="$src/game"
search=("$src" "$src/CommonLibs" "$src/game/luatest")

# Where the compiler finds an include of the file (into hit, empty when
# nowhere): a quoted one ("...") beside it, then along the include path; an
# angle-bracket one (<...>) along the include path only. Set, not printed:
# a subshell for each of the thousands of includes made the check slow.
resolve() {
  local file="$1" spelling="$2" dir dirs
  local inc="${spelling:1}"
  hit=""
  if [ "${spelling:0:1}" = '"' ]; then dirs=("${file%/*}" "${search[@]}"); else dirs=("${search[@]}"); fi
  for dir in "${dirs[@]}"; do
    if [ -f "$dir/$inc" ]; then
      case "$inc" in
        *..*) hit="$(realpath "$dir/$inc")" ;;
        *) hit="$dir/$inc" ;;
      esac
      return
    fi
  done
}

bad=0
while IFS= read -r -d '' file; do
  while IFS= read -r inc; do
    resolve "$file" "$inc"
    if [[ -n "$hit" && "$hit" == "$game"/* ]]; then
      echo "layering: ${file#"$root"/} includes ${hit#"$root"/}" >&2
      bad=1
    fi
  done < <(sed -n -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\("[^"]*\)".*/\1/p' \
                  -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\(<[^>]*\)>.*/\1/p' "$file")
done < <(find "$src/CommonLibs" "$src/Lua" -type d -name tests -prune -o \
           -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0)

# Files of the folder (tests/ left out) that include an application header.
app_includers() {
  find "$game/luatest/$1" -type d -name tests -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
    xargs -0 grep -lE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("Game/(PC)?GameApp\.h"|<Game/(PC)?GameApp\.h>)' || true
}
total=0
for folder in VERirezo Entity ScriptVM; do
  files="$(app_includers "$folder")"
  n=0
  [ -n "$files" ] && n="$(printf '%s\n' "$files" | wc -l)"
  echo "GameApp.h or PCGameApp.h included by $n files of $folder"
  if [ "$folder" = ScriptVM ]; then
    core=0
    [ -n "$files" ] && core="$(printf '%s\n' "$files" | xargs -n1 basename | grep -cvE '^Script.*Funcs|^Script_' || true)"
    echo "  of which $core in the script host's core"
    n="$core"
  fi
  total=$((total + n))
done
echo "World library, entities and script host core together: $total files"
echo "GameApp.h: $(wc -l < "$game/luatest/Game/GameApp.h") lines"

if [ "$bad" -ne 0 ]; then
  echo "layering: the platform libraries and the interpreter must not include game headers" >&2
  exit 1
fi
