#pragma once
// Brings another version (a merge of the cloud version or of another branch, or
// a branch switch) into a work tree that may hold unsaved edits. Dirty edits
// are stashed as "orvane-keep-edits", the operation runs, conflicted files are
// offered to a resolver one by one, a merge is committed, and the edits are
// popped back.
//
// A file is never staged or committed while it holds conflict markers, and no
// side is kept silently: when the resolver leaves markers in a file, the
// reconcile answers `conflict`, naming the files, and leaves them for the user
// to settle: a conflict of the operation itself keeps the merge in progress
// (markers in the files, the edits in their stash), a conflict of popping the
// edits back leaves the markers in those files (git keeps the stash). `settle`
// then applies the user's choice per file ("Keep mine", "Take theirs" or an
// edited text), completes the merge, brings the edits back and drops the
// stash once nothing is left to choose. A modify/delete conflict keeps the
// surviving file. An operation that fails without conflicts is undone (merge
// aborted, edits popped back) and answers git's text. Every git run goes
// through the runner the caller hands in.
#include "services/git/git_command_result.h"
#include "services/git/git_reconcile_result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class GitWorkflowHelper;

struct GitConflictFile {
    QString path;    // project-relative
    QString content; // the file's text, markers included; empty when missing
};

// Where the files left to settle come from: a merge still in progress (mine:
// the repository's HEAD, theirs: the version brought in), or unsaved edits
// brought back on top of another version (mine: the edits, kept in the stash
// "orvane-keep-edits"; theirs: HEAD).
enum class GitConflictOrigin { merge, keptEdits };

struct GitConflictState {
    GitConflictOrigin origin = GitConflictOrigin::merge;
    QStringList paths; // unmerged, in git's order
    bool operator==(const GitConflictState&) const = default;
};

// Both versions of one file left to settle, as text; a version is none when
// its side has no such file or it is not UTF-8 text (then `isText` is false).
struct GitConflictSides {
    QString path;
    std::optional<QString> base; // the version both started from; none when both added the file
    std::optional<QString> mine;
    std::optional<QString> theirs;
    std::optional<QString> merged; // the file as it is now, markers included
    bool isText = true;
};

enum class GitConflictChoiceKind { keepMine, takeTheirs, edited };

struct GitConflictChoice {
    QString path;
    GitConflictChoiceKind kind = GitConflictChoiceKind::keepMine;
    QString text; // for `edited`: the text to keep, with no conflict markers
    bool operator==(const GitConflictChoice&) const = default;
};

namespace GitAiReconcileHelper {

inline const QString combineFailedMessage = QStringLiteral("Could not combine those versions");
inline const QString conflictMessage =
    QStringLiteral("Your edits and the other version both changed %1. Choose what to keep in each, then save.");
inline const QString chooseEachMessage = QStringLiteral("Choose what to keep in each file, then save.");
inline const QString markersLeftMessage =
    QStringLiteral("Choose what to keep in %1 before saving: it still holds both versions.");

using Operation = std::function<QCoro::Task<GitCommandResult>()>;
// A replacement text for a conflicted file, or none to leave the choice to the user.
using ConflictResolver = std::function<QCoro::Task<std::optional<QString>>(GitConflictFile)>;

QCoro::Task<GitReconcileResult> applyIncoming(GitWorkflowHelper& git, Operation operation, QString root,
                                              ConflictResolver resolver = {});

// The files left to settle in `root`; none when git lists no unmerged file.
QCoro::Task<std::optional<GitConflictState>> pendingConflict(GitWorkflowHelper& git, QString root);
// Both versions of `path`, a file left to settle.
QCoro::Task<GitConflictSides> conflictSides(GitWorkflowHelper& git, QString root, QString path,
                                            GitConflictOrigin origin);
// Settles every file left to settle with its choice (each needs one, else
// "Choose what to keep in each file, then save."; an edited text with markers
// answers markersLeftMessage), commits the merge, pops the edits kept in the
// stash (their own conflicts answer `conflict` again) and drops the stash once
// it is settled. Nothing left to settle answers `clean`.
QCoro::Task<GitReconcileResult> settle(GitWorkflowHelper& git, QString root, QList<GitConflictChoice> choices);

// The candidate when it is not blank and holds no conflict marker, else the
// current content.
QString pickResolvedContent(const std::optional<QString>& candidate, const QString& current);
// The text with every conflict reduced to its first side.
QString keepOursFromConflictMarkers(const QString& text);
// Whether some line starts a conflict ("<<<<<<<") or ends one (">>>>>>>").
bool hasConflictMarkers(const QString& text);
// The paths git names in "CONFLICT (content): Merge conflict in <path>" lines.
QStringList conflictPathsInOutput(const QString& output);

} // namespace GitAiReconcileHelper
