#pragma once
// The AI assistant. Stand-in until the assistant issue lands: no chat turn is
// pending, no prompt is being rewritten, aborting completes at once, and the
// account's skills and the personal agent key have nothing to update.

#include <QObject>

#include <QCoro/QCoroTask>

class ControllerAiAssistant : public QObject {
    Q_OBJECT
public:
    ControllerAiAssistant() = default;

    bool hasPendingChatTurnWork() const { return false; }
    bool isOptimizingPrompt() const { return false; }
    QCoro::Task<void> abortActiveTurnForWorkspaceLeave();
    // After every change of the signed-in user.
    void reconcileSkillForAccount() {}
    // After staff changed the signed-in user's personal agent key.
    void onPersonalCursorApiKeyUpdated() {}

Q_SIGNALS:
    void changed();
};
