#pragma once
// The compact issue record shown in lists (problems panel, bottom panel), its
// type and its sort order. Least form until the fallback source analyzer
// lands with its own definition of the record; the fields are the ones that
// analyzer gives.

#include <QString>

#include <tuple>

enum class CodeIssueType { error, warning, info };

struct CodeIssue {
    QString file; // project-relative with "/", empty when the issue has no file
    int line = 0; // 1-based
    int column = 0; // 1-based, 0 when not given
    QString message;
    CodeIssueType type = CodeIssueType::info;

    bool operator==(const CodeIssue&) const = default;
};

// File as text, then line, then column; the first difference decides.
inline bool compareCodeIssuesByLine(const CodeIssue& a, const CodeIssue& b)
{
    return std::tuple(a.file, a.line, a.column) < std::tuple(b.file, b.line, b.column);
}
