/*
 * Connects the dependency assist to the running editor, in both directions. Its log lines, server
 * restarts and install question go out to the editor's controllers and a confirm dialog, and the
 * paths of written files come in through two handlers, one for the user's writes and one for the
 * agent's. Both handlers read the project root at the moment of the write and report nothing while
 * no project is open. ensureWired sets all this up once and registers the neighbours before it
 * installs the handlers.
 */
#include "widgets/project_editor_view/command_palette/dependency_assist_app_neighbours.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_terminal_controller/controller_ide_terminal.h"
#include "infra/navigation_service/navigation_service.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include <QFileInfo>
#include <QWidget>

#include <memory>
#include <utility>

AppDependencyAssistNeighbours::AppDependencyAssistNeighbours(std::shared_ptr<EditorControllers> controllers)
    : m_controllers(std::move(controllers))
{
}

void AppDependencyAssistNeighbours::log(const QString& line)
{
    m_controllers->ideTerminal().appendLine(line);
}

QCoro::Task<void> AppDependencyAssistNeighbours::restartServers(QStringList serverIds)
{
    auto restarting = m_controllers->editorLanguage().restartServers(serverIds);
    co_await restarting;
}

ConfirmDialogOptions AppDependencyAssistNeighbours::question(const QString& root)
{
    ConfirmDialogOptions ask;
    ask.title = questionTitle;
    // Only the last part of the path is shown: for /work/shop the message names shop.
    ask.message = QStringLiteral("The assistant changed package.json in %1. Installing runs the install scripts of "
                                 "the project's packages on this computer.")
                      .arg(QFileInfo(root).fileName());
    ask.confirmLabel = QStringLiteral("Run npm install");
    ask.cancelLabel = QStringLiteral("Not now");
    ask.tone = OrvaneDialogTone::Warning;
    ask.cancelIsDefault = true;
    ask.kindKey = questionKind;
    return ask;
}

GetStorageHelper& AppDependencyAssistNeighbours::localStore()
{
    return m_controllers->localStore();
}

QCoro::Task<std::optional<bool>> AppDependencyAssistNeighbours::confirmNpmInstall(QString root)
{
    // Without a visible window the question cannot be asked, and the result is none instead of a
    // refusal.
    auto* context = qobject_cast<QWidget*>(NavigationService::navigatorKey().currentContext());
    if (!context || !context->isVisible())
        co_return std::nullopt;
    OrvaneModalRoute* route = openOrvaneConfirmDialog(context, question(root));
    if (!route)
        co_return std::nullopt;
    QCoro::Task<QVariant> waiting = OrvaneModalRoute::popResult(route);
    const QVariant result = co_await std::move(waiting);
    co_return confirmAnswer(result);
}

void DependencyAssistWiring::wireSession(ControllerIdeSession& session)
{
    ControllerIdeSession* watched = &session;
    session.onPathWrittenToDisk = [watched](const QString& path) {
        const std::optional<QString>& root = watched->lastExportPath();
        if (root && !root->isEmpty())
            DependencyAssistHelper::onProjectFileWritten(*root, path, DependencyAssistWriter::user);
    };
    // A project's waiting runs end with it: when the folder changes or goes.
    auto open = std::make_shared<std::optional<QString>>(session.lastExportPath());
    // The shared value holds the root seen last, since changed() carries no old value. The session
    // is both sender and context, so the connection ends with it.
    QObject::connect(&session, &ControllerIdeSession::changed, &session, [watched, open] {
        const std::optional<QString>& root = watched->lastExportPath();
        // changed() can arrive while the root is still the same, and waiting runs must survive
        // that.
        if (*open == root)
            return;
        // Runs are cancelled under the old root before the new one is stored: going from /a to /b
        // cancels those of /a.
        if (*open)
            DependencyAssistHelper::cancelPending(**open);
        *open = root;
    });
}

void DependencyAssistWiring::ensureWired(const std::shared_ptr<EditorControllers>& controllers)
{
    static bool wired = false;
    // A call with null controllers leaves the flag unset, so a later call can still do the wiring.
    // After the first success further calls do nothing, whichever controllers they bring.
    if (wired || !controllers)
        return;
    wired = true;
    DependencyAssistHelper::setNeighbours(std::make_shared<AppDependencyAssistNeighbours>(controllers));
    ControllerIdeSession& session = controllers->ideSession();
    wireSession(session);
    // The agent's own file writes: its manifests install only with consent.
    controllers->assistant().setAgentFileWriteHandler([&session](const QString& path) {
        const std::optional<QString>& root = session.lastExportPath();
        if (root && !root->isEmpty())
            DependencyAssistHelper::onProjectFileWritten(*root, path, DependencyAssistWriter::agent);
    });
}
