#pragma once
// The dependency assist in the application: its lines go to the IDE terminal,
// its restarts to the editor's language services, its question to a
// confirmation over the navigator; the workbench session's saves of the
// project's files reach it as the user's, the agent's file tools' writes as
// the agent's, and a project that closes drops what it still had waiting.

#include "services/ide/dependency_assist_helper.h"
#include "widgets/common/dialog/orvane_dialogs.h"

#include <memory>

class ControllerIdeSession;
class EditorControllers;

class AppDependencyAssistNeighbours final : public DependencyAssistNeighbours {
public:
    static inline const QString questionTitle = QStringLiteral("Run npm install?");
    static inline const QString questionKind = QStringLiteral("dependencyAssistNpmInstall");

    // The question for the project at `root`.
    static ConfirmDialogOptions question(const QString& root);

    // Restarts go to the language services of `controllers`.
    explicit AppDependencyAssistNeighbours(std::shared_ptr<EditorControllers> controllers);

    void log(const QString& line) override;
    QCoro::Task<void> restartServers(QStringList serverIds) override;
    QCoro::Task<std::optional<bool>> confirmNpmInstall(QString root) override;
    GetStorageHelper& localStore() override;

private:
    std::shared_ptr<EditorControllers> m_controllers;
};

namespace DependencyAssistWiring {
// The first call installs the neighbours and the hooks on the session and the
// assistant of `controllers`; later calls do nothing.
void ensureWired(const std::shared_ptr<EditorControllers>& controllers);
// The hooks on one session (ensureWired uses the handed one's).
void wireSession(ControllerIdeSession& session);
} // namespace DependencyAssistWiring
