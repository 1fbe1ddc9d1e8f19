// Why the program's start-up failed: the step that failed and its reason,
// said once on the trace output as "Start-up failed: <step>: <reason>" and
// kept for whoever started the program (its entry, a test's driver). Only
// the first failure since the last Clear is kept; a later one (a step that
// fails because an earlier one did) is still said.
#pragma once

namespace startup {

// Says and keeps the failure of the step; the reason is a printf format.
void Failed(const char* szStep, const char* szReasonFormat, ...)
#if defined(__GNUC__) || defined(__clang__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// The first failure kept, "<step>: <reason>"; empty when none was.
const char* Failure();
bool HasFailed();
// Forgets it (a new start-up begins).
void Clear();

}  // namespace startup
