#pragma once
// The calling thread's stack as text, one frame per line, for error reports.
// Empty where the platform cannot tell.

#include <QString>

namespace StackTraceText {
// `skip` frames nearest to the caller are left out (the reporting machinery).
QString current(int skip = 1);
} // namespace StackTraceText
