#!/usr/bin/env bash
# Installs what is missing, configures, builds with all cores and runs every
# test, every fuzz harness and one short run of every benchmark program,
# under AddressSanitizer and UndefinedBehaviorSanitizer. Arguments go to
# ctest (-R, -L, ...).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

# One instrumented build serves every test, fuzz harness and benchmark: clang with
# AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzers' coverage
# hooks. "--asan" is accepted for habit's sake; the build is always
# instrumented. Its programs all load one shared engine library rather than
# each carrying a copy (the build would take about ten gigabytes of disk).
# The plain optimised build in build/ is run.sh's, with the game as one
# executable.
if [ "${1:-}" = "--asan" ]; then shift; fi
BUILD="$QUILLOMAR_ROOT/build-test"
ARGS=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DQUILLOMAR_ASAN=ON -DQUILLOMAR_FUZZ=ON -DQUILLOMAR_BENCH=ON -DQUILLOMAR_SHARED_ENGINE=ON
      -DQUILLOMAR_FUZZ_SECONDS="${QUILLOMAR_FUZZ_SECONDS:-2}")
# The leak check does not scan thread-local storage (use_tls=0): this clang's
# leak checker reads the dynamic TLS records of libraries that Mesa and SDL
# load and unload again, finds stale ones now and then, and its tracer dies
# on them ("Tracer caught signal 11"), failing a run whose tests all passed.
# Not scanning TLS can only report more leaks, never hide one; nothing here
# keeps memory in TLS, and the dynamic loader's own blocks are in the
# suppressions. The suppressions used are not listed: the tests of the
# program's own output read its standard error.
export LSAN_OPTIONS="suppressions=$QUILLOMAR_ROOT/scripts/lsan.supp:use_tls=0:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Freed memory waits in a quarantine of 32 MB, not the default 256, before
# it is handed out again: a use after free is still caught while the block
# is among the last 32 MB freed, and the game's allocations reuse freed
# memory sooner instead of taking fresh pages from the kernel (with the
# default, page faults took an eighth of a game test's profile, and the
# test used a fifth more CPU).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:quarantine_size_mb=32${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

quillomar_install_missing
quillomar_configure "$BUILD" "${ARGS[@]}"
cmake --build "$BUILD" -j "$(quillomar_jobs)"

# Tests that open windows share one virtual X server with Mesa's software
# OpenGL; tests that make sound choose OpenAL Soft's output themselves. A
# server must not reset when its last client leaves: a test connecting
# during the reset would be refused. Xvfb picks a free display number itself
# (-displayfd), so several runs on one machine never share or race for a
# server. The tests that move the pointer get a second server of their own
# (QUILLOMAR_POINTER_DISPLAY), so that no other window takes their motion,
# and take turns on it.
export LIBGL_ALWAYS_SOFTWARE=1
# Mesa's software rasterizer draws on the game's own thread
# (LP_NUM_THREADS=0): the tests' games draw small windows, and handing each
# pass to rasterizer threads and waiting for them cost more than the drawing.
# A hall test's three games took 25 to 34 seconds of CPU so, against 37
# with two threads a game (side by side, 17 December 2026); with eight
# tests at once on eight cores, eight threads a game had cost more again.
# The pictures are the same byte for byte: each tile is drawn alike
# whichever thread draws it, and the recorded plays' pictures still match
# their references.
export LP_NUM_THREADS="${LP_NUM_THREADS:-0}"
XVFB_PIDS=()
XVFB_FILES=()
trap 'kill "${XVFB_PIDS[@]}" 2>/dev/null || true; rm -f "${XVFB_FILES[@]}"' EXIT
start_xvfb() {
  local file
  file="$(mktemp)"
  XVFB_FILES+=("$file")
  Xvfb -displayfd 3 -screen 0 1280x1024x24 +extension GLX -noreset -nolisten tcp 3>"$file" >/dev/null 2>&1 &
  XVFB_PIDS+=($!)
  for _ in $(seq 1 100); do
    [ -s "$file" ] && break
    sleep 0.1
  done
  if [ ! -s "$file" ]; then echo "Xvfb did not start" >&2; exit 1; fi
  XVFB_DISPLAY=":$(head -n1 "$file")"
}
start_xvfb
export DISPLAY="$XVFB_DISPLAY"
start_xvfb
export QUILLOMAR_POINTER_DISPLAY="$XVFB_DISPLAY"

# The vertex shader cache entries that the tests' games build are shared by
# the test processes of this run (a test program's first game assembled
# them all again otherwise); emptied each run, so that every run's first
# games assemble with the code just built.
export QUILLOMAR_TEST_VSCACHE="$BUILD/test-vscache"
rm -rf "$QUILLOMAR_TEST_VSCACHE"
mkdir -p "$QUILLOMAR_TEST_VSCACHE"

cd "$BUILD"
# The fuzz harnesses run briefly among the tests (label "fuzz"), after
# their seed corpus is written; so do the benchmark programs (label "bench"),
# whose figures are reported and never judged.
ctest --output-on-failure -j "$(quillomar_jobs)" "$@"
