#pragma once
// Least form of the failed-turn recovery until it lands: no user message is
// known to have a failed reply, and a retry does not run (it answers why), so
// an automatic resume waits for the user's own retry.

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

class AiFailedTurnRecoveryLeast {
public:
    std::optional<QString> latestFailedUserMessageId() const { return std::nullopt; }
    QCoro::Task<std::optional<QString>> retryAssistantResponse(QString)
    {
        co_return QStringLiteral("retry is not available yet");
    }
};
