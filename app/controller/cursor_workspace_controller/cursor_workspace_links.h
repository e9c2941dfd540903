#pragma once
// The application's cursor workspace controller as the agent's services reach
// it: the codebase index the agent facade keeps attached, and the folders the
// agent's bridge accepts calls for. Both read the controller at each call.

#include "services/ai/agent/cursor_agent_service.h"

#include <QStringList>

class ApplicationCursorWorkspaceIndex final : public CursorWorkspaceIndex {
public:
    void attachProject(const QString& projectFolder) override;
    QCoro::Task<void> refreshStatus(bool force) override;
};

// The project attached to the codebase index; empty while none is.
QStringList codebaseIndexRoots();
