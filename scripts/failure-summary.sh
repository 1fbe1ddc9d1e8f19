#!/usr/bin/env bash
# Prints, one line each, what the failing tests of a ctest log said first:
# the GoogleTest failures with their place, sanitizer reports, timeouts and
# crashes. Usage: scripts/failure-summary.sh build-test/Testing/Temporary/LastTest.log
set -euo pipefail
log="${1:?usage: failure-summary.sh LastTest.log}"
[ -f "$log" ] || { echo "no test log at $log" >&2; exit 1; }
echo "--- what the failing tests said first ---"
awk '
  function flush() {
    if (pending != "") { print substr(pending, 1, 400); pending = ""; taken = 0 }
  }
  # A failure: its place, then its first three lines of message.
  /\.(cpp|h):[0-9]+: Failure$/ || /: error: / {
    flush(); pending = $0; taken = 3; next
  }
  taken > 0 { sub(/^[0-9]+: /, ""); pending = pending " | " $0; taken--; if (taken == 0) flush(); next }
  /\[  FAILED  \] [A-Za-z0-9_\/.]+ \(/ { flush(); print; next }
  /ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|Sanitizer has encountered a fatal error/ { flush(); print substr($0, 1, 400); next }
  /\*\*\*(Timeout|Exception)|Child aborted|Segmentation fault/ { flush(); print substr($0, 1, 400); next }
  END { flush() }
' "$log" | awk '!seen[$0]++' | tail -n 40
