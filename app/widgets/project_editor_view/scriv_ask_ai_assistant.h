#pragma once
// What "Ask AI to fix it" needs of the assistant: a new chat, the prompt
// sent in it, and a visible notice when either cannot be done.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class ControllerAiAssistant;
class EditorControllers;

namespace QCoro {
template <typename T>
class Task;
}

class ScrivAskAiAssistant {
public:
    virtual ~ScrivAskAiAssistant() = default;
    // The new chat's id; none while the chat list is still loading.
    virtual QCoro::Task<std::optional<QString>> createChat(QString title) = 0;
    // Sends in the chat just created; an error text when it was refused.
    virtual QCoro::Task<std::optional<QString>> sendPrompt(QString prompt) = 0;
    virtual void showNotice(const QString& text) = 0;
};

// The editor's assistant controller (when it exists already; without the
// screen's controllers there is none), and the composer's snack bar in the
// window of `context`.
class ScrivAskAiAssistantApp : public ScrivAskAiAssistant {
public:
    ScrivAskAiAssistantApp(std::shared_ptr<EditorControllers> controllers, QWidget* context);
    QCoro::Task<std::optional<QString>> createChat(QString title) override;
    QCoro::Task<std::optional<QString>> sendPrompt(QString prompt) override;
    void showNotice(const QString& text) override;

private:
    ControllerAiAssistant* assistant() const;

    std::shared_ptr<EditorControllers> m_controllers;
    QPointer<QWidget> m_context;
};
