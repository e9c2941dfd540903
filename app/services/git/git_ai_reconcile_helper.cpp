// Brings another version (a merge or a branch switch) into a work tree that may hold unsaved edits.
#include "services/git/git_ai_reconcile_helper.h"

#include "services/git/git_workflow_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace GitAiReconcileHelper {

namespace {

// Git writes these seven characters at the start of a line around and between the two versions of
// a conflict.
const QString startMarker = QStringLiteral("<<<<<<<");
const QString separatorMarker = QStringLiteral("=======");
const QString endMarker = QStringLiteral(">>>>>>>");
// Matches git's English message for content conflicts only; other kinds, such as a file changed on
// one side and deleted on the other, are worded differently.
const QString contentConflictPrefix = QStringLiteral("CONFLICT (content): Merge conflict in ");

// Falls back to standard output when the error text is blank, because git reports some failures,
// merge conflicts among them, there.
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
    // A decoding error gives none instead of text with replaced characters, so a binary file is
    // never rewritten from a damaged copy.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Creates missing parent folders first, since an edited text may belong to a path whose folder the
// other side removed. A short write counts as a failure.
bool writeText(const QString& file, const QString& text)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    return out.write(bytes) == bytes.size();
}

// Outcome for a set of conflicted paths. `staged` stays true when there was nothing to stage, so
// it has to be read together with `unresolved`.
struct Resolution {
    bool staged = true;    // false: staging the resolved files failed
    QStringList unresolved; // left with markers (or unreadable) for the user
};

// Tries to settle each path on its own and stages those that worked, even when others are left
// over. It neither commits nor undoes anything; that is up to the caller.
QCoro::Task<Resolution> resolvePaths(GitWorkflowHelper& git, QStringList paths, QString root,
                                     ConflictResolver resolver)
{
    Resolution resolution;
    QStringList resolved;
    for (const QString& path : paths) {
        const QString file = root + QLatin1Char('/') + path;
        if (!QFileInfo::exists(file)) {
            // A side deleted the file: the side that still has it survives.
            for (const QString& side : {QStringLiteral("--ours"), QStringLiteral("--theirs")}) {
                // The checkout result is ignored because the file's existence is the real test:
                // asking for a side that deleted the file brings nothing back, and the loop goes
                // on to the other side.
                auto checking = git.runGitArgs({QStringLiteral("checkout"), side, QStringLiteral("--"), path}, root);
                co_await checking;
                if (QFileInfo::exists(file))
                    break;
            }
        }
        // A file that neither side could bring back is treated like an unreadable one and left to
        // the user.
        const std::optional<QString> content = QFileInfo::exists(file) ? readText(file) : std::optional<QString>();
        if (!content) {
            resolution.unresolved << path;
            continue;
        }
        // A file without markers is taken as it stands, which includes the surviving side checked
        // out above.
        if (!hasConflictMarkers(*content)) {
            resolved << path;
            continue;
        }
        // Without a resolver the candidate stays none, the current text with its markers is picked
        // below, and the path ends up unresolved.
        std::optional<QString> candidate;
        if (resolver) {
            auto resolving = resolver(GitConflictFile{path, *content});
            candidate = co_await resolving;
        }
        const QString text = pickResolvedContent(candidate, *content);
        // The marker check comes first, so a file whose candidate was turned down is not written
        // at all and keeps both versions for the user.
        if (hasConflictMarkers(text) || !writeText(file, text)) {
            resolution.unresolved << path;
            continue;
        }
        resolved << path;
    }
    // Staging is what tells git that these paths are no longer in conflict.
    if (!resolved.isEmpty()) {
        auto adding = git.addPaths(resolved, root);
        const GitCommandResult added = co_await adding;
        resolution.staged = added.ok;
    }
    co_return resolution;
}

