#pragma once
// The question asked when the editor is left or the app quit while the
// assistant still works: stop it and go, or wait. Dismissing answers cancel.

#include "model/ide/workspace_exit_choice.h"

#include <QString>

#include <QCoro/QCoroTask>

class OrvaneModalRoute;
class QWidget;

// What the question says: it names the way out and any isolated edits lost.
QString busyAiLeaveMessage(WorkspaceExitKind kind, bool isolatedEditsPending);

QWidget* buildBusyAiLeaveDialog(OrvaneModalRoute& route, WorkspaceExitKind kind, bool isolatedEditsPending);
QCoro::Task<LeaveWorkspaceAction> showBusyAiLeaveDialog(QWidget* context, WorkspaceExitKind kind,
                                                        bool isolatedEditsPending);
