#!/usr/bin/env bash
# Runs the level-making commands of the docs as written, in a scratch folder
# laid out as the repository's top folder with its `build` the build tree
# given (already built): the fenced blocks of docs/making-levels.md's section
# "A data folder of one's own" in order (```sh blocks run by bash; a ```lua
# block whose first line is "-- at the end of <file>" is appended to that
# file), then the ```sh blocks (or indented command lines) of README.md's
# "Making a level". The last command of the doc starts the game: once it has
# loaded the level the doc's boot hook asks for, its window is closed. Then
# checks that the package is as large as the sample's and that the game
# started, loaded the level and ended cleanly.
# Usage: check-level-docs.sh <build tree> [repository root]
set -euo pipefail
DOC_CHECK=check-level-docs
source "$(dirname "${BASH_SOURCE[0]}")/doc-check-common.sh"

mkdir -p "$scratch/blocks"
blocks "$root/docs/making-levels.md" "## A data folder of one's own" doc
blocks "$root/README.md" "## Making a level" readme
doc_blocks=("$scratch"/blocks/doc-*)
[ -e "${doc_blocks[0]}" ] || fail "no command blocks under \"## A data folder of one's own\" in docs/making-levels.md"

# The scratch folder: what the commands read from the repository, and the
# built tree as its build folder.
work="$scratch/repo"
mkdir -p "$work"
cp -r "$root/data" "$work/data"
ln -s "$build" "$work/build"
# The game's surroundings, never the user's own: its user data and an X
# server of its own (the game grabs the pointer). Its sound is the
# machine's, as for a reader of the doc: the doc says how to start it where
# OpenAL finds no output device, and a CI machine has none.
export XDG_DATA_HOME="$scratch/user"
mkdir -p "$XDG_DATA_HOME"
unset ALSOFT_CONF ALSOFT_DRIVERS
export LIBGL_ALWAYS_SOFTWARE=1
start_xvfb 1280x1024

level=""
last="${doc_blocks[${#doc_blocks[@]}-1]}"
for block in "${doc_blocks[@]}" "$scratch"/blocks/readme-*.sh; do
  [ -e "$block" ] || continue
  name="$(basename "$block")"
  case "$block" in
    *.lua)
      target="$(sed -n '1s/^-- at the end of //p' "$block")"
      [ -n "$target" ] || fail "$name: a lua block names no file (\"-- at the end of <file>\")"
      [ -f "$work/$target" ] || fail "$name: $target is not there"
      cat "$block" >> "$work/$target"
      level="$(sed -n 's/.*LoadNewLevel("\([^"]*\)").*/\1/p' "$block" | head -n1)"
      ;;
    *.sh)
      if [ "$block" != "$last" ]; then
        echo "check-level-docs: $name:"; sed 's/^/  /' "$block"
        (cd "$work" && bash -e "$block") > "$scratch/$name.log" 2>&1 || { cat "$scratch/$name.log" >&2; fail "$name failed"; }
        continue
      fi
      # The doc's last block ends by starting the game: it runs until the
      # level it asks for has loaded, and its window is then closed (SIGINT,
      # as SDL reports a closed window).
      [ -n "$level" ] || fail "the doc's boot hook asks for no level (LoadNewLevel(\"XXYY\"))"
      echo "check-level-docs: $name (the game is closed once level $level has loaded):"; sed 's/^/  /' "$block"
      # A process group of its own (job control), which the close and the
      # clean-up signal whole.
      started=$SECONDS
      set -m
      (cd "$work" && exec bash -e "$block") > "$scratch/game.log" 2>&1 &
      run_pid=$!
      set +m
      # The block builds the data first: the limit covers that build on a
      # loaded two-core machine, within the test's own time-out.
      loaded=0
      deadline=$((SECONDS + 480))
      while [ "$SECONDS" -lt "$deadline" ]; do
        if grep -q "Level loaded in" "$scratch/game.log"; then loaded=1; break; fi
        kill -0 "$run_pid" 2>/dev/null || break
        sleep 0.2
      done
      if [ "$loaded" -eq 1 ]; then
        kill -INT -- "-$run_pid" 2>/dev/null || true
      else
        kill -KILL -- "-$run_pid" 2>/dev/null || true
      fi
      status=0
      wait "$run_pid" || status=$?
      run_pid=""
      echo "check-level-docs: $name took $((SECONDS - started)) s"
      out="$(cat "$scratch/game.log")"
      [ "$loaded" -eq 1 ] || { echo "$out" | tail -n 60 >&2; fail "the game did not load a level within eight minutes"; }
      [ "$status" -eq 0 ] || { echo "$out" | tail -n 60 >&2; fail "$name ended with status $status"; }
      [[ "$out" == *"Loading new level '$level'"* ]] || { echo "$out" | tail -n 60 >&2; fail "the game did not load $level"; }
      for bad in "Assert in" "ERROR: AddressSanitizer" "runtime error:" "not loaded:"; do
        [[ "$out" != *"$bad"* ]] || { echo "$out" | tail -n 60 >&2; fail "the game wrote \"$bad\""; }
      done
      ;;
  esac
done

# As large as the sample's package (the same sources, so within a tenth).
pkg="$work/my-game/QuillomarData2.pkg"
[ -f "$pkg" ] || fail "the doc's commands made no my-game/QuillomarData2.pkg"
mine=$(stat -c %s "$pkg")
sample=$(stat -c %s "$build/QuillomarData2.pkg")
[ $((mine * 10)) -ge $((sample * 9)) ] || fail "my-game/QuillomarData2.pkg has $mine bytes, the sample's $sample"
echo "check-level-docs: the package has $mine bytes (the sample's $sample); the game loaded $level"
