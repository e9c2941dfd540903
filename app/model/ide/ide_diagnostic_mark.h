#pragma once
// How a file or folder of the explorer is marked by the analyzer's
// diagnostics; a mark is only ever raised to a higher rank.

enum class IdeDiagnosticMark { none, warning, error };

inline IdeDiagnosticMark raisedMark(IdeDiagnosticMark current, IdeDiagnosticMark candidate)
{
    return int(candidate) > int(current) ? candidate : current;
}
