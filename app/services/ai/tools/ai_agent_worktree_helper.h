#pragma once
// Per-chat git worktrees: a chat whose editing turn starts while another
// chat's editing turn runs gets a checkout of the project's repository of its
// own, under HOME/.orvane/worktrees/<project id>/<chat id>, on the branch
// "orvane/agent/" + the chat id (the record keeps the branch git actually
// checked out there). The helper makes the repository when the project has
// none (a first commit without ignored or credential files), runs the
// project's setup commands in a new worktree once the user trusts them, keeps
// at most 8 worktrees per project (never discarding one with changes without
// asking: a worktree whose files or branch changed counts as waiting for an
// apply, whatever its flag says), commits the agent's edits in the worktree
// after each turn, and applies a worktree back to the project file by file
// against the branch's merge base, detecting files the user changed meanwhile.
// A git step that fails fails the apply and keeps the worktree.
//
// The applies and discards of one project run one after another, so that two
// applies never interleave their checks and checkouts.
//
// Records live in memory per project and mirror into AiAgentWorktreeStore.
// UI thread only; every git run goes through the GitWorkflowHelper it is given.

#include "infra/async/keyed_serial_queue.h"
#include "services/ai/tools/ai_agent_worktree_store.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class GetStorageHelper;
class GitWorkflowHelper;

struct AiAgentWorktreeRecord {
    QString chatId;
    QString path;
    QString branch;
    QDateTime createdAt;
    bool pendingApply = false;

    AiAgentWorktreeEntry toStoreEntry() const { return {chatId, path, branch, pendingApply, createdAt}; }
};

enum class AiWorktreeApplyConflictResolution { cancel, keepMine, takeAgent };

struct AiWorktreeApplyResult {
    bool success = false;
    std::optional<QString> message;
    QStringList conflictingPaths;
    QStringList appliedPaths;
    bool hasConflicts() const { return !conflictingPaths.isEmpty(); }
};

// One path the branch changed since it left the project's history.
struct AiWorktreeChangedPath {
    QString path;
    bool deleted = false;
};

// What the helper asks the user.
class AiWorktreeQuestions {
public:
    virtual ~AiWorktreeQuestions() = default;
    // Whether these setup commands of the project may run in its worktrees;
    // none when the question could not be put.
    virtual QCoro::Task<std::optional<bool>> confirmSetupCommands(QString projectRoot, QStringList commands) = 0;
    // Every worktree left at the cap waits for an apply: whether the oldest
    // (of `chatId`) may be discarded with its edits.
    virtual QCoro::Task<bool> confirmDiscardPendingWorktree(QString chatId) = 0;
};

class AiAgentWorktreeHelper {
public:
    static inline const QString branchPrefix = QStringLiteral("orvane/agent/");
    static inline const QString initialCommitMessage = QStringLiteral("Orvane: initial commit for agent worktrees");
    static inline const QString turnCommitMessage = QStringLiteral("Orvane: agent changes");
    static inline const QString setupConsentKind = QStringLiteral("worktreeSetupHooks");
    static inline const QString noWorktreeMessage = QStringLiteral("No isolated worktree for this chat.");
    static inline const QString conflictMessage = QStringLiteral("Merge conflict with local edits.");
    static inline const QString commitFailedMessage =
        QStringLiteral("Could not commit the agent's edits in the isolated worktree.");
    static inline const QString readChangesFailedMessage =
        QStringLiteral("Could not read the isolated worktree's changes");
    // A project keeps at most this many worktrees; adding one leaves one fewer first.
    static constexpr int cap = 8;
    static constexpr std::chrono::minutes setupCommandLimit{10};

    // Every git run goes through `git`; the records live in `storage`, the
    // program's local store. Both must outlive the helper.
    AiAgentWorktreeHelper(GitWorkflowHelper& git, GetStorageHelper& storage);
    AiAgentWorktreeHelper(const AiAgentWorktreeHelper&) = delete;
    AiAgentWorktreeHelper& operator=(const AiAgentWorktreeHelper&) = delete;

    void setQuestions(AiWorktreeQuestions* questions) { m_questions = questions; }

    struct EnsureResult {
        bool gitInitialized = false;
        std::optional<AiAgentWorktreeRecord> record;
    };
    struct GitRepoResult {
        bool initialized = false;
        bool success = false;
    };

