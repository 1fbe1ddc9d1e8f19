// Linked only into the test programs of sanitizer builds.
//
// A death test's child (a fork of the test program, or a fresh copy that
// runs only the dying test) ends on purpose in the middle of its work, so
// what it holds then is no leak; yet the leak check at its exit scanned the
// whole heap of a process that may have run dozens of tests before, most of
// what a death test cost (the Game tests that hold death tests: 104 s with
// the check in their children, 34 s without, on two cores). A test program
// therefore makes its leak check from an exit handler of its own,
// registered before any static object is constructed (as the sanitizer's
// own would be), and skips it in a death test's child. Every other exit of
// the program, its normal end or a forked helper's exit, is checked as
// before. Other programs (the game, the tools) keep the sanitizer's own
// check.
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>

#include <cstdlib>

extern "C" const char* __lsan_default_options() { return "leak_check_at_exit=0"; }

namespace {
// GoogleTest tells a death test's child by InDeathTestChild, which it keeps
// for heap checkers that must behave otherwise there.
void CheckLeaksUnlessADeathTestChild() {
  if (!testing::internal::InDeathTestChild()) __lsan_do_leak_check();
}
__attribute__((constructor(101))) void RegisterLeakCheck() { atexit(CheckLeaksUnlessADeathTestChild); }
}  // namespace
