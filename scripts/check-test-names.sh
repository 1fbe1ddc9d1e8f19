#!/usr/bin/env bash
# check-test-names.sh <source root>: fails when two test files of one tests/
# folder define a file-level helper (function, type or variable at the
# start of a line) under the same name. The test sources compile in
# unity batches, where the anonymous namespaces of a batch's files are one:
# an unqualified call then finds a neighbour's helper of that name before
# the one its file meant (a header's, through a using-directive), and
# where the neighbour's signature fits the call compiles and runs the wrong
# helper. A .cpp and the .h of the same name (a header and its definitions)
# may share names, and so may two headers (a call that sees both is
# ambiguous, which the compiler reports); so may type aliases (one alias of
# two types does not compile). A declaration in a header is one line.
set -euo pipefail
root="${1:?usage: check-test-names.sh <source root>}"
# A folder without .cpp or .h files gives no names, not the patterns.
shopt -s nullglob

# names <file>...: the file-level names the files define, one a line with
# the file's name after it. One sed and one awk read the files of a folder
# together (sed's F writes the file's name before each name found), not a
# few processes a file: over some 400 test files those took 16 seconds,
# most of it in the kernel starting processes.
names() {
  sed -nsE \
    -e '/^(TEST|\/\/|#|namespace|using|typedef|return|template <)/d' \
    -e 's/^(struct|class|enum class|enum|union) ([A-Za-z_][A-Za-z0-9_]*).*/\2/' -e 't found' \
    -e '/;[[:space:]]*$/!s/^(static |inline |constexpr )*(const )?[A-Za-z_][][A-Za-z0-9_:<>,*& ]*[*& ]([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*\(.*/\3/' -e 't found' \
    -e 's/^(static )?(const |constexpr )?([A-Za-z_][A-Za-z0-9_:<>]* )+\**([A-Za-z_][A-Za-z0-9_]*)(\[[A-Za-z0-9_]*\])*[[:space:]]*(=|;|\{).*/\4/' -e 't found' \
    -e 'd' -e ':found' -e 'F' -e 'p' "$@" |
    awk 'NR % 2 { n = split($0, part, "/"); file = part[n]; next }
         $0 != "main" && $0 != "operator" { print $0, file }'
}

status=0
while IFS= read -r dir; do
  # name file lines grouped by name: a clash is a name in two files of
  # different stems, at least one of them a .cpp.
  files=("$dir"/*.cpp "$dir"/*.h)
  [ "${#files[@]}" -gt 0 ] || continue
  clashes="$(names "${files[@]}" | sort -u | awk '
    function flush() {
      if (n > 1) {
        stems = 0; cpp = 0; delete seen
        for (i = 1; i <= n; i++) {
          s = files[i]; sub(/\.(cpp|h)$/, "", s)
          if (!(s in seen)) { seen[s] = 1; stems++ }
          if (files[i] ~ /\.cpp$/) cpp++
        }
        if (stems > 1 && cpp > 0) {
          line = name ":"
          for (i = 1; i <= n; i++) line = line " " files[i]
          print line
        }
      }
      n = 0
    }
    $1 != name { flush(); name = $1 }
    { files[++n] = $2 }
    END { flush() }')"
  if [ -n "$clashes" ]; then
    echo "${dir#"$root"/}: helpers of the same name in two test files (name one after its file):"
    printf '%s\n' "$clashes" | sed 's/^/  /'
    status=1
  fi
done < <(find "$root" -type d -name tests | sort)
[ "$status" -eq 0 ] && echo "test helpers: no name defined in two test files of a folder"
exit "$status"
