#pragma once
// Brings another version (a merge of the cloud version or of another branch, or
// a branch switch) into a work tree that may hold unsaved edits. Dirty edits
// are stashed as "orvane-keep-edits", the operation runs, conflicted files are
// offered to a resolver one by one, a merge is committed, and the edits are
// popped back.
//
// A file is never staged or committed while it holds conflict markers, and no
// side is kept silently: when the resolver leaves markers in a file, the
// reconcile answers `conflict`, naming the files. A conflict of the operation
// itself is undone (merge aborted, edits popped back), so the user chooses
// with everything as it was; a conflict of popping the edits back leaves the
// markers in those files and the edits in their stash. A modify/delete
// conflict keeps the surviving file. An operation that fails without
// conflicts is undone (merge aborted, edits popped
// back) and answers git's text.

#include "services/git/git_command_result.h"
#include "services/git/git_reconcile_result.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

struct GitConflictFile {
    QString path;    // project-relative
    QString content; // the file's text, markers included; empty when missing
};

namespace GitAiReconcileHelper {

inline const QString combineFailedMessage = QStringLiteral("Could not combine those versions");
inline const QString conflictMessage =
    QStringLiteral("Your edits and the other version both changed %1. Choose what to keep in each, then save.");

using Operation = std::function<QCoro::Task<GitCommandResult>()>;
// A replacement text for a conflicted file, or none to leave the choice to the user.
using ConflictResolver = std::function<QCoro::Task<std::optional<QString>>(GitConflictFile)>;

QCoro::Task<GitReconcileResult> applyIncoming(Operation operation, QString root, ConflictResolver resolver = {});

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
