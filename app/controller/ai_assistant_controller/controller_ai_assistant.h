#pragma once
// The AI assistant. Stand-in until the assistant issue lands: no chat turn is
// pending, no prompt is being rewritten, and aborting completes at once.

#include <QObject>

#include <QCoro/QCoroTask>

class ControllerAiAssistant : public QObject {
    Q_OBJECT
public:
    ControllerAiAssistant() = default;

    bool hasPendingChatTurnWork() const { return false; }
    bool isOptimizingPrompt() const { return false; }
    QCoro::Task<void> abortActiveTurnForWorkspaceLeave();

Q_SIGNALS:
    void changed();
};
