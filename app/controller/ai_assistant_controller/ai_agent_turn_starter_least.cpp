/*
 * Runs one agent turn from start to end: it gathers the prompt text, the project folder and the
 * turn's model choices, awaits the agent run, then closes the turn and refreshes the UI.
 */
#include "controller/ai_assistant_controller/ai_agent_turn_starter_least.h"

#include "controller/ai_assistant_controller/ai_assistant_agent_run.h"
#include "controller/ai_assistant_controller/ai_assistant_host.h"
#include "controller/ai_assistant_controller/ai_assistant_turns.h"

QCoro::Task<void> AiAgentTurnStarterLeast::startAgentStream(AiTurnContext context, AiAgentTurnStartRequest request)
{
    QStringList texts;
    for (const AiChatContent& content : std::as_const(request.contents))
        for (const AiChatTextPart& part : content.parts)
            texts << part.text;
    const std::optional<ProjectModel> project = m_host.selectedProject();
    // With no project open, or none stored on disk, the run gets an empty folder.
    const QString folder = project ? project->localDiskPath.value_or(QString()) : QString();
    const AiActiveTurnSession& session = m_turns.turnFor(context);
    auto running = m_run.runCursorAgentSend(context.chatId, request.images, texts.join(QStringLiteral("\n\n")),
                                            session.turnModelId.value_or(QString()), request.projectId, folder,
                                            session.cursorTurnModelParams);
    co_await running;
    // This waits for the run to end; the UI is told last, so it sees the turn completed and the
    // flags cleared.
    m_turns.completeAgentTurn(context.chatId);
    m_turns.clearIdleTurnBusyFlags();
    m_host.notifyUi();
}
