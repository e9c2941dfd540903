#include "widgets/project_editor_view/scriv_ask_ai_assistant.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "widgets/common/snack_bar/orvane_composer_notice_helper.h"

#include <QCoro/QCoroTask>


ScrivAskAiAssistantApp::ScrivAskAiAssistantApp(QWidget* context)
    : m_context(context)
{
}

QCoro::Task<std::optional<QString>> ScrivAskAiAssistantApp::createChat(QString title)
{
    if (!appContainer().isCreated(aiAssistantController))
        co_return std::nullopt;
    auto creating = appContainer().read(aiAssistantController).createChat(std::move(title));
    const std::optional<QString> chat = co_await creating;
    co_return chat;
}

QCoro::Task<std::optional<QString>> ScrivAskAiAssistantApp::sendPrompt(QString prompt)
{
    if (!appContainer().isCreated(aiAssistantController))
        co_return QStringLiteral("The assistant is not available.");
    auto sending = appContainer().read(aiAssistantController).sendPrompt(std::move(prompt));
    const std::optional<QString> error = co_await sending;
    co_return error;
}

void ScrivAskAiAssistantApp::showNotice(const QString& text)
{
    OrvaneComposerNoticeHelper::showSnackBar(m_context, text);
}
