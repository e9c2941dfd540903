#pragma once
// The question asked when the editor is left or the app quit while the
// assistant still works: stop it and go, or wait. Dismissing answers cancel.

#include "view/project_editor_view/project_editor_workspace_exit.h"

class OrvaneModalRoute;
class QWidget;

QWidget* buildBusyAiLeaveDialog(OrvaneModalRoute& route, WorkspaceExitKind kind, bool isolatedEditsPending);
QCoro::Task<LeaveWorkspaceAction> showBusyAiLeaveDialog(QWidget* context, WorkspaceExitKind kind,
                                                        bool isolatedEditsPending);