// Undoes an operation: the merge aborted and the edits popped back.
QCoro::Task<void> undo(GitWorkflowHelper& git, QString root, bool stashed)
{
    // The merge has to go first: git does not apply a stash while the index holds unmerged paths.
    // After a branch switch there is no merge to abort and only the stash is popped.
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

GitReconcileResult failedResult(const QString& message)
{
    return GitReconcileResult{GitReconcileKind::failed, message, {}};
}

// Looks up the stash's current position before dropping it, because other stashes may lie above
// it. Does nothing when no such stash is found.
QCoro::Task<void> dropKeptEdits(GitWorkflowHelper& git, QString root)
{
    auto finding = git.keepEditsStashIndex(root);
    const std::optional<int> index = co_await finding;
    if (!index)
        co_return;
    auto dropping = git.stashDropAt(*index, root);
    co_await dropping;
}

// One version of `path` from the index (stage 1 the common one, 2 ours, 3
// theirs); none when the stage is missing or not UTF-8 text (`text` false).
QCoro::Task<std::optional<QString>> stageText(GitWorkflowHelper& git, QString root, QString path, int stage,
                                              bool* text)
{
    auto showing = git.showPath(path, root, QStringLiteral(":%1").arg(stage));
    const GitCommandResult shown = co_await showing;
    if (!shown.ok)
        co_return std::nullopt;
    // A replacement character is what lossy decoding leaves behind, and a null character points to
    // binary content. `text` is only ever cleared here, so one flag can serve several calls. A
    // missing stage leaves it alone, because a file absent on one side can still be text.
    if (shown.stdoutText.contains(QChar(QChar::ReplacementCharacter)) || shown.stdoutText.contains(QChar(QChar::Null))) {
        *text = false;
        co_return std::nullopt;
    }
    co_return shown.stdoutText;
}

// Writes one choice into the work tree; the failure text, or none.
QCoro::Task<std::optional<QString>> applyChoice(GitWorkflowHelper& git, QString root, GitConflictChoice choice,
                                                GitConflictOrigin origin)
{
    if (choice.kind == GitConflictChoiceKind::edited) {
        if (hasConflictMarkers(choice.text))
            co_return markersLeftMessage.arg(choice.path);
        if (!writeText(root + QLatin1Char('/') + choice.path, choice.text))
            co_return combineFailedMessage;
        co_return std::nullopt;
    }
    // In a merge "ours" is mine; edits brought back are git's "theirs".
    const bool ours = (choice.kind == GitConflictChoiceKind::keepMine) == (origin == GitConflictOrigin::merge);
    // For keepMine in a merge both comparisons are true, giving ours. For keepMine with kept edits
    // they are true and false, giving theirs. Keeping the other side with kept edits compares
    // false with false, giving ours again.
    auto checking = git.checkoutStage(choice.path, root, ours);
    const GitCommandResult checkout = co_await checking;
    if (!checkout.ok)
        co_return textOf(checkout);
    co_return std::nullopt;
}

} // namespace

// Accepts the candidate only when it has text and no start or end marker anywhere, even in the
// middle of a line, which is stricter than `hasConflictMarkers`. Otherwise the current text comes
// back, so the caller has to test the result for markers again.
QString pickResolvedContent(const std::optional<QString>& candidate, const QString& current)
{
    if (!candidate || candidate->trimmed().isEmpty() || candidate->contains(startMarker) ||
        candidate->contains(endMarker))
        return current;
    return *candidate;
}

