/*
 * Passes a chat title and a prompt on to the editor's assistant controller, which is looked up
 * anew for each call because it may not exist yet. Both coroutines take their QString by value, so
 * the text outlasts the caller's own copy. The context widget is held by a QPointer, which turns
 * null once the widget is deleted.
 */
#include "widgets/project_editor_view/scriv_ask_ai_assistant.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "widgets/project_editor_view/ai_assistant/composer/orvane_composer_notice_helper.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include <QCoro/QCoroTask>


ScrivAskAiAssistantApp::ScrivAskAiAssistantApp(std::shared_ptr<EditorControllers> controllers, QWidget* context)
    : m_controllers(std::move(controllers))
    , m_context(context)
{
}

ControllerAiAssistant* ScrivAskAiAssistantApp::assistant() const
{
    return m_controllers ? m_controllers->existingAssistant() : nullptr;
}

QCoro::Task<std::optional<QString>> ScrivAskAiAssistantApp::createChat(QString title)
{
    ControllerAiAssistant* controller = assistant();
    if (!controller)
        co_return std::nullopt;
    auto creating = controller->createChat(std::move(title));
    const std::optional<QString> chat = co_await creating;
    co_return chat;
}

QCoro::Task<std::optional<QString>> ScrivAskAiAssistantApp::sendPrompt(QString prompt)
{
    ControllerAiAssistant* controller = assistant();
    // The refusal comes back as text the caller can show, while createChat() answers the same case
    // with no id.
    if (!controller)
        co_return QStringLiteral("The assistant is not available.");
    auto sending = controller->sendPrompt(std::move(prompt));
    const std::optional<QString> error = co_await sending;
    co_return error;
}

void ScrivAskAiAssistantApp::showNotice(const QString& text)
{
    OrvaneComposerNoticeHelper::showSnackBar(m_context, text);
}
