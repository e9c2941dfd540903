#pragma once
// What the branch, discard and difference operations of source control need:
// the git controller's own state and effects (ProjectGitVersionsHost, which the
// project git controller implements) and the open editor session
// (ProjectGitVersionsEditor; the application's implementation reads the
// provider container, app_wiring/controller_project_git_app_neighbours.h).

#include "services/git/git_command_result.h"
#include "services/git/git_reconcile_result.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class CRUDFirebaseStorage;
class GitWorkflowHelper;

class ProjectGitVersionsHost {
public:
    using Operation = std::function<QCoro::Task<GitCommandResult>()>;
    virtual ~ProjectGitVersionsHost() = default;

    // The cloud file store the branches' bundles move through.
    virtual CRUDFirebaseStorage& cloudFiles() = 0;
    // The program's git runner; lives as long as the host.
    virtual GitWorkflowHelper& git() = 0;

    virtual std::optional<QString> projectRoot() const = 0;
    virtual std::optional<QString> projectId() const = 0;
    // The branch of the last status, or "main" when it names none.
    virtual QString currentBranch() const = 0;
    virtual QStringList localBranches() const = 0;
    // The paths of the last status's entries.
    virtual QStringList statusPaths() const = 0;
    // Whether the controller lists no changed file.
    virtual bool hasNoChangeViews() const = 0;
    // A label shows the action as busy; none clears it.
    virtual void setBusy(const std::optional<QString>& label) = 0;
    // Marks the controller's own writes to the work tree, so the editor's
    // notes about them are not taken for user edits.
    virtual void beginGitWrite() = 0;
    virtual void endGitWrite() = 0;
    virtual QCoro::Task<void> refresh(bool allowCleanChrome, bool includeRemotes) = 0;
    // Clears the local-edits flag and the dirty catch-up time, and notifies.
    virtual void clearLocalEdits() = 0;
    // Runs `operation` with the unsaved edits parked and brought back, and
    // conflicts resolved by the controller's resolver.
    virtual QCoro::Task<GitReconcileResult> applyIncoming(Operation operation) = 0;
};

// Shows an action as busy for as long as it lives.
class ProjectGitBusyScope {
public:
    ProjectGitBusyScope(ProjectGitVersionsHost& host, const QString& label) : m_host(host) { m_host.setBusy(label); }
    ~ProjectGitBusyScope() { m_host.setBusy(std::nullopt); }
    ProjectGitBusyScope(const ProjectGitBusyScope&) = delete;
    ProjectGitBusyScope& operator=(const ProjectGitBusyScope&) = delete;

private:
    ProjectGitVersionsHost& m_host;
};

// Marks a git write for as long as it lives.
class ProjectGitWriteScope {
public:
    explicit ProjectGitWriteScope(ProjectGitVersionsHost& host) : m_host(host) { m_host.beginGitWrite(); }
    ~ProjectGitWriteScope() { m_host.endGitWrite(); }
    ProjectGitWriteScope(const ProjectGitWriteScope&) = delete;
    ProjectGitWriteScope& operator=(const ProjectGitWriteScope&) = delete;

private:
    ProjectGitVersionsHost& m_host;
};

class ProjectGitVersionsEditor {
public:
    virtual ~ProjectGitVersionsEditor() = default;
    virtual QCoro::Task<void> flushPendingDiskSaves() = 0;
    virtual QCoro::Task<void> refreshFromDisk(bool force) = 0;
    virtual void clearPendingDiskSave(const QString& path) = 0;
    // Disk-watch events of the path are ignored for five seconds.
    virtual void suppressDiskWatchForPath(const QString& path) = 0;
    virtual void reloadPathsFromDisk(const QStringList& paths) = 0;
    virtual QStringList dirtyPaths() const = 0;
    virtual void discardUnsavedEditsAndRefreshFromDisk() = 0;
    virtual bool hasVisibleUnsavedEdits() const = 0;
};
