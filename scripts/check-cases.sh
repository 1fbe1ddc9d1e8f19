# Sourced by the checks' case scripts (check-layers-test.sh,
# check-test-names-test.sh): a scratch folder removed at exit, a count of
# failed cases, and the steps every case takes.
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# write_files <%s|%b> <root> <file=content>...: each file written under the
# root, its folder made; %b turns the content's \n escapes into lines.
write_files() {
  local format="$1" root="$2" spec
  shift 2
  for spec in "$@"; do
    mkdir -p "$(dirname "$root/${spec%%=*}")"
    printf "$format\n" "${spec#*=}" > "$root/${spec%%=*}"
  done
}

# expect_run <name> <expected status> <text expected in the output> <command>...
expect_run() {
  local name="$1" want="$2" text="$3" out status=0
  shift 3
  out="$("$@" 2>&1)" || status=$?
  [ "$status" -eq "$want" ] || fail "$name: status $status, wanted $want"$'\n'"$out"
  [[ "$out" == *"$text"* ]] || fail "$name: no \"$text\" in"$'\n'"$out"
}

# finish <message>: fails the script after any failed case, else prints the
# message.
finish() {
  [ "$failures" -eq 0 ] || exit 1
  echo "$1"
}
