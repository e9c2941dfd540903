#pragma once
// Fakes of what the branch and discard operations need: a git controller over
// a real repository (its branch, branches and status read from git on each
// call; the reconcile is the least one; a cloud file store of its own over the
// registered file store and a git runner of its own) that records busy labels, git writes and refreshes,
// and an editor session that records what it is told.

#include "controller/project_git_controller/project_git_versions_neighbours.h"
#include "remote/firebase/crud_firebase_storage/crud_firebase_storage.h"
#include "remote/firebase/crud_firestore/firestore_error_log.h"
#include "services/git/git_ai_reconcile_helper.h"
#include "services/git/git_workflow_helper.h"
#include "services/git/scm_status_models.h"
#include "support/temp_git_repository.h"

#include <QStringList>

class FakeProjectGitVersionsHost final : public ProjectGitVersionsHost {
public:
    explicit FakeProjectGitVersionsHost(const TempGitRepository& repo) : root(repo.root()), m_repo(repo) {}

    std::optional<QString> root;
    std::optional<QString> id;
    QStringList busyLabels; // each label set, and "-" for each clear
    int gitWriteDepth = 0;
    int gitWrites = 0;
    int refreshes = 0;
    int localEditsCleared = 0;
    FirestoreErrorLog errorLog;
    CRUDFirebaseStorage storage{errorLog};
    GitWorkflowHelper gitRunner;

    CRUDFirebaseStorage& cloudFiles() override { return storage; }
    GitWorkflowHelper& git() override { return gitRunner; }
    std::optional<QString> projectRoot() const override { return root; }
    std::optional<QString> projectId() const override { return id; }
    QString currentBranch() const override
    {
        const QString branch = m_repo.git({QStringLiteral("branch"), QStringLiteral("--show-current")}).trimmed();
        return branch.isEmpty() ? QStringLiteral("main") : branch;
    }
    QStringList localBranches() const override
    {
        return m_repo.git({QStringLiteral("branch"), QStringLiteral("--format=%(refname:short)")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The status the program reads, in the program's own form.
    QStringList statusPaths() const override
    {
        QStringList paths;
        for (const ScmStatusEntryModel& entry :
             ScmStatusSnapshotModel::parseStatusOutput(m_repo.git(GitWorkflowHelper::statusArguments)).entries)
            paths << entry.path;
        return paths;
    }
    bool hasNoChangeViews() const override { return statusPaths().isEmpty(); }
    void setBusy(const std::optional<QString>& label) override { busyLabels << label.value_or(QStringLiteral("-")); }
    void beginGitWrite() override
    {
        ++gitWriteDepth;
        ++gitWrites;
    }
    void endGitWrite() override { --gitWriteDepth; }
    QCoro::Task<void> refresh(bool, bool) override
    {
        ++refreshes;
        co_return;
    }
    void clearLocalEdits() override { ++localEditsCleared; }
    QCoro::Task<GitReconcileResult> applyIncoming(Operation operation) override
    {
        return GitAiReconcileHelper::applyIncoming(gitRunner, std::move(operation), *root);
    }

private:
    const TempGitRepository& m_repo;
};

class FakeProjectGitVersionsEditor final : public ProjectGitVersionsEditor {
public:
    int flushes = 0;
    int rereads = 0;
    QStringList cleared;
    QStringList suppressed;
    QList<QStringList> reloaded;
    QStringList dirty;
    int discardedEdits = 0;

    QCoro::Task<void> flushPendingDiskSaves() override
    {
        ++flushes;
        co_return;
    }
    QCoro::Task<void> refreshFromDisk(bool) override
    {
        ++rereads;
        co_return;
    }
    void clearPendingDiskSave(const QString& path) override { cleared << path; }
    void suppressDiskWatchForPath(const QString& path) override { suppressed << path; }
    void reloadPathsFromDisk(const QStringList& paths) override { reloaded << paths; }
    QStringList dirtyPaths() const override { return dirty; }
    void discardUnsavedEditsAndRefreshFromDisk() override { ++discardedEdits; }
    bool hasVisibleUnsavedEdits() const override { return !dirty.isEmpty(); }
};
