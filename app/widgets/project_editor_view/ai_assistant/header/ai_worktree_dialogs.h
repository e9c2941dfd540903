#pragma once
// The questions around a chat's isolated worktree, each in the dialog frame
// with the split icon and the amber accent, closed by Escape or the close
// button:
//   - the conflict dialog when an apply meets local edits (keep mine / take
//     the agent's; closing cancels);
//   - the close-tab dialog for a chat whose edits wait ("apply", "discard",
//     "cancel");
//   - the trust question for a project's worktree setup commands;
//   - the question whether a worktree whose edits wait may be discarded to
//     make room for a new one.

#include "services/ai/tools/ai_agent_worktree_helper.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>

#include <optional>

class OrvaneModalRoute;

// Paths listed before "…and N more".
inline constexpr int worktreeConflictListedPaths = 12;

QWidget* buildAiWorktreeConflictDialog(OrvaneModalRoute& route, const QStringList& conflictingPaths);
QCoro::Task<std::optional<AiWorktreeApplyConflictResolution>> showAiWorktreeConflictDialog(QStringList conflictingPaths,
                                                                                          QWidget* context);

QWidget* buildAiWorktreeCloseTabDialog(OrvaneModalRoute& route);
// "apply", "discard" or "cancel"; none when dismissed.
QCoro::Task<std::optional<QString>> showAiWorktreeCloseTabDialog(QWidget* context);

QWidget* buildAiWorktreeSetupTrustDialog(OrvaneModalRoute& route, const QStringList& commands);
QWidget* buildAiWorktreeDiscardPendingDialog(OrvaneModalRoute& route);

// The helper's questions as these dialogs over the window of `context`.
class AiWorktreeQuestionsOfDialogs final : public AiWorktreeQuestions {
public:
    void setContext(QWidget* context) { m_context = context; }
    QCoro::Task<std::optional<bool>> confirmSetupCommands(QString projectRoot, QStringList commands) override;
    QCoro::Task<bool> confirmDiscardPendingWorktree(QString chatId) override;

private:
    QPointer<QWidget> m_context;
};
