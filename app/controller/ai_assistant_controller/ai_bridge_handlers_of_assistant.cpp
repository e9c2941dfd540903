#include "controller/ai_assistant_controller/ai_bridge_handlers_of_assistant.h"

#include "controller/ai_assistant_controller/ai_assistant_agent_questions.h"
#include "controller/ai_assistant_controller/ai_assistant_project_files.h"
#include "controller/ai_assistant_controller/ai_firebase_bridge_handler.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "services/orvane/orvane_verify_bridge_session_least.h"

namespace {

// The editor session behind a verify call: the assistant's selected project
// and the active chat's edited files; the unsaved texts are the call's own and
// files are read from disk inside the project (the session's unsaved texts
// reach the assistant with the editor's own link to it).
class VerifySessionOfAssistant final : public OrvaneVerifyBridgeSession {
public:
    explicit VerifySessionOfAssistant(ControllerAiAssistant& assistant) : m_assistant(assistant) {}

    std::optional<QString> selectedProjectTypeId() const override
    {
        const std::optional<ProjectModel> project = m_assistant.selectedProject();
        if (!project || project->typeId.trimmed().isEmpty())
            return std::nullopt;
        return project->typeId;
    }
    QStringList editedFilePathsOfActiveChat() const override
    {
        const std::optional<QString> chatId = m_assistant.turns().activeTurnChatId();
        return m_assistant.projectFiles().editedFilePathsForChat(chatId.value_or(QString()));
    }
    QCoro::Task<QMap<QString, QString>> contentOverridesForVerify() override
    {
        auto reading = m_disk.contentOverridesForVerify();
        co_return co_await reading;
    }
    std::optional<QString> readFileContent(const QString& projectRoot, const QString& path) const override
    {
        return m_disk.readFileContent(projectRoot, path);
    }

private:
    ControllerAiAssistant& m_assistant;
    OrvaneVerifyBridgeSessionLeast m_disk;
};

} // namespace

AiBridgeHandlersOfAssistant::AiBridgeHandlersOfAssistant(ControllerAiAssistant& assistant,
                                                         AiAssistantAgentQuestions& questions,
                                                         AiFirebaseBridgeHandler& firebase)
    : m_questions(questions), m_firebase(firebase), m_verify(std::make_shared<VerifySessionOfAssistant>(assistant))
{
}

QCoro::Task<QVariantMap> AiBridgeHandlersOfAssistant::verify(OrvaneVerifyBridgeRequest request)
{
    auto running = m_verify(std::move(request));
    co_return co_await running;
}

QCoro::Task<QVariantMap> AiBridgeHandlersOfAssistant::firebaseServices(OrvaneFirebaseServicesBridgeRequest request)
{
    auto running = m_firebase.runFirebaseServicesBridgeRequest(std::move(request));
    co_return co_await running;
}

QCoro::Task<QVariantMap> AiBridgeHandlersOfAssistant::ask(OrvaneAskBridgeRequest request)
{
    auto waiting = m_questions.runAskBridgeRequest(std::move(request));
    co_return co_await waiting;
}
