#pragma once
// An opt-in timeline of the program's start, and of a project's open on the
// way to the editor (the "open-" and "editor-" marks). With ORVANE_START_TRACE
// set, each mark prints
//     start-trace <ms since launch> <ms since the previous mark> <label>
// to standard error. When the variable holds the launch time in nanoseconds
// since the epoch (`ORVANE_START_TRACE=$(date +%s%N) orvane_builder`), times
// count from the launch, so the first mark shows what came before main (the
// loading and linking of the libraries, their static initialisers); otherwise
// they count from the first mark. Unset, a mark costs one test of a flag.

namespace StartTrace {

bool enabled();
// `label` is printed as it is; a literal, without spaces by convention.
void mark(const char* label);

} // namespace StartTrace
