#!/usr/bin/env bash
# README.md stays one page that opens with the two commands a newcomer runs:
# at most 170 lines; before its first section, a command block whose lines
# are `scripts/test.sh` and then `scripts/run.sh`; every file of docs/ it
# points to is there; and the sections whose commands the tests run as
# written (check-level-docs.sh, check-debugger-docs.sh) are there to be run.
# Usage: check-readme.sh [repository root]
set -euo pipefail
root="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
readme="$root/README.md"
fail() { echo "check-readme: $*" >&2; exit 1; }
[ -f "$readme" ] || fail "no README.md in $root"

lines=$(wc -l < "$readme")
[ "$lines" -le 170 ] || fail "README.md has $lines lines, more than one page (170)"

# The commands before the first section: indented or fenced lines, each
# without its comment.
commands="$(awk '
  /^## / { exit }
  /^```/ { fence = !fence; next }
  fence || /^    [^ ]/ { sub(/^    /, ""); sub(/[ \t]*#.*$/, ""); if ($0 != "") print }
' "$readme")"
[ "$commands" = "$(printf 'scripts/test.sh\nscripts/run.sh')" ] ||
  fail "README.md does not open with scripts/test.sh and scripts/run.sh (its first commands: $(echo $commands))"
for cmd in scripts/test.sh scripts/run.sh; do
  [ -x "$root/$cmd" ] || fail "$cmd, which README.md opens with, is not an executable file"
done

for doc in $(grep -o 'docs/[A-Za-z0-9_.-]*\.\(md\|png\)' "$readme" | sort -u); do
  [ -f "$root/$doc" ] || fail "README.md points to $doc, which is not there"
done
for heading in "## Making a level" "## The script debugger and the gameplay log"; do
  grep -qxF "$heading" "$readme" || fail "README.md has no section \"$heading\", whose commands the tests run"
done
echo "check-readme: README.md has $lines lines and opens with the two commands"
