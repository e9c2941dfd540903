#pragma once
// The recovery choices of one failed or interrupted turn: retry (or resume)
// it, move the user message back into the composer, or delete it.

#include <QString>

#include <functional>
#include <optional>

struct AiInterruptedTurnRecovery {
    // "Resume" when the durable run can be resumed, else "Retry".
    QString label = QStringLiteral("Retry");
    std::function<void()> retryAction;
    std::function<void()> editAction;
    std::function<void()> deleteAction;
    std::optional<QString> failureText;
    // The failure is of a kind that retrying in the chat can fix.
    bool recoverable = false;

    bool hasAnyAction() const { return bool(retryAction) || bool(editAction) || bool(deleteAction); }
};
