#pragma once
// The dependency assist in the application: its lines go to the IDE terminal,
// its restarts to the editor's language services, its question to a
// confirmation over the navigator; the workbench session's saves of the
// project's files reach it as the user's, the agent's file tools' writes as
// the agent's, and a project that closes drops what it still had waiting.

#include "services/ide/dependency_assist_helper.h"
#include "widgets/common/dialog/orvane_dialogs.h"

class ControllerIdeSession;

class AppDependencyAssistNeighbours final : public DependencyAssistNeighbours {
public:
    static inline const QString questionTitle = QStringLiteral("Run npm install?");
    static inline const QString questionKind = QStringLiteral("dependencyAssistNpmInstall");

    // The question for the project at `root`.
    static ConfirmDialogOptions question(const QString& root);

    void log(const QString& line) override;
    QCoro::Task<void> restartServers(QStringList serverIds) override;
    QCoro::Task<std::optional<bool>> confirmNpmInstall(QString root) override;
};

namespace DependencyAssistWiring {
// The first call installs the neighbours and the session's hooks; later calls
// do nothing.
void ensureWired();
// The hooks on one session (ensureWired uses the application's).
void wireSession(ControllerIdeSession& session);
} // namespace DependencyAssistWiring
