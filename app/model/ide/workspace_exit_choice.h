#pragma once
// The two ways out of the project editor, and the user's answer when the
// assistant still works as the editor is left.

enum class WorkspaceExitKind { leaveToDashboard, quitApp };
enum class LeaveWorkspaceAction { cancel, leaveWithoutSaving, waitForAi };
