#pragma once
// The assistant as "Ask AI to fix it" sees it: answers given by the test,
// and what was asked and shown recorded.

#include "widgets/project_editor_view/scriv_ask_ai_assistant.h"

#include <QCoro/QCoroTask>
#include <QStringList>

class FakeAskAiAssistant : public ScrivAskAiAssistant {
public:
    QCoro::Task<std::optional<QString>> createChat(QString title) override
    {
        titles.append(title);
        co_return chat;
    }
    QCoro::Task<std::optional<QString>> sendPrompt(QString prompt) override
    {
        prompts.append(prompt);
        co_return sendError;
    }
    void showNotice(const QString& text) override { notices.append(text); }

    std::optional<QString> chat = QStringLiteral("chat-1");
    std::optional<QString> sendError;
    QStringList titles;
    QStringList prompts;
    QStringList notices;
};
