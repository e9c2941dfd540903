// Per-chat git worktrees: a chat editing while another chat's turn runs gets a checkout of its own.
#include "services/ai/tools/ai_agent_worktree_helper.h"

#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/file_system/safe_join.h"
#include "infra/process/safe_process_helper.h"
#include "services/ai/context/cursor_project_config_helper.h"
#include "services/ai/context/project_trust_store.h"
#include "services/ai/tools/ai_worktree_telemetry_helper.h"
#include "services/git/git_workflow_helper.h"
#include "services/project/ai_protected_paths_helper.h"
#include "services/project/project_disk_sync_helper.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace {

QString s(const char* text)
{
    return QString::fromLatin1(text);
}

// An unset HOME yields an empty string here, and worktreeRoot turns that into no path at all
// instead of one hanging off the file system root.
QString homeFolder()
{
    return qEnvironmentVariable("HOME").trimmed();
}

// Whether `path` is a folder strictly inside `root` once links are resolved.
bool isCanonicallyInside(const QString& root, const QString& path)
{
    // canonicalFilePath gives an empty string for a path that does not exist, so a missing root or
    // a missing path ends in false below.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    // The added slash makes the match stop at a folder boundary: with root /w/p1, the path
    // /w/p1/c7 matches while /w/p10 does not. The root itself does not match either, so a caller
    // that wants to delete a root must pass its parent.
    return !canonicalRoot.isEmpty() && !canonicalPath.isEmpty() &&
           canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}

// Deletes `path` with everything in it, only when it lies inside `root`.
void removeTreeInside(const QString& root, const QString& path)
{
    if (!QFileInfo::exists(path))
        return;
    // The link test is separate because canonical paths follow links: a link that points at
    // another folder under the root would pass the containment test although it is not itself that
    // folder.
    if (!isCanonicallyInside(root, path) || QFileInfo(path).isSymLink()) {
        qWarning().noquote() << s("AiAgentWorktreeHelper: refused to delete ") + path;
        return;
    }
    QDir(path).removeRecursively();
}

// Newly added paths that never go into the history: the project's ignored
// paths and credential files.
bool keepsOutOfHistory(const QString& path)
{
    // stageChanges asks this for paths with status A only, so a file that is already tracked keeps
    // having its changes committed even when it matches.
    return ProjectDiskSyncHelper::shouldIgnorePath(path) || AiProtectedPathsHelper::isCredentialPath(path);
}

// Stages everything in `folder`, then takes the new paths that must stay out
// of the history back out of the index.
QCoro::Task<GitCommandResult> stageChanges(GitWorkflowHelper& git, QString folder)
{
    auto adding = git.runGitArgs({s("add"), s("-A")}, folder);
    const GitCommandResult added = co_await adding;
    if (!added.ok)
        co_return added;
    // With --no-renames a rename shows up as a delete plus an add, so each entry is exactly one
    // status and one path. Renaming a.txt to b.txt gives the fields D, a.txt, A, b.txt; a rename
    // entry would carry three fields and shift the pairs read below. The -z form also leaves
    // unusual file names unquoted.
    auto listing = git.runGitArgs({s("diff"), s("--cached"), s("--name-status"), s("--no-renames"), s("-z")}, folder);
    const GitCommandResult staged = co_await listing;
    if (!staged.ok)
        co_return staged;
    const QStringList fields = staged.stdoutText.split(QChar(0), Qt::SkipEmptyParts);
    QStringList keptOut;
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2)
        if (fields.at(i) == QLatin1String("A") && keepsOutOfHistory(fields.at(i + 1)))
            keptOut << fields.at(i + 1);
    if (keptOut.isEmpty())
        co_return added;
    // With --cached the paths leave the index and stay on disk. The -- keeps a path that starts
    // with a dash from being read as an option.
    auto unstaging = git.runGitArgs(QStringList{s("rm"), s("--cached"), s("-q"), s("--")} + keptOut, folder);
    co_return co_await unstaging;
}

// Commits what is staged in `folder`; true when nothing was staged.
QCoro::Task<bool> commitStaged(GitWorkflowHelper& git, QString folder, QString message)
{
    // Exit code 0 means the index equals HEAD. Differences and failures of the check itself both
    // give another code, so in both cases the commit is tried and its own result decides.
    auto checking = git.runGitArgs({s("diff"), s("--cached"), s("--quiet")}, folder);
    const GitCommandResult staged = co_await checking;
    if (staged.ok)
        co_return true;
    // This comes before the commit because git refuses to commit without an author identity. Its
    // outcome is not looked at; a missing identity would show up as a failed commit.
    auto identity = git.ensureIdentity(folder);
    co_await identity;
    auto committing = git.runGitArgs({s("commit"), s("-q"), s("-m"), message}, folder);
    const GitCommandResult committed = co_await committing;
    if (!committed.ok)
        qWarning().noquote() << s("AiAgentWorktreeHelper commit: ") + committed.error.value_or(committed.stdoutText);
    co_return committed.ok;
}

// Prefers what git printed to the error field. The result can be empty when both are, so callers
// that show it add wording of their own.
QString gitFailureText(const GitCommandResult& result)
{
    const QString output = result.stdoutText.trimmed();
    if (!output.isEmpty())
        return output;
    return result.error.value_or(QString()).trimmed();
}