// Keeps the first version of each conflict block and the text around the blocks. The lines
// "<<<<<<< A", "x", "=======", "y", ">>>>>>> B", "z" become "x", "z".
QString keepOursFromConflictMarkers(const QString& text)
{
    // Text without a start marker returns unchanged, so a row of equals signs used as an underline
    // does not cut anything off.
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

// Only line starts count, so a marker quoted inside a line is no conflict, and neither is a
// separator line on its own.
bool hasConflictMarkers(const QString& text)
{
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
        if (line.startsWith(startMarker) || line.startsWith(endMarker))
            return true;
    return false;
}

// Reads conflicted paths from git's messages, keeping their order and dropping repeats. The line
// "CONFLICT (content): Merge conflict in src/a.cpp" gives "src/a.cpp".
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

// Puts unsaved edits into a stash, runs the operation, settles its conflicts, and then brings the
// edits back, which can conflict a second time. Each early return must either undo this or leave a
// state that `settle` can finish.
QCoro::Task<GitReconcileResult> applyIncoming(GitWorkflowHelper& git, Operation operation, QString root,
                                              ConflictResolver resolver)
{
    auto checking = git.isWorktreeDirty(root);
    const bool dirty = co_await checking;
    bool stashed = false;
    if (dirty) {
        auto stashing = git.stashPush(root);
        const GitCommandResult stash = co_await stashing;
        const QString text = (stash.stdoutText + stash.error.value_or(QString())).toLower();
        // A failed stash ends here, before the operation has run. The exception is git saying that
        // there was nothing to stash: the work goes on with `stashed` false, so nothing is popped
        // later.
        if (!stash.ok && !text.contains(QStringLiteral("no local changes")))
            co_return GitReconcileResult{GitReconcileKind::failed, textOf(stash), {}};
        stashed = stash.ok;
    }
    auto running = operation();
    const GitCommandResult result = co_await running;
    auto listing = git.conflictedPaths(root);
    QStringList conflicts = co_await listing;
    // The index is asked first; the printed messages serve only when it lists no unmerged paths.
    if (conflicts.isEmpty())
        conflicts = conflictPathsInOutput(result.stdoutText + QLatin1Char('\n') + result.error.value_or(QString()));

    // A failure without conflicts leaves the user nothing to settle, so the tree is put back and
    // the edits return.
    if (!result.ok && conflicts.isEmpty()) {
        auto undoing = undo(git, root, stashed);
        co_await undoing;
        co_return GitReconcileResult{GitReconcileKind::failed, textOf(result), {}};
    }
    bool combined = false;
    if (!conflicts.isEmpty()) {
        auto resolving = resolvePaths(git, conflicts, root, resolver);
        const Resolution resolution = co_await resolving;
        // Resolved texts are already on disk at this point but cannot be recorded, so the whole
        // operation is rolled back.
        if (!resolution.staged) {
            auto undoing = undo(git, root, stashed);
            co_await undoing;
            co_return GitReconcileResult{GitReconcileKind::failed, combineFailedMessage, {}};
        }
        // Nothing is chosen for the user: the merge stays in progress with the
        // files marked and the edits in their stash, until `settle`.
        if (!resolution.unresolved.isEmpty())
            co_return conflictResult(resolution.unresolved);
        // An operation such as a branch switch can conflict without a merge in progress, and then
        // there is nothing to commit.
        auto merging = git.isMergeInProgress(root);
        if (co_await merging) {
            auto committing = git.commitMerge(root);
            const GitCommandResult commit = co_await committing;
            if (!commit.ok) {
                auto undoing = undo(git, root, stashed);
                co_await undoing;
                co_return GitReconcileResult{GitReconcileKind::failed, textOf(commit), {}};
            }
        }
        combined = true;
    }
    // The edits come back only after the merge is committed, so they remain unsaved work and do
    // not become part of the merge commit.
    if (stashed) {
        auto popping = git.stashPop(root);
        const GitCommandResult popped = co_await popping;
        auto relisting = git.conflictedPaths(root);
        QStringList popConflicts = co_await relisting;
        // Both signs are checked, since either a failed command or unmerged paths mean that the
        // edits did not come back whole.
        if (!popped.ok || !popConflicts.isEmpty()) {
            if (popConflicts.isEmpty())
                popConflicts =
                    conflictPathsInOutput(popped.stdoutText + QLatin1Char('\n') + popped.error.value_or(QString()));
            if (popConflicts.isEmpty())
                co_return GitReconcileResult{GitReconcileKind::failed, textOf(popped), {}};
            // From here on nothing is undone: the incoming version is already in place, and
            // failures only report back. The stash is dropped only once every path is resolved, so
            // until then it still holds the edits.
            auto resolving = resolvePaths(git, popConflicts, root, resolver);
            const Resolution resolution = co_await resolving;
            if (!resolution.staged)
                co_return GitReconcileResult{GitReconcileKind::failed, combineFailedMessage, {}};
            if (!resolution.unresolved.isEmpty())
                co_return conflictResult(resolution.unresolved);
            // Git keeps a stash whose pop conflicted; its edits are all back.
            auto dropping = dropKeptEdits(git, root);
            co_await dropping;
            co_return GitReconcileResult{GitReconcileKind::combined, std::nullopt, {}};
        }
    }
    // Clean also covers edits that were stashed and came back without a conflict; combined means
    // that conflicting files had to be settled.
    co_return GitReconcileResult{combined ? GitReconcileKind::combined : GitReconcileKind::clean, std::nullopt, {}};
}

// Works out the state from git alone, with nothing remembered from `applyIncoming`. Unmerged paths
// without a merge in progress are taken to come from edits being popped back.
QCoro::Task<std::optional<GitConflictState>> pendingConflict(GitWorkflowHelper& git, QString root)
{
    auto listing = git.conflictedPaths(root);
    const QStringList paths = co_await listing;
    if (paths.isEmpty())
        co_return std::nullopt;
    auto merging = git.isMergeInProgress(root);
    const bool merge = co_await merging;
    co_return GitConflictState{merge ? GitConflictOrigin::merge : GitConflictOrigin::keptEdits, paths};
}

QCoro::Task<GitConflictSides> conflictSides(GitWorkflowHelper& git, QString root, QString path,
                                            GitConflictOrigin origin)
{
    GitConflictSides sides;
    sides.path = path;
    // Shared by the three stage reads and the work tree check below; one version that is not text
    // makes the whole file count as not text.
    bool text = true;
    auto readingBase = stageText(git, root, path, 1, &text);
    sides.base = co_await readingBase;
    // When edits are popped back, git calls the checked-out version ours (stage 2) and the stash
    // theirs (stage 3), so the user's side is stage 3.
    const int mineStage = origin == GitConflictOrigin::merge ? 2 : 3;
    auto readingMine = stageText(git, root, path, mineStage, &text);
    sides.mine = co_await readingMine;
    // Stages 2 and 3 add up to 5, so this picks the other one: 5 - 2 = 3 in a merge, 5 - 3 = 2 for
    // kept edits.
    auto readingTheirs = stageText(git, root, path, 5 - mineStage, &text);
    sides.theirs = co_await readingTheirs;
    const QString file = root + QLatin1Char('/') + path;
    // A file missing from the work tree gives no merged text but still counts as text; one that
    // exists and cannot be read as UTF-8 does not.
    sides.merged = QFileInfo::exists(file) ? readText(file) : std::nullopt;
    if (QFileInfo::exists(file) && !sides.merged)
        text = false;
    sides.isText = text;
    co_return sides;
}

// Finishes what `applyIncoming` left open by applying the user's choices. It can itself return a
// new conflict: once the merge is committed, the stashed edits are popped and may clash, and a
// further call then settles those as kept edits.
QCoro::Task<GitReconcileResult> settle(GitWorkflowHelper& git, QString root, QList<GitConflictChoice> choices)
{
    auto finding = pendingConflict(git, root);
    const std::optional<GitConflictState> pending = co_await finding;
    if (!pending)
        co_return GitReconcileResult{};
    QList<GitConflictChoice> chosen;
    // Goes by git's current list, not by the choices: a path without a choice stops the call
    // before anything is written, a choice for another path is ignored, and the first of two
    // choices for one path counts.
    for (const QString& path : pending->paths) {
        const auto found = std::find_if(choices.cbegin(), choices.cend(),
                                        [&](const GitConflictChoice& choice) { return choice.path == path; });
        if (found == choices.cend())
            co_return failedResult(chooseEachMessage);
        chosen.append(*found);
    }
    // Every edited text is checked before any file is written.
    for (const GitConflictChoice& choice : chosen)
        if (choice.kind == GitConflictChoiceKind::edited && hasConflictMarkers(choice.text))
            co_return failedResult(markersLeftMessage.arg(choice.path));
    // Stops at the first failure. Choices already written stay on disk, but nothing has been
    // staged by this call yet.
    for (const GitConflictChoice& choice : chosen) {
        auto applying = applyChoice(git, root, choice, pending->origin);
        if (const std::optional<QString> failure = co_await applying)
            co_return failedResult(*failure);
    }
    // Adding clears the unmerged entries, without which git would refuse the merge commit.
    auto adding = git.addPaths(pending->paths, root);
    const GitCommandResult added = co_await adding;
    if (!added.ok)
        co_return failedResult(combineFailedMessage);

    // The paths had to be added to end the conflict; unstaging them afterwards turns them back
    // into ordinary uncommitted changes.
    if (pending->origin == GitConflictOrigin::keptEdits) {
        // The edits are back and settled: unsaved work again, and their stash goes.
        auto unstaging = git.unstagePaths(pending->paths, root);
        co_await unstaging;
        auto dropping = dropKeptEdits(git, root);
        co_await dropping;
        co_return GitReconcileResult{GitReconcileKind::combined, std::nullopt, {}};
    }
    auto merging = git.isMergeInProgress(root);
    if (co_await merging) {
        auto committing = git.commitMerge(root);
        const GitCommandResult commit = co_await committing;
        if (!commit.ok)
            co_return failedResult(textOf(commit));
    }
    // Searches for the stash because this call has no record of whether `applyIncoming` made one.
    // Finding none means there were no edits to bring back.
    auto locating = git.keepEditsStashIndex(root);
    const std::optional<int> kept = co_await locating;
    if (!kept)
        co_return GitReconcileResult{GitReconcileKind::combined, std::nullopt, {}};
    auto popping = git.stashPopAt(*kept, root);
    const GitCommandResult popped = co_await popping;
    auto relisting = git.conflictedPaths(root);
    QStringList popConflicts = co_await relisting;
    if (popped.ok && popConflicts.isEmpty())
        co_return GitReconcileResult{GitReconcileKind::combined, std::nullopt, {}};
    if (popConflicts.isEmpty())
        popConflicts = conflictPathsInOutput(popped.stdoutText + QLatin1Char('\n') + popped.error.value_or(QString()));
    if (popConflicts.isEmpty())
        co_return failedResult(textOf(popped));
    // With no resolver, only paths that need no text merged are settled here; files with markers
    // go back to the user as the next conflict.
    auto resolving = resolvePaths(git, popConflicts, root, {});
    const Resolution resolution = co_await resolving;
    if (!resolution.staged)
        co_return failedResult(combineFailedMessage);
    if (!resolution.unresolved.isEmpty())
        co_return conflictResult(resolution.unresolved);
    // Reached only after a pop that conflicted, where git keeps the stash; left in place, it would
    // be found and popped again by a later call.
    auto dropping = dropKeptEdits(git, root);
    co_await dropping;
    co_return GitReconcileResult{GitReconcileKind::combined, std::nullopt, {}};
}

} // namespace GitAiReconcileHelper
