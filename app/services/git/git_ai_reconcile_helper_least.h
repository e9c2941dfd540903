#pragma once
// Least form of the reconcile that brings another version into a work tree
// with unsaved edits, until the project git controller's issue builds the one
// that resolves conflicts: edits are stashed as "orvane-keep-edits", the
// operation runs, and the edits are popped back. Nothing is resolved: an
// operation that fails or leaves conflicts is undone (merge aborted, edits
// popped) and answers "Could not combine those versions" or git's text; a pop
// that fails leaves the edits in the stash and answers git's text. No edit is
// lost on any road.

#include "services/git/git_command_result.h"
#include "services/git/git_reconcile_result.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace GitAiReconcileHelperLeast {

inline const QString combineFailedMessage = QStringLiteral("Could not combine those versions");

QCoro::Task<GitReconcileResult> applyIncoming(std::function<QCoro::Task<GitCommandResult>()> operation, QString root);

} // namespace GitAiReconcileHelperLeast
