#pragma once
// The branch ("version"), discard and difference operations of source control,
// for the project git controller to offer: create, switch to, combine and
// delete branches, discard the unsaved changes of one file or of the whole
// project, and the difference of one file against the last version or within
// a saved version.
//
// Uncommitted work left on a branch is parked in the stash
// "orvane-leave-on:<branch>" and brought back when the user returns; deleting a
// branch drops its parked stashes too. Branch names pass
// GitWorkflowHelper::isValidBranchName before any git run (git runs through
// the host's runner). Every operation
// answers a user-readable text, none on success, and never throws.

#include "controller/project_git_controller/project_git_versions_neighbours.h"
#include "model/sync/cloud_push_models.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class ProjectGitVersions {
public:
    static inline const QString noFolderMessage = QStringLiteral("No project folder linked");
    static inline const QString nameBranchMessage = QStringLiteral("Name this branch");
    static inline const QString chooseBranchMessage = QStringLiteral("Choose a branch");
    static inline const QString branchNotFoundMessage = QStringLiteral("Could not find that branch");
    static inline const QString switchFailedMessage = QStringLiteral("Could not change branch");
    static inline const QString combineFailedMessage = QStringLiteral("Could not combine");
    static inline const QString deleteCurrentMessage =
        QStringLiteral("Switch to another branch before deleting this one");
    static inline const QString deleteMainMessage = QStringLiteral("The main branch cannot be deleted");
    static inline const QString notTextMessage = QStringLiteral("This file cannot be previewed as text");
    // The paths a discard left as they were, and the first reason.
    static inline const QString notDiscardedMessage = QStringLiteral("Could not discard %1: %2");
    static inline const QString creatingLabel = QStringLiteral("Creating branch…");
    static inline const QString switchingLabel = QStringLiteral("Changing branch…");
    static inline const QString combiningLabel = QStringLiteral("Combining…");
    static inline const QString deletingLabel = QStringLiteral("Deleting branch…");
    static constexpr int diffContextLines = 3;

    ProjectGitVersions(ProjectGitVersionsHost& host, std::shared_ptr<ProjectGitVersionsEditor> editor);

    // `carry` true takes the uncommitted changes along; false parks them on
    // the current branch.
    QCoro::Task<std::optional<QString>> createVersion(QString name, bool carry = false);
    QCoro::Task<std::optional<QString>> switchVersion(QString branch, bool carry = false);
    QCoro::Task<std::optional<QString>> combineWith(QString branch);
    QCoro::Task<std::optional<QString>> deleteVersion(QString branch);
    QCoro::Task<std::optional<QString>> discardAll();
    QCoro::Task<std::optional<QString>> discardFile(QString path);
    QCoro::Task<std::optional<QString>> discardPaths(QStringList paths);

    QCoro::Task<CloudPushFileDiffResult> diffForPath(QString path, std::optional<QString> currentText = std::nullopt);
    QCoro::Task<CloudPushFileDiffResult> diffForCommitPath(QString path, QString commitId);
    QCoro::Task<QList<CloudPushFileChangeView>> changesForCommit(QString commitId);

private:
    QCoro::Task<std::optional<QString>> park(QString branch, QString root);
    QCoro::Task<void> restore(QString branch, QString root);
    QCoro::Task<void> dropParked(QString branch, QString root);
    // What naming the current branch does: nothing special, succeed at once,
    // or refuse (a branch cannot delete itself).
    enum class OnCurrent { proceed, succeed, refuse };
    struct BranchCheck {
        bool stop = true;              // the operation ends with `answer`
        std::optional<QString> answer; // none: success
        QString root;
        QString branch; // trimmed
    };
    // The checks before a branch operation: a linked folder, a name, the
    // current branch, and a name git accepts.
    QCoro::Task<BranchCheck> checkBranch(QString branch, QString emptyMessage, OnCurrent onCurrent);
    // The branch itself when it is local, else its cloud version's ref
    // (fetched first when the project is shared); none when neither exists.
    QCoro::Task<std::optional<QString>> sourceOf(QString branch, QString root);
    QCoro::Task<void> afterBranchMove();
    static CloudPushFileDiffResult noticeResult(const QString& path, const QString& notice);
    static QCoro::Task<CloudPushFileDiffResult> diffResult(QString path, CloudPushFileChangeKind kind,
                                                           std::optional<QString> newText,
                                                           std::optional<QString> oldText);

    GitWorkflowHelper& git() const { return m_host.git(); }

    ProjectGitVersionsHost& m_host;
    std::shared_ptr<ProjectGitVersionsEditor> m_editor;
};