// The "setup" command lines of one setup file; a file that cannot be read or
// parsed reports why.
QList<QStringList> readSetupFile(const QString& file, QString* error)
{
    // The error is written only when the file cannot be opened or parsed. Valid JSON without a
    // "setup" array gives an empty list and no error, and error must point to a string because it
    // is written without a null check.
    QList<QStringList> commands;
    QFile handle(file);
    if (!handle.open(QIODevice::ReadOnly)) {
        *error = handle.errorString();
        return commands;
    }
    const QByteArray text = handle.readAll();
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& parseError) {
        *error = ErrorText::of(parseError);
        return commands;
    }
    const auto setup = document.is_object() ? document.find("setup") : document.end();
    if (setup == document.end() || !setup->is_array())
        return commands;
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    for (const nlohmann::json& item : *setup) {
        if (!item.is_string())
            continue;
        // The line is cut at white space and no shell reads it: "npm run build" becomes npm, run,
        // build, and quotes do not hold words together.
        const QStringList pieces =
            QString::fromStdString(item.get<std::string>()).trimmed().split(whiteSpace, Qt::SkipEmptyParts);
        // Blank lines are dropped, so each command kept has at least one piece. runSetupHooks
        // relies on that when it takes the first piece as the program.
        if (!pieces.isEmpty())
            commands << pieces;
    }
    return commands;
}

} // namespace

AiAgentWorktreeHelper::AiAgentWorktreeHelper(GitWorkflowHelper& git, GetStorageHelper& storage)
    : m_git(git), m_storage(storage)
{
}

// Each project has one folder that holds its chats' worktrees: with HOME /home/dev and project p1
// it is /home/dev/.orvane/worktrees/p1. No value means HOME is empty or the id was rejected as a
// folder name.
std::optional<QString> AiAgentWorktreeHelper::worktreeRoot(const QString& projectId)
{
    const QString home = homeFolder();
    const QString id = projectId.trimmed();
    // The id is checked before it becomes part of a path because this folder later serves as the
    // limit for recursive deletion in removeTreeInside.
    if (home.isEmpty() || !SafeJoin::isSafeSegment(id))
        return std::nullopt;
    return QDir::cleanPath(home + QStringLiteral("/.orvane/worktrees/") + id);
}

// ensureForChat creates the worktree at this path and restoreForProject compares stored paths with
// it. Changing the layout, or running with another HOME, therefore makes existing entries count as
// stale at the next restore.
std::optional<QString> AiAgentWorktreeHelper::pathForChat(const QString& projectId, const QString& chatId)
{
    const std::optional<QString> root = worktreeRoot(projectId);
    if (!root || !SafeJoin::isSafeSegment(chatId.trimmed()))
        return std::nullopt;
    return QDir::cleanPath(*root + QLatin1Char('/') + chatId.trimmed());
}

// This is the name asked for, not necessarily the one in use: the record keeps the branch that git
// really checked out. A blank id gives the prefix followed by "unknown".
QString AiAgentWorktreeHelper::branchNameForChat(const QString& chatId)
{
    const QString id = chatId.trimmed();
    return branchPrefix + (id.isEmpty() ? QStringLiteral("unknown") : id);
}

// Returns a copy, so changing the result does not change the stored record; markPendingApply has
// to hand its changed copy back through putRecord.
std::optional<AiAgentWorktreeRecord> AiAgentWorktreeHelper::recordForChat(const QString& chatId,
                                                                          const QString& projectId) const
{
    for (const AiAgentWorktreeRecord& record : m_records.value(projectId))
        if (record.chatId == chatId)
            return record;
    return std::nullopt;
}

QList<AiAgentWorktreeRecord> AiAgentWorktreeHelper::recordsForProject(const QString& projectId) const
{
    return m_records.value(projectId);
}

bool AiAgentWorktreeHelper::pendingApplyForChat(const QString& chatId, const QString& projectId) const
{
    const std::optional<AiAgentWorktreeRecord> record = recordForChat(chatId, projectId);
    return record && record->pendingApply;
}

// Replaces the chat's record in place or appends a new one, which keeps one record per chat.
// enforceCap depends on this, since it takes the length of the list as the number of worktrees.
void AiAgentWorktreeHelper::putRecord(const QString& projectId, const AiAgentWorktreeRecord& record)
{
    QList<AiAgentWorktreeRecord>& records = m_records[projectId];
    for (AiAgentWorktreeRecord& existing : records) {
        if (existing.chatId == record.chatId) {
            existing = record;
            return;
        }
    }
    records.append(record);
}

void AiAgentWorktreeHelper::dropRecord(const QString& projectId, const QString& chatId)
{
    // find is used instead of the index operator so that dropping from an unknown project does not
    // create an empty entry for it.
    const auto it = m_records.find(projectId);
    if (it == m_records.end())
        return;
    it->removeIf([&chatId](const AiAgentWorktreeRecord& record) { return record.chatId == chatId; });
}

