#!/usr/bin/env bash
# Runs the test-helper name check on small trees: two test files of a folder
# defining a function, a type or a variable of one name fail and are named;
# a header and its own .cpp, two headers, type aliases, helpers of one name
# in two folders and declarations pass.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
check="$here/check-test-names.sh"
source "$here/check-cases.sh"

# case_ <name> <expected status> <text expected in the output> <file=content>...
case_() {
  local name="$1" want="$2" text="$3"
  shift 3
  local t="$tmp/$name"
  mkdir -p "$t/Source/A/tests" "$t/Source/B/tests"
  write_files %b "$t" "$@"
  expect_run "$name" "$want" "$text" "$check" "$t/Source"
}

NEAR='bool Near(const EVec3& a, const EVec3& b, float eps) { return (a - b).Length() <= eps; }'
case_ functions 1 "Near: OneTest.cpp TwoTest.cpp" \
  "Source/A/tests/OneTest.cpp=namespace {\n$NEAR\n}" "Source/A/tests/TwoTest.cpp=namespace {\n$NEAR\n}"
case_ header_and_file 1 "Stick: Bench.h WallTest.cpp" \
  "Source/A/tests/Bench.h=inline Input Stick(int x, int y) {\n  return Input(x, y);\n}" \
  "Source/A/tests/WallTest.cpp=Input Stick(int leftY, int rightY = 0) {\n  return Input(0, leftY);\n}"
case_ types_and_variables 1 "kRows: OneTest.cpp TwoTest.cpp" \
  "Source/A/tests/OneTest.cpp=struct Row {\n  int a;\n};\nconst Row kRows[] = {{1}};" \
  "Source/A/tests/TwoTest.cpp=struct Row {\n  int b;\n};\nconst Row kRows[] = {{2}};"
case_ allowed 0 "no name defined in two test files" \
  "Source/A/tests/Support.h=int Shared(int x);\nstruct Fixture {\n  int a;\n};" \
  "Source/A/tests/Support.cpp=int Shared(int x) {\n  return x;\n}" \
  "Source/A/tests/Other.h=struct Fixture;\ninline int Twice(int x) { return 2 * x; }" \
  "Source/A/tests/More.h=inline int Twice(int x) { return x + x; }" \
  "Source/A/tests/OneTest.cpp=typedef EUserInterfaceManager UIM;\nusing Ptr = std::unique_ptr<int>;\nint Shared(int x);\nTEST(One, Two) {}" \
  "Source/A/tests/TwoTest.cpp=typedef EUserInterfaceManager UIM;\nusing Ptr = std::unique_ptr<long>;" \
  "Source/B/tests/ThreeTest.cpp=$NEAR" "Source/A/tests/FourTest.cpp=$NEAR"

finish "check-test-names: every case passed"
