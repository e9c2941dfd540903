/*
 * Gives issue types their text and puts issues in order by place; sorting rests entirely on the
 * three-way comparison.
 */
#include "model/ide/code_issue.h"

#include <algorithm>

QString codeIssueTypeText(CodeIssueType type)
{
    switch (type) {
    case CodeIssueType::error:
        return QStringLiteral("CodeIssueType.error");
    case CodeIssueType::warning:
        return QStringLiteral("CodeIssueType.warning");
    case CodeIssueType::info:
        break;
    }
    return QStringLiteral("CodeIssueType.info");
}

int compareCodeIssuesByLine(const CodeIssue& a, const CodeIssue& b)
{
    if (int byFile = a.file.compare(b.file); byFile != 0)
        return byFile;
    if (a.line != b.line)
        return a.line < b.line ? -1 : 1;
    if (a.column != b.column)
        return a.column < b.column ? -1 : 1;
    return 0;
}

void sortCodeIssuesByLine(QList<CodeIssue>& issues)
{
    // The test must be strictly below zero: with `<=`, equal issues would each come before the
    // other, which breaks what std::stable_sort requires.
    std::stable_sort(issues.begin(), issues.end(),
                     [](const CodeIssue& a, const CodeIssue& b) { return compareCodeIssuesByLine(a, b) < 0; });
}
