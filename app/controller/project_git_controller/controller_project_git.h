#pragma once
// Source control of the open project. Stand-in until the source-control issue
// lands: no repository is attached, so there is nothing to refresh or note.

#include <QObject>
#include <QString>

class ControllerProjectGit : public QObject {
    Q_OBJECT
public:
    ControllerProjectGit() = default;

    // Source control is writing files itself (checkout, discard).
    bool isApplyingGitWrite() const { return false; }
    void noteLocalEdits() {}
    void expectGitDirtyCatchUp() {}
    void scheduleRefresh() {}
    void noteRestoredClean(const QString& path) { (void)path; }

Q_SIGNALS:
    void changed();
};
