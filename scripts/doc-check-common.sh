# Shared by the checks that run the docs' commands as written
# (check-level-docs.sh, check-debugger-docs.sh), sourced with the check's
# arguments <build tree> [repository root] and DOC_CHECK set to its name:
# the two folders, a scratch folder removed on exit together with the
# game's process group ($run_pid) and the check's own X server ($xvfb_pid),
# fail, the fenced blocks of a doc's section, and that X server.
build="$(cd "${1:?build tree}" && pwd)"
root="$(cd "${2:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
scratch="$(mktemp -d)"
xvfb_pid=""
run_pid=""
doc_check_cleanup() {
  [ -n "$run_pid" ] && kill -KILL -- "-$run_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap doc_check_cleanup EXIT
fail() { echo "$DOC_CHECK: $*" >&2; exit 1; }

# blocks <file> <heading>: the fenced blocks of the section under the
# heading, each as files block-N.<lang> in $scratch/blocks; with indented
# command lines too (README's older form) when asked.
blocks() {
  local file="$1" heading="$2" prefix="$3"
  awk -v heading="$heading" -v dir="$scratch/blocks" -v prefix="$prefix" '
    $0 == heading { inside = 1; next }
    inside && /^## / { inside = 0 }
    !inside { next }
    fence == "" && /^```[a-z]+$/ { fence = substr($0, 4); n++; out = sprintf("%s/%s-%02d.%s", dir, prefix, n, fence); printf "" > out; next }
    fence != "" && /^```$/ { fence = ""; close(out); next }
    fence != "" { print > out; next }
    /^    [^ -]/ && prev == "" { indented = 1 }
    indented && /^    / { n++; out = sprintf("%s/%s-%02d.sh", dir, prefix, n); print substr($0, 5) > out; close(out); next }
    { indented = 0; prev = $0 }
  ' "$file"
}
# start_xvfb <width>x<height>: an X server of the check's own (a game
# grabs the pointer), as DISPLAY.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1"x24 +extension GLX -noreset -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  [ -s "$scratch/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$scratch/display")"
}
