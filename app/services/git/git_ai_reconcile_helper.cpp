#include "services/git/git_ai_reconcile_helper.h"

#include "services/git/git_workflow_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace GitAiReconcileHelper {

namespace {

const QString startMarker = QStringLiteral("<<<<<<<");
const QString separatorMarker = QStringLiteral("=======");
const QString endMarker = QStringLiteral(">>>>>>>");
const QString contentConflictPrefix = QStringLiteral("CONFLICT (content): Merge conflict in ");

QString textOf(const GitCommandResult& result)
{
    const QString error = result.error.value_or(QString()).trimmed();
    return error.isEmpty() ? result.stdoutText.trimmed() : error;
}

// The file's text; none when it cannot be read as UTF-8 text.
std::optional<QString> readText(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = in.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool writeText(const QString& file, const QString& text)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    return out.write(bytes) == bytes.size();
}

struct Resolution {
    bool staged = true;    // false: staging the resolved files failed
    QStringList unresolved; // left with markers (or unreadable) for the user
};

QCoro::Task<Resolution> resolvePaths(QStringList paths, QString root, ConflictResolver resolver)
{
    GitWorkflowHelper& git = GitWorkflowHelper::instance();
    Resolution resolution;
    QStringList resolved;
    for (const QString& path : paths) {
        const QString file = root + QLatin1Char('/') + path;
        if (!QFileInfo::exists(file)) {
            // A side deleted the file: the side that still has it survives.
            for (const QString& side : {QStringLiteral("--ours"), QStringLiteral("--theirs")}) {
                auto checking = git.runGitArgs({QStringLiteral("checkout"), side, QStringLiteral("--"), path}, root);
                co_await checking;
                if (QFileInfo::exists(file))
                    break;
            }
        }
        const std::optional<QString> content = QFileInfo::exists(file) ? readText(file) : std::optional<QString>();
        if (!content) {
            resolution.unresolved << path;
            continue;
        }
        if (!hasConflictMarkers(*content)) {
            resolved << path;
            continue;
        }
        std::optional<QString> candidate;
        if (resolver) {
            auto resolving = resolver(GitConflictFile{path, *content});
            candidate = co_await resolving;
        }
        const QString text = pickResolvedContent(candidate, *content);
        if (hasConflictMarkers(text) || !writeText(file, text)) {
            resolution.unresolved << path;
            continue;
        }
        resolved << path;
    }
    if (!resolved.isEmpty()) {
        auto adding = git.addPaths(resolved, root);
        const GitCommandResult added = co_await adding;
        resolution.staged = added.ok;
    }
    co_return resolution;
}

// Undoes an operation: the merge aborted and the edits popped back.
QCoro::Task<void> undo(QString root, bool stashed)
{
    GitWorkflowHelper& git = GitWorkflowHelper::instance();
    auto merging = git.isMergeInProgress(root);
    if (co_await merging) {
        auto aborting = git.mergeAbort(root);
        co_await aborting;
    }
    if (stashed) {
        auto popping = git.stashPop(root);
        co_await popping;
    }
}

GitReconcileResult conflictResult(const QStringList& paths)
{
    return GitReconcileResult{GitReconcileKind::conflict, conflictMessage.arg(paths.join(QStringLiteral(", "))),
                              paths};
}

} // namespace

QString pickResolvedContent(const std::optional<QString>& candidate, const QString& current)
{
    if (!candidate || candidate->trimmed().isEmpty() || candidate->contains(startMarker) ||
        candidate->contains(endMarker))
        return current;
    return *candidate;
}

QString keepOursFromConflictMarkers(const QString& text)
{
    if (!text.contains(startMarker))
        return text;
    QStringList kept;
    bool skipping = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(startMarker) || line.startsWith(endMarker)) {
            skipping = false;
            continue;
        }
        if (line.startsWith(separatorMarker)) {
            skipping = true;
            continue;
        }
        if (!skipping)
            kept << line;
    }
    return kept.join(QLatin1Char('\n'));
}

