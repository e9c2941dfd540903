#pragma once
// The turn state of one chat. The controller keeps one session per chat that
// has or had turn work, plus an idle session (empty chat id) that readers get
// when no chat applies, so a reader always has a session.

#include <QString>

#include <optional>

struct AiActiveTurnSession {
    explicit AiActiveTurnSession(QString chat = {}) : chatId(std::move(chat)) {}

    QString chatId;
    bool isStreaming = false;
    bool isActiveTurn = false;
    // Someone awaits the end of the turn.
    bool agentTurnCompleterOpen = false;
    bool billingSettlementPending = false;
    std::optional<QString> pendingTurnUserMessageId;
    // The user-facing text and the code of this turn's last failure: kept per
    // turn so one chat's failure never decides another chat's outcome.
    std::optional<QString> composerError;
    std::optional<QString> composerErrorCode;

    bool isBusy() const { return isStreaming || isActiveTurn || agentTurnCompleterOpen || billingSettlementPending; }
};