// ensureGitRepo writes these lines to the exclude file of a repository it has just created; a
// repository that was already there does not get them.
QStringList AiAgentWorktreeHelper::excludePatterns()
{
    // Order matters, as the last matching pattern wins: .env.* excludes .env.example and the later
    // !.env.example brings it back. A leading slash ties a pattern to the top folder, so /dist/
    // matches only there while build/ matches at any depth.
    return {
        s("# Kept out of the history by Orvane: ignored paths and credentials."),
        s(".env"), s(".env.*"), s("!.env.example"), s("!.env.sample"), s("!.env.template"),
        s("*.jks"), s("*.keystore"), s("*.p12"), s("*.pem"), s("*.mobileprovision"),
        s("key.properties"), s("local.properties"), s("google-services.json"), s("GoogleService-Info.plist"),
        s("firebase_options.dart"), s("*firebase-adminsdk*.json"), s("service*account*.json"),
        s("node_modules/"), s("build/"), s(".dart_tool/"), s(".orvane/"), s(".next/"), s(".turbo/"),
        s(".vercel/"), s(".idea/"), s("*.iml"), s("*.lock"), s("*.tsbuildinfo"), s("coverage/"), s("/dist/"),
        s("/out/"), s("/blobs/"), s(".pub/"), s(".metadata"), s(".flutter-plugins"),
        s(".flutter-plugins-dependencies"), s("Pods/"), s("ephemeral/"), s("xcuserdata/"),
    };
}