    QCoro::Task<EnsureResult> ensureForChat(QString chatId, QString projectId, QString projectRoot);
    QCoro::Task<GitRepoResult> ensureGitRepo(QString projectRoot);
    QCoro::Task<void> restoreForProject(QString projectId, QString projectRoot);
    bool pendingApplyForChat(const QString& chatId, const QString& projectId) const;
    QCoro::Task<AiWorktreeApplyResult> applyToMain(QString chatId, AiWorktreeApplyConflictResolution resolution,
                                                   QString projectId, QString projectRoot);
    // The paths the branch changed since its merge base with the project's HEAD;
    // none when git could not tell (`error` then says why, when given).
    QCoro::Task<std::optional<QList<AiWorktreeChangedPath>>> listChangedPaths(QString branch, QString projectRoot,
                                                                               QString* error = nullptr);
    // Commits what the agent left in the chat's worktree (new ignored and
    // credential files stay out); false when a commit was needed and failed.
    QCoro::Task<bool> commitWorktreeChanges(QString chatId, QString projectId);

    std::optional<AiAgentWorktreeRecord> recordForChat(const QString& chatId, const QString& projectId) const;
    QList<AiAgentWorktreeRecord> recordsForProject(const QString& projectId) const;
    // None without HOME or for an id that cannot be a folder name.
    static std::optional<QString> worktreeRoot(const QString& projectId);
    static std::optional<QString> pathForChat(const QString& projectId, const QString& chatId);
    static QString branchNameForChat(const QString& chatId);

    QCoro::Task<void> markPendingApply(QString chatId, QString projectId);
    // Whether the worktree holds anything an apply would take: files changed
    // in its folder or commits on its branch. A git failure counts as changes.
    QCoro::Task<bool> worktreeHasChanges(AiAgentWorktreeRecord record, QString repositoryFolder);
    // The branch changed something since its merge base with HEAD.
    QCoro::Task<bool> branchHasChanges(QString branch, QString repositoryFolder);
    // Removes the chat's worktree, branch, record and folder; the text of a
    // git failure that left the folder or the branch behind, none otherwise.
    QCoro::Task<std::optional<QString>> discard(QString chatId, QString projectId, QString repositoryFolder);
    QCoro::Task<void> discardAllForProject(QString projectId, QString repositoryFolder);

    // The setup commands of the project's setup files and the built-in
    // installs for the worktree, each as its pieces.
    static QList<QStringList> setupCommands(const QString& projectId, const QString& projectRoot,
                                            const QString& worktreeFolder);
    // The ".git/info/exclude" lines written into a repository made here.
    static QStringList excludePatterns();

private:
    QCoro::Task<bool> enforceCap(QString projectId, QString projectRoot, bool mayAsk);
    // Discards the chat's worktree unless it has changes, which marks it
    // pending instead; whether it was discarded. Runs in the project's lane.
    QCoro::Task<bool> discardUnlessChanged(QString chatId, QString projectId, QString repositoryFolder);
    // The bodies of the public calls of the same names, run in the project's lane.
    QCoro::Task<AiWorktreeApplyResult> applyInLane(QString chatId, AiWorktreeApplyConflictResolution resolution,
                                                   QString projectId, QString projectRoot);
    QCoro::Task<std::optional<QString>> discardInLane(QString chatId, QString projectId, QString repositoryFolder);
    QCoro::Task<void> discardAllInLane(QString projectId, QString repositoryFolder);
    // The branch checked out in `folder`; none for a detached HEAD or a failure.
    QCoro::Task<std::optional<QString>> checkedOutBranch(QString folder);
    QCoro::Task<void> runSetupHooks(QString projectId, QString projectRoot, QString worktreeFolder);
    QCoro::Task<bool> isPathDirty(QString path, QString projectRoot);
    QCoro::Task<bool> pathDiffersOnBranch(QString branch, QString path, QString projectRoot);
    QCoro::Task<bool> pathChangedInMainSinceFork(QString branch, QString path, QString projectRoot);
    void putRecord(const QString& projectId, const AiAgentWorktreeRecord& record);
    void dropRecord(const QString& projectId, const QString& chatId);

    GitWorkflowHelper& git() const { return m_git; }

    GitWorkflowHelper& m_git;
    QHash<QString, QList<AiAgentWorktreeRecord>> m_records;
    // One lane per project id for applies and discards.
    KeyedSerialQueue m_lanes;
    GetStorageHelper& m_storage;
    AiWorktreeQuestions* m_questions = nullptr;
};