bool hasConflictMarkers(const QString& text)
{
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
        if (line.startsWith(startMarker) || line.startsWith(endMarker))
            return true;
    return false;
}

QStringList conflictPathsInOutput(const QString& output)
{
    QStringList paths;
    for (const QString& raw : output.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(contentConflictPrefix)) {
            const QString path = line.mid(contentConflictPrefix.size()).trimmed();
            if (!path.isEmpty() && !paths.contains(path))
                paths << path;
        }
    }
    return paths;
}

QCoro::Task<GitReconcileResult> applyIncoming(Operation operation, QString root, ConflictResolver resolver)
{
    GitWorkflowHelper& git = GitWorkflowHelper::instance();
    auto checking = git.isWorktreeDirty(root);
    const bool dirty = co_await checking;
    bool stashed = false;
    if (dirty) {
        auto stashing = git.stashPush(root);
        const GitCommandResult stash = co_await stashing;
        const QString text = (stash.stdoutText + stash.error.value_or(QString())).toLower();
        if (!stash.ok && !text.contains(QStringLiteral("no local changes")))
            co_return GitReconcileResult{GitReconcileKind::failed, textOf(stash), {}};
        stashed = stash.ok;
    }
    auto running = operation();
    const GitCommandResult result = co_await running;
    auto listing = git.conflictedPaths(root);
    QStringList conflicts = co_await listing;
    if (conflicts.isEmpty())
        conflicts = conflictPathsInOutput(result.stdoutText + QLatin1Char('\n') + result.error.value_or(QString()));

    if (!result.ok && conflicts.isEmpty()) {
        auto undoing = undo(root, stashed);
        co_await undoing;
        co_return GitReconcileResult{GitReconcileKind::failed, textOf(result), {}};
    }
    bool combined = false;
    if (!conflicts.isEmpty()) {
        auto resolving = resolvePaths(conflicts, root, resolver);
        const Resolution resolution = co_await resolving;
        if (!resolution.staged) {
            auto undoing = undo(root, stashed);
            co_await undoing;
            co_return GitReconcileResult{GitReconcileKind::failed, combineFailedMessage, {}};
        }
        // Nothing is chosen for the user: the merge is undone and the edits
        // come back, and the answer names the files both sides changed.
        if (!resolution.unresolved.isEmpty()) {
            auto undoing = undo(root, stashed);
            co_await undoing;
            co_return conflictResult(resolution.unresolved);
        }
        auto merging = git.isMergeInProgress(root);
        if (co_await merging) {
            auto committing = git.commitMerge(root);
            const GitCommandResult commit = co_await committing;
            if (!commit.ok) {
                auto undoing = undo(root, stashed);
                co_await undoing;
                co_return GitReconcileResult{GitReconcileKind::failed, textOf(commit), {}};
            }
        }
        combined = true;
    }
    if (stashed) {
        auto popping = git.stashPop(root);
        const GitCommandResult popped = co_await popping;
        auto relisting = git.conflictedPaths(root);
        QStringList popConflicts = co_await relisting;
        if (!popped.ok || !popConflicts.isEmpty()) {
            if (popConflicts.isEmpty())
                popConflicts =
                    conflictPathsInOutput(popped.stdoutText + QLatin1Char('\n') + popped.error.value_or(QString()));
            if (popConflicts.isEmpty())
                co_return GitReconcileResult{GitReconcileKind::failed, textOf(popped), {}};
            auto resolving = resolvePaths(popConflicts, root, resolver);
            const Resolution resolution = co_await resolving;
            if (!resolution.staged)
                co_return GitReconcileResult{GitReconcileKind::failed, combineFailedMessage, {}};
            if (!resolution.unresolved.isEmpty())
                co_return conflictResult(resolution.unresolved);
            co_return GitReconcileResult{GitReconcileKind::combined, std::nullopt, {}};
        }
    }
    co_return GitReconcileResult{combined ? GitReconcileKind::combined : GitReconcileKind::clean, std::nullopt, {}};
}

} // namespace GitAiReconcileHelper
