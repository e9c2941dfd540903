#pragma once
// Source control of the project open in the editor: binds a project (its
// document id and folder) to a local git repository, keeps the last status,
// log, branch list and cloud refs, tells the screens whether the project has
// edits not yet saved as a version, and runs the versioning actions: save and
// share to the cloud remote, fetch the latest version, share a new project's
// first version, save and share after an assistant turn, undo the latest save,
// and (through ProjectGitVersions) branches, discards and differences.
//
// Every action answers a text for the user, none on success, and never throws.
// The controller's own writes to the work tree run inside a git-write guard
// with a 1500 ms cool-down, so the editor's notes about them are not taken for
// user edits. A project folder that lies inside another repository gets a
// repository of its own.

#include "controller/project_git_controller/project_git_versions.h"
#include "controller/project_git_controller/project_git_versions_neighbours.h"
#include "model/git/git_ref_model.h"
#include "model/sync/cloud_push_models.h"
#include "services/git/git_ai_reconcile_helper.h"
#include "infra/async/shared_future.h"
#include "services/git/scm_status_models.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class AppTimer;
class ProjectGitNeighbours;

class ControllerProjectGit : public QObject, public ProjectGitVersionsHost {
    Q_OBJECT
public:
    static inline const QString noFolderMessage = QStringLiteral("No project folder linked");
    static inline const QString gitRequiredMessage = QStringLiteral("Git is required on this computer");
    static inline const QString firstVersionMessage = QStringLiteral("First version");
    static inline const QString initialUndoMessage = QStringLiteral("The initial save cannot be undone");
    static inline const QString latestUndoMessage = QStringLiteral("Only the latest save can be undone");
    static inline const QString loadNewerMessage = QStringLiteral("Load the newer version first");
    static inline const QString fetchFailedMessage = QStringLiteral("Could not fetch the latest version");
    static inline const QString markersLeftMessage = GitAiReconcileHelper::markersLeftMessage;
    static inline const QString conflictPendingMessage =
        QStringLiteral("Choose what to keep in the files both versions changed, then save.");
    static inline const QString savingLabel = QStringLiteral("Saving…");
    static inline const QString firstVersionLabel = QStringLiteral("Saving the first version…");
    static inline const QString fetchingLabel = QStringLiteral("Fetching…");
    static inline const QString undoingLabel = QStringLiteral("Undoing…");
    // Kept out of every version, before anything is added: the system's own
    // folders and files that usually hold credentials.
    static const QStringList excludedPatterns;

    static constexpr std::chrono::milliseconds refreshDebounce{450};
    static constexpr std::chrono::milliseconds writeCooldown{1500};
    static constexpr std::chrono::milliseconds dirtyCatchUp{2000};
    static constexpr int logLength = 40;

    ControllerProjectGit(std::shared_ptr<ProjectGitNeighbours> neighbours,
                         std::shared_ptr<ProjectGitVersionsEditor> editor);
    ~ControllerProjectGit() override;

