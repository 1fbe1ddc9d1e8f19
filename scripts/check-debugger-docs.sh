#!/usr/bin/env bash
# Runs README.md's script-debugger and gameplay-log steps as written, in a
# scratch folder laid out as the repository's top folder whose `build` holds
# the build tree given (already built): the ```sh block of the section "The
# script debugger and the gameplay log" is run by bash with `scripts/run.sh`
# standing for the game it starts once built, and the lines of its ```text
# block are typed into the debugger the block starts. Checks that the debug
# server listens, the debugger connects and stops on the breakpoint typed,
# and the gameplay-log listener stores records.
# Usage: check-debugger-docs.sh <build tree> [repository root]
set -euo pipefail
DOC_CHECK=check-debugger-docs
source "$(dirname "${BASH_SOURCE[0]}")/doc-check-common.sh"
# A failure shows the last lines the game and the debugger wrote.
fail() {
  echo "check-debugger-docs: $*" >&2
  for log in game qdbg; do
    [ -f "$scratch/$log.log" ] && { echo "--- $log (last lines):" >&2; tail -n 40 "$scratch/$log.log" >&2; }
  done
  exit 1
}

mkdir -p "$scratch/blocks"
blocks "$root/README.md" "## The script debugger and the gameplay log" dbg
blocks=("$scratch"/blocks/*.sh)
typed="$(ls "$scratch"/blocks/*.text 2>/dev/null | head -n1)"
[ "${#blocks[@]}" -eq 2 ] && [ -e "${blocks[0]}" ] ||
  fail "README.md's debugger section has not two \`\`\`sh blocks (the game's start, the debugger's)"
game="${blocks[0]}"
debugger="${blocks[1]}"
[ -n "$typed" ] || fail "README.md's debugger section has no \`\`\`text block of debugger commands"
brk="$(sed -n 's/^break \([^ ]*\) \([0-9]*\)$/\1:\2/p' "$typed" | head -n1)"
[ -n "$brk" ] || fail "the typed commands set no breakpoint (break FILE LINE)"
# qdbg names a stopped place as the game names the file: lower case, backslashes.
stop="$(printf '%s' "${brk%%:*}" | tr 'A-Z/' 'a-z\\'):${brk##*:} in "

# The scratch top folder: the build tree as `build`, with a preferences file
# and a WorkResource of its own (the game reads "quillomar.ini" one folder
# above WorkResource, so that folder must be a real one here).
work="$scratch/repo"
mkdir -p "$work/build/WorkResource" "$work/scripts"
for f in "$build"/* "$build"/.[!.]*; do
  [ -e "$f" ] || continue
  case "$(basename "$f")" in WorkResource | quillomar.ini) continue ;; esac
  ln -s "$f" "$work/build/"
done
for f in "$build"/WorkResource/*; do [ -e "$f" ] && ln -s "$f" "$work/build/WorkResource/"; done
# scripts/run.sh has built the tree: what is left of it is starting the
# game, on OpenAL Soft's silent output where there is no sound device.
cat > "$work/scripts/run.sh" <<'EOF'
#!/usr/bin/env bash
exec "$(dirname "$0")/../build/quillomar" "$@"
EOF
chmod +x "$work/scripts/run.sh"
export XDG_DATA_HOME="$scratch/user"
mkdir -p "$XDG_DATA_HOME"
printf '[general]\ndrivers = null\n' > "$scratch/alsoft.conf"
export ALSOFT_CONF="$scratch/alsoft.conf"
unset ALSOFT_DRIVERS
export LIBGL_ALWAYS_SOFTWARE=1
start_xvfb 800x600

# The debug server's and the gameplay log's ports are the machine's: one
# run at a time takes them.
exec 9>"${TMPDIR:-/tmp}/quillomar-debug-ports.lock"
flock 9

for block in "$game" "$debugger" "$typed"; do
  echo "check-debugger-docs: $(basename "$block"):"; sed 's/^/  /' "$block"
done
# wait_for <file> <text> <seconds> <pid>: true once the file holds the text.
wait_for() {
  local deadline=$((SECONDS + $3))
  while [ "$SECONDS" -lt "$deadline" ]; do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    kill -0 "$4" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
# The game's block, in a process group of its own (job control) that the
# close and the clean-up signal whole.
set -m
(cd "$work" && exec bash -e "$game") > "$scratch/game.log" 2>&1 &
run_pid=$!
set +m
wait_for "$scratch/game.log" "Listening on port 40001" 300 "$run_pid" || fail "the debug server did not listen on 40001"
# The debugger's block in a second "terminal", the typed lines on its input.
mkfifo "$scratch/keys"
(cd "$work" && exec bash -e "$debugger" < "$scratch/keys") > "$scratch/qdbg.log" 2>&1 &
qdbg_pid=$!
exec 8>"$scratch/keys"
wait_for "$scratch/qdbg.log" "[Connected To Quillomar]" 60 "$qdbg_pid" || fail "the debugger did not connect"
# The commands are typed late on purpose: only once the game holds its
# start-up for them (a break without a place, before any script runs), or
# has loaded its first level without waiting. A game that went on as soon
# as the debugger connected ran the bunkhouse's script past the breakpoint
# before the commands came, now and then; typed this late, always.
wait_any() {
  local deadline=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -lt "$deadline" ]; do
    for text in "$@"; do grep -qF -- "$text" "$scratch/qdbg.log" 2>/dev/null && return 0; done
    kill -0 "$qdbg_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
wait_any 300 "[event 7: break]" "[event 3: level loaded]" || fail "the game neither held its start-up nor loaded a level"
grep -qF "[event 3: level loaded]" "$scratch/qdbg.log" &&
  fail "with wait_for_connect 1 the game loaded its first level without waiting for the debugger's run"
# okays_after <count> <seconds>: true once qdbg has printed more replies
# "Okay" than the count.
okays() { grep -c "Okay" "$scratch/qdbg.log" 2>/dev/null || true; }
okays_after() {
  local deadline=$((SECONDS + $2))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ "$(okays)" -gt "$1" ] && return 0
    kill -0 "$qdbg_pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
stopped=0
while IFS= read -r line; do
  before="$(okays)"
  printf '%s\n' "$line" >&8
  case "$line" in
    break*) okays_after "$before" 120 || fail "the game did not take \"$line\"" ;;
    run)
      okays_after "$before" 120 || fail "the game did not take \"$line\""
      # The first run after the breakpoint is set lets the game go on to it.
      if [ "$stopped" -eq 0 ]; then
        wait_for "$scratch/qdbg.log" "$stop" 300 "$qdbg_pid" || fail "the game did not stop at $brk (no \"$stop\")"
        echo "check-debugger-docs: stopped at $brk"
        stopped=1
      fi
      ;;
  esac
done < "$typed"
[ "$stopped" -eq 1 ] || fail "the typed commands never let the game run on to $brk"
if grep -q "gpllisten" "$game"; then
  wait_for "$scratch/game.log" "Type: " 120 "$run_pid" || fail "the gameplay-log listener stored no record"
  echo "check-debugger-docs: the gameplay-log listener stored a record"
fi
# The game's window is closed (SIGINT, as SDL reports a closed window);
# the debugger ends with its connection.
exec 8>&-
kill -INT -- "-$run_pid" 2>/dev/null || true
wait "$run_pid" 2>/dev/null || true
run_pid=""
wait "$qdbg_pid" 2>/dev/null || true
for bad in "ERROR: AddressSanitizer" "runtime error:"; do
  ! grep -qF "$bad" "$scratch/game.log" || fail "the game wrote \"$bad\": $(grep -F -A8 "$bad" "$scratch/game.log" | head -n 20)"
done
