#pragma once
// The compact issue record of the source analyzer, which the problems panel
// and the diagnostics bridge list, with its severity and its order.

#include <QList>
#include <QString>

enum class CodeIssueType { error, warning, info };

// "CodeIssueType." followed by the value's name.
QString codeIssueTypeText(CodeIssueType type);

struct CodeIssue {
    QString file;    // project-relative with "/" separators; empty from the analyzer
    int line = 1;    // 1-based
    int column = 0;  // 1-based; 0 when not given
    QString message;
    CodeIssueType type = CodeIssueType::error;

    bool operator==(const CodeIssue&) const = default;
};

// Negative, zero or positive: by file (as text), then line, then column.
int compareCodeIssuesByLine(const CodeIssue& a, const CodeIssue& b);

// Sorted with compareCodeIssuesByLine; issues with equal keys keep their order.
void sortCodeIssuesByLine(QList<CodeIssue>& issues);