// The first field of the result says whether a repository was created by this call, the second
// whether a usable one exists. An existing repository gives false and true, a failed set-up gives
// false twice.
QCoro::Task<AiAgentWorktreeHelper::GitRepoResult> AiAgentWorktreeHelper::ensureGitRepo(QString projectRoot)
{
    // Leaving here for an existing repository also protects its history: the deletion of the git
    // folder further down is reached only after this call has run initRepo.
    auto probing = git().isGitRepo(projectRoot);
    if (co_await probing)
        co_return GitRepoResult{false, true};
    auto initialising = git().initRepo(projectRoot);
    const GitCommandResult initialised = co_await initialising;
    if (!initialised.ok)
        co_return GitRepoResult{false, false};
    // The exclusions are in place before anything is added.
    const QString infoFolder = projectRoot + QStringLiteral("/.git/info");
    QDir().mkpath(infoFolder);
    QFile exclude(infoFolder + QStringLiteral("/exclude"));
    // Appending keeps whatever git init put into the file. When it cannot be opened the set-up
    // goes on without the patterns, and the path filter in stageChanges still applies.
    if (exclude.open(QIODevice::Append | QIODevice::Text))
        exclude.write((excludePatterns().join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    exclude.close();
    auto staging = stageChanges(git(), projectRoot);
    const GitCommandResult staged = co_await staging;
    // commitStaged reports true when nothing is staged, which would pass for a first commit here.
    // This separate check tells the cases apart, so an empty project ends as a failure and not as
    // a repository without commits.
    auto committing = git().runGitArgs({s("diff"), s("--cached"), s("--quiet")}, projectRoot);
    const bool nothingStaged = (co_await committing).ok;
    bool committed = false;
    if (staged.ok && !nothingStaged) {
        auto commit = commitStaged(git(), projectRoot, initialCommitMessage);
        committed = co_await commit;
    }
    if (!committed) {
        // No first commit: no worktree can branch off, and the folder is left
        // as it was found.
        GitWorkflowHelper::deleteProjectGitDir(projectRoot);
        co_return GitRepoResult{false, false};
    }
    AiWorktreeTelemetryHelper::log(s("git_initialized"), std::nullopt, std::nullopt);
    co_return GitRepoResult{true, true};
}

// Makes the worktree in a fixed order: repository, room under the cap, git worktree, then the
// record in memory and in the store. A result without a record means the chat got no worktree. The
// strings are taken by value because the coroutine still reads them after it has been suspended.
QCoro::Task<AiAgentWorktreeHelper::EnsureResult> AiAgentWorktreeHelper::ensureForChat(QString chatId,
                                                                                      QString projectId,
                                                                                      QString projectRoot)
{
    const std::optional<QString> folder = pathForChat(projectId, chatId);
    if (!folder || projectRoot.trimmed().isEmpty())
        co_return EnsureResult{};
    // A record counts only while its folder exists. When the folder has gone, the code carries on,
    // makes the worktree again at the same path and lets putRecord replace the old record.
    if (const std::optional<AiAgentWorktreeRecord> existing = recordForChat(chatId, projectId))
        if (QFileInfo(existing->path).isDir())
            co_return EnsureResult{false, existing};

    auto ensuring = ensureGitRepo(projectRoot);
    const GitRepoResult repository = co_await ensuring;
    if (!repository.success)
        co_return EnsureResult{};
    m_records[projectId];
    // Room is made before the new worktree is added, as the loop in enforceCap ends only when
    // fewer than cap records are left.
    auto capping = enforceCap(projectId, projectRoot, true);
    if (!co_await capping)
        co_return EnsureResult{repository.initialized, std::nullopt};

    const QString branch = branchNameForChat(chatId);
    // Only the parent folder is made here; git worktree add creates the last folder itself.
    QDir().mkpath(QFileInfo(*folder).absolutePath());
    // Tried in order until one works. The first makes a new branch and fails if the name is taken,
    // for instance by a branch left from an earlier worktree; the second then checks that branch
    // out. The third names no branch, so git takes the name from the folder: a path ending in /c7
    // gives branch c7.
    const QList<QStringList> forms{{s("worktree"), s("add"), s("-b"), branch, *folder},
                                   {s("worktree"), s("add"), *folder, branch},
                                   {s("worktree"), s("add"), *folder}};
    bool added = false;
    for (const QStringList& form : forms) {
        auto adding = git().runGitArgs(form, projectRoot);
        if ((co_await adding).ok) {
            added = true;
            break;
        }
    }
    if (!added)
        co_return EnsureResult{repository.initialized, std::nullopt};
    // The later forms let git choose or reuse the branch: the record names the
    // one it checked out, which the apply compares against.
    auto reading = checkedOutBranch(*folder);
    const std::optional<QString> madeBranch = co_await reading;
    // Nothing has been recorded yet at this point, so a later discard would not find this
    // worktree. It has to be removed here, first through git and then by deleting whatever remains
    // of the folder.
    if (!madeBranch) {
        qWarning().noquote() << s("AiAgentWorktreeHelper: the new worktree has no branch checked out");
        auto removing = git().runGitArgs({s("worktree"), s("remove"), s("--force"), *folder}, projectRoot);
        co_await removing;
        if (const std::optional<QString> root = worktreeRoot(projectId))
            removeTreeInside(*root, *folder);
        co_return EnsureResult{repository.initialized, std::nullopt};
    }

    // The new worktree starts as not pending. The same record goes to memory and to the store,
    // from which restoreForProject builds the list again.
    AiAgentWorktreeRecord record{chatId, *folder, *madeBranch, QDateTime::currentDateTime(), false};
    putRecord(projectId, record);
    AiAgentWorktreeStore::upsert(m_storage, record.toStoreEntry(), projectId);
    AiWorktreeTelemetryHelper::log(s("worktree_created"), chatId, std::nullopt);
    // The hooks are started and not awaited: the chat gets its worktree before packages are
    // installed, and a failing hook does not change the result.
    GuardedScope::start(runSetupHooks(projectId, projectRoot, *folder));
    co_return EnsureResult{repository.initialized, record};
}

// Discards worktrees until fewer than cap are left, and returns false when that would need an
// answer it did not get. Each round shortens the list, because discardInLane drops the record even
// when a git step fails, so the loop comes to an end.
QCoro::Task<bool> AiAgentWorktreeHelper::enforceCap(QString projectId, QString projectRoot, bool mayAsk)
{
    while (m_records.value(projectId).size() >= cap) {
        // The loop works on a sorted copy, since m_records changes while the calls below are
        // awaited.
        QList<AiAgentWorktreeRecord> records = m_records.value(projectId);
        std::stable_sort(records.begin(), records.end(),
                         [](const AiAgentWorktreeRecord& a, const AiAgentWorktreeRecord& b) {
                             return a.createdAt < b.createdAt;
                         });
        // The oldest worktree without changes goes. One whose flag says idle
        // may still hold edits (a turn that was stopped or failed never
        // marked it): its files decide, and one with changes waits instead.
        bool discardedIdle = false;
        for (const AiAgentWorktreeRecord& record : records) {
            if (record.pendingApply)
                continue;
            // True means the chat no longer has a record. On false the worktree was found to hold
            // changes and has been marked, so the next round passes over it without running git
            // again.
            auto discarding = discardUnlessChanged(record.chatId, projectId, projectRoot);
            if (co_await discarding) {
                discardedIdle = true;
                break;
            }
        }
        if (discardedIdle)
            continue;
        // Only worktrees whose edits wait are left: one goes only when the
        // user agrees to lose its edits.
        const QString oldest = records.first().chatId;
        // restoreForProject passes false for mayAsk, so after a restore a project can remain at or
        // above the cap until a new worktree is wanted.
        if (!mayAsk || !m_questions)
            co_return false;
        auto asking = m_questions->confirmDiscardPendingWorktree(oldest);
        if (!co_await asking)
            co_return false;
        auto discarding = discard(oldest, projectId, projectRoot);
        co_await discarding;
    }
    co_return true;
}

QCoro::Task<bool> AiAgentWorktreeHelper::discardUnlessChanged(QString chatId, QString projectId,
                                                              QString repositoryFolder)
{
    // The check and the discard are one job in the project's lane, which is why the body calls
    // discardInLane and does not enter the lane again through discard. The lambda is a coroutine
    // that reads its captures after suspending, so the closure has to live until it finishes.
    return m_lanes.run<bool>(projectId, [this, chatId, projectId, repositoryFolder]() -> QCoro::Task<bool> {
        const std::optional<AiAgentWorktreeRecord> record = recordForChat(chatId, projectId);
        if (!record)
            co_return true;
        auto checking = worktreeHasChanges(*record, repositoryFolder);
        if (co_await checking) {
            auto marking = markPendingApply(chatId, projectId);
            co_await marking;
            co_return false;
        }
        auto discarding = discardInLane(chatId, projectId, repositoryFolder);
        co_await discarding;
        co_return true;
    });
}

// symbolic-ref fails when HEAD is detached, and -q keeps it silent then. That case and any other
// failure come back as no branch.
QCoro::Task<std::optional<QString>> AiAgentWorktreeHelper::checkedOutBranch(QString folder)
{
    auto reading = git().runGitArgs({s("symbolic-ref"), s("-q"), s("--short"), s("HEAD")}, folder);
    const GitCommandResult result = co_await reading;
    const QString branch = result.stdoutText.trimmed();
    if (!result.ok || branch.isEmpty())
        co_return std::nullopt;
    co_return branch;
}

// Leans towards reporting changes: a failed status or a failed diff counts as changed, so
// enforceCap does not discard a worktree it could not examine. A folder that no longer exists
// counts as unchanged.
QCoro::Task<bool> AiAgentWorktreeHelper::worktreeHasChanges(AiAgentWorktreeRecord record, QString repositoryFolder)
{
    if (!QFileInfo(record.path).isDir())
        co_return false;
    // Covers edits that are not committed, untracked files included. Work that earlier turns have
    // committed does not show here and is found by the branch diff below.
    auto status = git().runGitArgs({s("status"), s("--porcelain")}, record.path);
    const GitCommandResult files = co_await status;
    if (!files.ok || !files.stdoutText.trimmed().isEmpty())
        co_return true;
    // The three dots compare the branch with the point where it left HEAD, so newer commits in the
    // main folder do not count. It has to run in the repository folder: inside the worktree HEAD
    // is the branch itself and the diff would be empty.
    auto diffing = git().runGitArgs({s("diff"), s("--quiet"), s("HEAD...") + record.branch}, repositoryFolder);
    co_return (co_await diffing).exitCode != 0;
}

// Lines from both setup files are joined, .orvane first and .cursor second, followed by the
// package installs. The setup files are read from the project folder, so one that is not committed
// counts too, while the package files are looked up in the worktree.
QList<QStringList> AiAgentWorktreeHelper::setupCommands(const QString& projectId, const QString& projectRoot,
                                                        const QString& worktreeFolder)
{
    QList<QStringList> commands;
    for (const char* name : {".orvane/worktrees.json", ".cursor/worktrees.json"}) {
        const QString file = projectRoot + QLatin1Char('/') + QLatin1String(name);
        if (!QFileInfo::exists(file))
            continue;
        QString error;
        commands << readSetupFile(file, &error);
        // An unreadable file is logged and skipped; the commands of the other file and the
        // installs still go on the list.
        if (!error.isEmpty()) {
            AiWorktreeTelemetryHelper::log(s("worktree_setup_config_error"), std::nullopt, projectId);
            qWarning().noquote() << s("AiAgentWorktreeHelper setup config: ") + error;
        }
    }
    if (QFileInfo::exists(worktreeFolder + QStringLiteral("/pubspec.yaml")))
        commands << QStringList{s("flutter"), s("pub"), s("get")};
    // With --ignore-scripts npm installs the packages without running their install scripts, which
    // the list shown to the user would not reveal.
    if (QFileInfo::exists(worktreeFolder + QStringLiteral("/package.json")))
        commands << QStringList{s("npm"), s("install"), s("--ignore-scripts")};
    return commands;
}

QCoro::Task<void> AiAgentWorktreeHelper::runSetupHooks(QString projectId, QString projectRoot, QString worktreeFolder)
{
    const QList<QStringList> commands = setupCommands(projectId, projectRoot, worktreeFolder);
    if (commands.isEmpty())
        co_return;
    QStringList lines;
    // The pieces were split at white space and hold no spaces of their own, so each joined line
    // stands for exactly one argument list. What the user reads is what is run.
    for (const QStringList& command : commands)
        lines << command.join(QLatin1Char(' '));
    // The project's commands run only once the user trusts this exact list.
    const QString digest = ProjectTrustStore::digestOf(lines.join(QLatin1Char('\n')).toUtf8());
    const QString trustKey = CursorProjectConfigHelper::trustKey(projectRoot);
    // Three states: no value means there is no answer yet, false is a remembered refusal, true
    // lets the commands run. Only the first leads to a question.
    std::optional<bool> trusted = ProjectTrustStore::answer(m_storage, trustKey, setupConsentKind, digest);
    if (!trusted && m_questions) {
        auto asking = m_questions->confirmSetupCommands(projectRoot, lines);
        trusted = co_await asking;
        // Both yes and no are stored. A question that ends without an answer stores nothing, so it
        // can come up again with the next worktree.
        if (trusted)
            ProjectTrustStore::record(m_storage, trustKey, setupConsentKind, digest, *trusted);
    }
    // No answer counts as a refusal, also when there is no questions object to ask through.
    if (!trusted.value_or(false)) {
        qInfo().noquote() << s("AiAgentWorktreeHelper setup hooks not run: not trusted for this project");
        co_return;
    }
    for (const QStringList& command : commands) {
        QString failure;
        // The try block sits inside the loop, so a command that fails, times out or cannot start
        // is logged and the next one still runs.
        try {
            ProcessOptions options;
            options.workingDirectory = worktreeFolder;
            // The time limit applies to each command and not to the whole list. The first piece is
            // started as the program with the rest as its arguments.
            auto running = SafeProcessHelper::runWithTimeout(command.first(), command.mid(1), setupCommandLimit, options);
            const ProcessResult result = co_await running;
            if (result.exitCode != 0)
                failure = command.join(QLatin1Char(' ')) + s(" exited with code ") + QString::number(result.exitCode);
        } catch (const ProcessTimeoutException& error) {
            failure = error.message();
        } catch (const ProcessException& error) {
            failure = error.message();
        } catch (const std::exception& error) {
            failure = ErrorText::of(error);
        }
        if (!failure.isEmpty()) {
            AiWorktreeTelemetryHelper::log(s("worktree_setup_hook_failed"), std::nullopt, projectId);
            qWarning().noquote() << s("AiAgentWorktreeHelper setup hook: ") + failure;
        }
    }
}

// Rebuilds the project's records from the store, dropping entries without a matching folder,
// correcting branch names and finding edits left unmarked. The cap comes last because it needs the
// finished list and flags.
QCoro::Task<void> AiAgentWorktreeHelper::restoreForProject(QString projectId, QString projectRoot)
{
    const QString id = projectId.trimmed();
    if (id.isEmpty())
        co_return;
    const QMap<QString, AiAgentWorktreeEntry> entries = AiAgentWorktreeStore::loadProject(m_storage, id);
    m_records[id].clear();
    auto probing = git().isGitRepo(projectRoot);
    if (co_await probing) {
        // Prune clears git's own notes on worktrees whose folders are gone. Otherwise git would
        // still treat their branches as checked out and refuse to add a worktree at the same path
        // without force.
        auto pruning = git().runGitArgs({s("worktree"), s("prune")}, projectRoot);
        co_await pruning;
    }
    for (const AiAgentWorktreeEntry& entry : entries) {
        // Only a folder where this chat's worktree belongs counts: a stored
        // path elsewhere is never used, and never deleted later.
        const std::optional<QString> expected = pathForChat(id, entry.chatId);
        if (expected && QDir::cleanPath(entry.path) == *expected && QFileInfo(entry.path).isDir()) {
            AiAgentWorktreeRecord record{entry.chatId, entry.path, entry.branch, entry.createdAt, entry.pendingApply};
            // The branch checked out there is the one to apply, whatever an
            // older record wrote down.
            auto reading = checkedOutBranch(entry.path);
            if (const std::optional<QString> branch = co_await reading; branch && *branch != record.branch) {
                record.branch = *branch;
                AiAgentWorktreeStore::upsert(m_storage, record.toStoreEntry(), id);
            }
            putRecord(id, record);
            // A turn that ended without marking its worktree left its edits.
            if (!record.pendingApply) {
                auto checking = worktreeHasChanges(record, projectRoot);
                if (co_await checking) {
                    auto marking = markPendingApply(record.chatId, id);
                    co_await marking;
                }
            }
            continue;
        }
        // Only the stored entry is removed here. Whatever lies at the stored path is left alone,
        // as is the branch.
        AiAgentWorktreeStore::remove(m_storage, entry.chatId, id);
        AiWorktreeTelemetryHelper::log(s("worktree_stale_removed"), entry.chatId, std::nullopt);
    }
    auto capping = enforceCap(id, projectRoot, false);
    co_await capping;
    AiWorktreeTelemetryHelper::log(s("worktree_restore"), std::nullopt, id, int(m_records.value(id).size()));
}

// No value means git failed, an empty list means the branch brings nothing new. applyInLane needs
// the difference: it discards the worktree on an empty list and keeps it on a failure.
QCoro::Task<std::optional<QList<AiWorktreeChangedPath>>>
AiAgentWorktreeHelper::listChangedPaths(QString branch, QString projectRoot, QString* error)
{
    QList<AiWorktreeChangedPath> changes;
    // Only commits on the branch are seen, so commitWorktreeChanges has to run first. The base is
    // the fork point, which keeps the user's later commits from showing up as changes by the
    // agent.
    auto diffing = git().runGitArgs(
        {s("diff"), s("--name-status"), s("--no-renames"), s("-z"), s("HEAD...") + branch}, projectRoot);
    const GitCommandResult result = co_await diffing;
    if (!result.ok) {
        if (error)
            *error = gitFailureText(result);
        co_return std::nullopt;
    }
    const QStringList fields = result.stdoutText.split(QChar(0), Qt::SkipEmptyParts);
    // The fields M, lib/a.dart, D, old.txt become lib/a.dart as not deleted and old.txt as
    // deleted. An odd field at the end is ignored.
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        const QString path = fields.at(i + 1).trimmed();
        if (!path.isEmpty())
            changes.append({path, fields.at(i).startsWith(QLatin1Char('D'))});
    }
    co_return changes;
}

// True means nothing stands in the way of an apply, which includes a chat without a record or
// without a folder. Paths that stageChanges keeps out of the index are not committed and so are
// not part of what is applied.
QCoro::Task<bool> AiAgentWorktreeHelper::commitWorktreeChanges(QString chatId, QString projectId)
{
    const std::optional<AiAgentWorktreeRecord> record = recordForChat(chatId, projectId);
    if (!record || !QFileInfo(record->path).isDir())
        co_return true;
    auto staging = stageChanges(git(), record->path);
    if (!(co_await staging).ok)
        co_return false;
    auto committing = commitStaged(git(), record->path, turnCommitMessage);
    co_return co_await committing;
}

QCoro::Task<bool> AiAgentWorktreeHelper::isPathDirty(QString path, QString projectRoot)
{
    // The status covers staged, unstaged and untracked states of the path, so a new file the user
    // made under the same name counts as dirty too.
    auto status = git().runGitArgs({s("status"), s("--porcelain"), s("--"), path}, projectRoot);
    const GitCommandResult result = co_await status;
    // Unknown counts as dirty: the user's file is never overwritten unasked.
    co_return !result.ok || !result.stdoutText.trimmed().isEmpty();
}

QCoro::Task<bool> AiAgentWorktreeHelper::pathDiffersOnBranch(QString branch, QString path, QString projectRoot)
{
    // Compares the two tips directly, unlike the three-dot diffs elsewhere. If the user's commits
    // already hold the same content as the branch, there is nothing to ask about, although both
    // sides changed the file.
    auto diffing = git().runGitArgs({s("diff"), s("--quiet"), s("HEAD"), branch, s("--"), path}, projectRoot);
    const GitCommandResult result = co_await diffing;
    // Unknown counts as different, so the conflict checks still run.
    co_return result.exitCode != 0;
}

QCoro::Task<bool> AiAgentWorktreeHelper::pathChangedInMainSinceFork(QString branch, QString path, QString projectRoot)
{
    auto basing = git().runGitArgs({s("merge-base"), s("HEAD"), branch}, projectRoot);
    const GitCommandResult base = co_await basing;
    // Without a common commit there is nothing to measure against, so the path counts as changed
    // and goes to the conflicts.
    if (!base.ok || base.stdoutText.trimmed().isEmpty())
        co_return true;
    // Example: the worktree left at commit A and the main branch is now at B. If the path differs
    // between A and B, the user has committed to it since, and the branch's file would undo that.
    auto diffing = git().runGitArgs({s("diff"), s("--quiet"), base.stdoutText.trimmed(), s("HEAD"), s("--"), path},
                                    projectRoot);
    co_return (co_await diffing).exitCode != 0;
}

QCoro::Task<AiWorktreeApplyResult> AiAgentWorktreeHelper::applyToMain(QString chatId,
                                                                      AiWorktreeApplyConflictResolution resolution,
                                                                      QString projectId, QString projectRoot)
{
    // This lambda is not a coroutine; it only passes its captures on to applyInLane, which copies
    // them into its own parameters before its first suspension.
    return m_lanes.run<AiWorktreeApplyResult>(projectId, [this, chatId, resolution, projectId, projectRoot] {
        return applyInLane(chatId, resolution, projectId, projectRoot);
    });
}

// Commits leftovers, lists the changes, sorts them into clean and conflicting, writes the chosen
// ones to the main folder and finally discards the worktree. Each early exit that reports failure
// keeps the worktree and its branch.
QCoro::Task<AiWorktreeApplyResult> AiAgentWorktreeHelper::applyInLane(QString chatId,
                                                                      AiWorktreeApplyConflictResolution resolution,
                                                                      QString projectId, QString projectRoot)
{
    const std::optional<AiAgentWorktreeRecord> record = recordForChat(chatId, projectId);
    if (!record)
        co_return AiWorktreeApplyResult{false, noWorktreeMessage, {}, {}};
    // Edits the agent left since its last turn belong to the apply too; when
    // they cannot be committed the worktree stays with them.
    auto committing = commitWorktreeChanges(chatId, projectId);
    if (!co_await committing)
        co_return AiWorktreeApplyResult{false, commitFailedMessage, {}, {}};

    QString listError;
    auto listing = listChangedPaths(record->branch, projectRoot, &listError);
    const std::optional<QList<AiWorktreeChangedPath>> listed = co_await listing;
    if (!listed) {
        AiWorktreeTelemetryHelper::log(s("worktree_apply_failed"), chatId, std::nullopt);
        co_return AiWorktreeApplyResult{
            false, readChangesFailedMessage + (listError.isEmpty() ? s(".") : s(": ") + listError), {}, {}};
    }
    const QList<AiWorktreeChangedPath>& changes = *listed;
    if (changes.isEmpty()) {
        auto discarding = discardInLane(chatId, projectId, projectRoot);
        co_await discarding;
        AiWorktreeTelemetryHelper::log(s("worktree_apply_success"), chatId, std::nullopt);
        co_return AiWorktreeApplyResult{true, std::nullopt, {}, {}};
    }

    QList<AiWorktreeChangedPath> clean;
    QList<AiWorktreeChangedPath> conflicting;
    for (const AiWorktreeChangedPath& change : changes) {
        auto differing = pathDiffersOnBranch(record->branch, change.path, projectRoot);
        bool conflict = false;
        if (co_await differing) {
            // Local edits, or the user's own commits to the path since the
            // worktree branched off: taking the branch's file would lose them.
            auto dirty = isPathDirty(change.path, projectRoot);
            conflict = co_await dirty;
            if (!conflict) {
                auto committed = pathChangedInMainSinceFork(record->branch, change.path, projectRoot);
                conflict = co_await committed;
            }
        }
        (conflict ? conflicting : clean).append(change);
    }
    QStringList conflictPaths;
    for (const AiWorktreeChangedPath& change : conflicting)
        conflictPaths << change.path;

    // This exit comes before anything is written, so a cancelled apply leaves the clean paths
    // unapplied as well.
    if (!conflicting.isEmpty() && resolution == AiWorktreeApplyConflictResolution::cancel) {
        AiWorktreeTelemetryHelper::log(s("worktree_apply_conflict"), chatId, std::nullopt, int(conflicting.size()));
        co_return AiWorktreeApplyResult{false, conflictMessage, conflictPaths, {}};
    }
    // With a resolution other than takeAgent the conflicting paths stay as they are in the main
    // folder. They are still reported in the result, and the agent's version of them goes with the
    // branch in the discard below.
    QList<AiWorktreeChangedPath> toApply = clean;
    if (resolution == AiWorktreeApplyConflictResolution::takeAgent)
        toApply += conflicting;

    QStringList applied;
    for (const AiWorktreeChangedPath& change : toApply) {
        // Both forms change the index and the files but make no commit, so the user finds the
        // result as staged changes. --ignore-unmatch lets a deletion succeed when the path is no
        // longer tracked in the main folder.
        const QStringList args = change.deleted
            ? QStringList{s("rm"), s("-f"), s("-q"), s("--ignore-unmatch"), s("--"), change.path}
            : QStringList{s("checkout"), record->branch, s("--"), change.path};
        auto running = git().runGitArgs(args, projectRoot);
        const GitCommandResult result = co_await running;
        // Stops at the first failure and does not roll back: paths already written stay and are
        // listed in applied. They are now staged, so a second apply finds them dirty and sorts
        // them under conflicting.
        if (!result.ok) {
            const QString text = gitFailureText(result);
            co_return AiWorktreeApplyResult{false, text.isEmpty() ? s("Could not apply ") + change.path : text,
                                            conflictPaths, applied};
        }
        applied << change.path;
    }
    // This must wait until every path is written, since the checkouts above read their files from
    // the branch that the discard deletes.
    auto discarding = discardInLane(chatId, projectId, projectRoot);
    co_await discarding;
    AiWorktreeTelemetryHelper::log(s("worktree_apply_success"), chatId, std::nullopt);
    co_return AiWorktreeApplyResult{true, std::nullopt, conflictPaths, applied};
}

// The flag is set in memory and in the store, so that it survives a restart. Without a record for
// the chat nothing is written to either.
QCoro::Task<void> AiAgentWorktreeHelper::markPendingApply(QString chatId, QString projectId)
{
    std::optional<AiAgentWorktreeRecord> record = recordForChat(chatId, projectId);
    if (!record)
        co_return;
    record->pendingApply = true;
    putRecord(projectId, *record);
    AiAgentWorktreeStore::setPendingApply(m_storage, chatId, projectId);
}

QCoro::Task<bool> AiAgentWorktreeHelper::branchHasChanges(QString branch, QString repositoryFolder)
{
    auto diffing = git().runGitArgs({s("diff"), s("--quiet"), s("HEAD...") + branch}, repositoryFolder);
    // Only exit code 1, meaning real differences, counts here. A git failure reads as no changes,
    // the opposite of worktreeHasChanges, and uncommitted edits are not looked at.
    co_return (co_await diffing).exitCode == 1;
}

QCoro::Task<std::optional<QString>> AiAgentWorktreeHelper::discard(QString chatId, QString projectId,
                                                                   QString repositoryFolder)
{
    // This form enters the project's lane. Code that already runs in the lane calls discardInLane
    // directly.
    return m_lanes.run<std::optional<QString>>(projectId, [this, chatId, projectId, repositoryFolder] {
        return discardInLane(chatId, projectId, repositoryFolder);
    });
}

// Removes the worktree, its branch, the record and the stored entry. Failures of git do not stop
// the later steps; the return value is empty on success and otherwise holds a message for the
// user.
QCoro::Task<std::optional<QString>> AiAgentWorktreeHelper::discardInLane(QString chatId, QString projectId,
                                                                         QString repositoryFolder)
{
    const std::optional<AiAgentWorktreeRecord> record = recordForChat(chatId, projectId);
    if (!record)
        co_return std::nullopt;
    // The worktree goes before the branch because git refuses to delete a branch that a worktree
    // has checked out. --force is needed for a worktree that still holds edits.
    auto removing = git().runGitArgs({s("worktree"), s("remove"), s("--force"), record->path}, repositoryFolder);
    const GitCommandResult removed = co_await removing;
    auto deleting = git().runGitArgs({s("branch"), s("-D"), record->branch}, repositoryFolder);
    const GitCommandResult deleted = co_await deleting;
    dropRecord(projectId, chatId);
    AiAgentWorktreeStore::remove(m_storage, chatId, projectId);
    // Clears what git left on disk. It has to come before the check for failures, which looks at
    // whether the folder still exists.
    if (const std::optional<QString> root = worktreeRoot(projectId))
        removeTreeInside(*root, record->path);
    AiWorktreeTelemetryHelper::log(s("worktree_discarded"), chatId, std::nullopt);

    // A failed git step counts only when it left something behind.
    QStringList failures;
    if (!removed.ok && QFileInfo::exists(record->path))
        failures << gitFailureText(removed);
    // Deleting a branch that is already gone fails too, so the failure counts only if the branch
    // can still be found. If git could not remove the worktree but the folder was deleted above, a
    // surviving branch is the only thing reported.
    if (!deleted.ok) {
        auto verifying = git().verifyRef(s("refs/heads/") + record->branch, repositoryFolder);
        if ((co_await verifying).ok)
            failures << gitFailureText(deleted);
    }
    if (failures.isEmpty())
        co_return std::nullopt;
    co_return s("Could not discard the isolated worktree: ") + failures.join(QStringLiteral("; "));
}

QCoro::Task<void> AiAgentWorktreeHelper::discardAllForProject(QString projectId, QString repositoryFolder)
{
    return m_lanes.run<void>(projectId, [this, projectId, repositoryFolder] {
        return discardAllInLane(projectId, repositoryFolder);
    });
}

QCoro::Task<void> AiAgentWorktreeHelper::discardAllInLane(QString projectId, QString repositoryFolder)
{
    // A copy of the list is needed, because each discardInLane call takes its record out of
    // m_records.
    const QList<AiAgentWorktreeRecord> records = recordsForProject(projectId);
    for (const AiAgentWorktreeRecord& record : records) {
        auto discarding = discardInLane(record.chatId, projectId, repositoryFolder);
        co_await discarding;
    }
    // Also clears stored entries that have no record in memory, which the loop above does not
    // reach.
    AiAgentWorktreeStore::clearProject(m_storage, projectId);
    m_records.remove(projectId);
    const QString home = homeFolder();
    // The limit here is the folder above the project's, because removeTreeInside refuses to delete
    // the root it is given.
    if (const std::optional<QString> root = worktreeRoot(projectId); root && !home.isEmpty())
        removeTreeInside(home + QStringLiteral("/.orvane/worktrees"), *root);
    AiWorktreeTelemetryHelper::log(s("worktree_discard_all"), std::nullopt, projectId);
}
