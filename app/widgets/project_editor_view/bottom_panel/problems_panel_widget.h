#pragma once
// The list of code issues in the bottom panel: one row per issue (its icon,
// its place and its message); a click opens the issue's file at its line.

#include "model/ide/code_issue.h"

#include <QList>
#include <QWidget>

class ControllerIdeSession;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class ProblemsPanelWidget : public QWidget {
    Q_OBJECT
public:
    ProblemsPanelWidget(ControllerIdeSession& session, QWidget* parent = nullptr);

    // `issues` come sorted by the caller; `emptyText` shows when there are none.
    void setIssues(const QList<CodeIssue>& issues, const QString& emptyText);
    const QList<CodeIssue>& issues() const { return m_issues; }
    QString emptyText() const;
    // "file:line" for an issue with a file, "Line n" without one.
    static QString locationText(const CodeIssue& issue);
    // What a click on the issue's row does: its file, or the session's
    // selected file when it has none, opened at its line; nothing without either.
    static void openIssue(const CodeIssue& issue, ControllerIdeSession& session);

private:
    ControllerIdeSession& m_session;
    QList<CodeIssue> m_issues;
    QLabel* m_empty;
    QScrollArea* m_scroll;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
};
