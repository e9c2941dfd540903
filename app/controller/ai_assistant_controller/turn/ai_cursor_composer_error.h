#pragma once
// Recording an agent turn's failure on its chat's session (the raw code and
// the message the chat panel shows for it), and the rules of the failure
// texts a finished or stopped turn shows.

#include "services/ai/turn/ai_active_turn_session.h"
#include "services/ai/turn/ai_cursor_delivery_helper.h"
#include "services/ai/turn/ai_stream_handler.h"

#include <QString>

namespace AiCursorComposerError {

inline constexpr int snackTextLimit = 160;
inline const QString emptyFailureText = QStringLiteral("The assistant response failed. Try again.");

// The code is the failure trimmed (none when empty); the message is the
// delivery rules' text for it (a user-actionable text such as "no model
// configured" is kept as it is).
inline void setCursorComposerError(AiActiveTurnSession& session, const QString& failure)
{
    const QString code = failure.trimmed();
    if (!code.isEmpty())
        AiCursorDeliveryHelper::logInternalError(code);
    session.failWithCode(code.isEmpty() ? std::nullopt : std::optional(code),
                         failure == AiStreamHandler::modelNotConfiguredText()
                             ? failure
                             : AiCursorDeliveryHelper::userMessageFor(code));
}

// Whitespace runs become one blank; empty gives emptyFailureText; longer than
// snackTextLimit is cut there and ends with "…".
inline QString truncateComposerSnackText(const QString& text)
{
    const QString flat = text.simplified();
    if (flat.isEmpty())
        return emptyFailureText;
    if (flat.size() > snackTextLimit)
        return flat.left(snackTextLimit).trimmed() + QStringLiteral("…");
    return flat;
}

// Without a leading "Error:" when something follows it, then truncated.
inline QString composerErrorMessage(const QString& text)
{
    QString trimmed = text.trimmed();
    if (trimmed.startsWith(QStringLiteral("Error:"))) {
        const QString rest = trimmed.mid(6).trimmed();
        if (!rest.isEmpty())
            trimmed = rest;
    }
    return truncateComposerSnackText(trimmed);
}

// The run's stream went silent, ran into the time cap or its durable follow ended.
inline bool isStreamTransportFailure(const std::optional<QString>& code)
{
    const QString lower = code.value_or(QString()).toLower();
    return lower.contains(QStringLiteral("agent_stream_idle_timed_out")) ||
           lower.contains(QStringLiteral("agent_run_timed_out")) ||
           lower.contains(QStringLiteral("durable_stream_ended"));
}

} // namespace AiCursorComposerError