    // --- state -------------------------------------------------------------------
    std::optional<QString> projectRoot() const override { return m_projectRoot; }
    std::optional<QString> projectId() const override { return m_projectId; }
    const std::optional<QString>& folder() const { return m_projectRoot; }
    const ScmStatusSnapshotModel& status() const { return m_status; }
    const QList<GitLogEntry>& log() const { return m_log; }
    QStringList localBranches() const override { return m_localBranches; }
    const QList<GitRefModel>& remoteRefs() const { return m_remoteRefs; }
    int incoming() const { return m_incoming; }
    int outgoing() const { return m_outgoing; }
    bool isBusy() const { return m_isBusy; }
    const std::optional<QString>& busyMessage() const { return m_busyMessage; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    bool lastFetchAppliedIncoming() const { return m_lastFetchAppliedIncoming; }
    // The files both versions changed that wait for the user's choice, as the
    // last refresh found them; none when nothing is left to settle.
    const std::optional<GitConflictState>& conflict() const { return m_conflict; }
    bool isRefreshing() const { return m_isRefreshing; }

    QList<CloudPushFileChangeView> changeViews() const;
    int visibleChangedCount() const { return int(changeViews().size()); }
    bool hasLocalEdits() const;
    bool showsSavedChrome() const;
    bool isApplyingGitWrite() const;
    QStringList branchNames() const;
    QList<CloudPushHistorySummary> historySummaries(const std::optional<QString>& userId = std::nullopt) const;
    QString autoVersionNote() const;
    ProjectGitVersions& versions() { return m_versions; }

    // --- attaching and refreshing -------------------------------------------------
    // An attach of the project and folder of one that runs waits for that one
    // (the open and the editor's bootstrap ask one after the other).
    QCoro::Task<void> attachProject(QString projectId, std::optional<QString> folder);
    QCoro::Task<std::optional<QString>> ensureRepo();
    QCoro::Task<void> refresh(bool allowCleanChrome = false, bool includeRemotes = false) override;
    void scheduleRefresh();

    // --- notes from the editor session and the assistant --------------------------
    void noteLocalEdits();
    void expectGitDirtyCatchUp();
    void noteRestoredClean(const QString& path = {});

    // --- actions ----------------------------------------------------------------------
    QCoro::Task<std::optional<QString>> saveAndShare();
    QCoro::Task<std::optional<QString>> shareAfterAiTurn();
    QCoro::Task<std::optional<QString>> shareFirstVersion(QString projectId, QString folder);
    QCoro::Task<std::optional<QString>> fetchLatest();
    QCoro::Task<std::optional<QString>> getLatest() { return fetchLatest(); }
    // Starts the background fetch without waiting for it.
    void fetchRemotesInBackground();
    QCoro::Task<std::optional<QString>> fetchRemotes();
    QCoro::Task<std::optional<QString>> undoLatestSave(QString commitId);

    // Both versions of a file left to settle.
    QCoro::Task<GitConflictSides> conflictSides(QString path);
    // Settles the conflict with one choice per file, completes the merge,
    // brings the unsaved edits back and shares the result. While a conflict
    // waits, fetching and undoing answer conflictPendingMessage, and a save
    // settles it with the files' texts as they are (markersLeftMessage while
    // one still holds both versions).
    QCoro::Task<std::optional<QString>> settleConflict(QList<GitConflictChoice> choices);

    // --- ProjectGitVersionsHost -----------------------------------------------------
    CRUDFirebaseStorage& cloudFiles() override;
    GitWorkflowHelper& git() override;
    QString currentBranch() const override;
    QStringList statusPaths() const override;
    bool hasNoChangeViews() const override { return changeViews().isEmpty(); }
    void setBusy(const std::optional<QString>& label) override;
    void beginGitWrite() override;
    void endGitWrite() override;
    void clearLocalEdits() override;
    QCoro::Task<GitReconcileResult> applyIncoming(Operation operation) override;

    void dispose();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<bool> attachNow(QString projectId, std::optional<QString> folder);
    QCoro::Task<std::optional<QString>> prepareRepo();
    QCoro::Task<void> updateTracking();
    // How many commits the branch's cloud tracking ref has that it has not
    // (incoming) and the reverse (outgoing); none without a tracking ref.
    static QCoro::Task<std::pair<int, int>> trackingCounts(GitWorkflowHelper& git, QString root, QString branch);
    // Shares HEAD unless the cloud's version this repository knows is not held
    // by `holder` (HEAD; for an undo, the undone save): then "Fetch the newer
    // version first".
    QCoro::Task<std::optional<QString>> pushCurrentBranch(QString holder = QStringLiteral("HEAD"));
    QCoro::Task<std::optional<QString>> applyIncomingVersion(QString branch);
    // The conflicted files that still hold conflict markers, as a message.
    QCoro::Task<std::optional<QString>> markersProblem(QString root);
    // The settling of settleConflict inside the caller's busy and write scopes.
    QCoro::Task<std::optional<QString>> completeConflict(QList<GitConflictChoice> choices);
    // A save while a conflict waits: each file settled with its text as it is.
    QCoro::Task<std::optional<QString>> saveConflictAsIs(GitConflictState pending);
    void notify() { Q_EMIT changed(); }
    qint64 nowMs() const;

    std::shared_ptr<ProjectGitNeighbours> m_neighbours;
    std::shared_ptr<ProjectGitVersionsEditor> m_editor;
    ProjectGitVersions m_versions;

    std::optional<QString> m_projectRoot;
    std::optional<QString> m_projectId;
    struct RunningAttach {
        QString projectId;
        QString folder;
        SharedFuture<bool> done;
    };
    std::optional<RunningAttach> m_attaching;
    ScmStatusSnapshotModel m_status;
    QList<GitLogEntry> m_log;
    QStringList m_localBranches;
    QList<GitRefModel> m_remoteRefs;
    int m_incoming = 0;
    int m_outgoing = 0;
    bool m_isBusy = false;
    std::optional<QString> m_busyMessage;
    std::optional<QString> m_lastError;
    bool m_lastFetchAppliedIncoming = false;
    std::optional<GitConflictState> m_conflict;
    bool m_localEdits = false;
    std::optional<qint64> m_dirtyCatchUpUntil; // monotonic ms
    int m_gitWriteDepth = 0;
    std::optional<qint64> m_gitWriteCooldownUntil; // monotonic ms
    bool m_isRefreshing = false;
    bool m_refreshQueued = false;
    bool m_queuedAllowCleanChrome = false;
    bool m_queuedIncludeRemotes = false;
    std::unique_ptr<AppTimer> m_refreshTimer;
};
