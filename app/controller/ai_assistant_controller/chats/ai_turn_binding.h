#pragma once
// Binding turn work to one chat. There is no ambient "current chat": work for
// a chat receives an AiTurnContext and reads its session through it, so it
// keeps addressing that chat's session across any number of awaits, whatever
// the user selects meanwhile. The turn registry's bound chat
// (AiAssistantTurns::boundTurnId) only serves the synchronous path inside a
// binding.

#include <QString>
#include <QStringList>

#include <optional>

struct AiTurnContext {
    QString chatId;
};

namespace AiTurnBinding {

// The previous binding when it names a session that still exists; else none.
inline std::optional<QString> restoreBoundTurnId(const QStringList& keys, const std::optional<QString>& previous)
{
    if (previous && !previous->isEmpty() && keys.contains(*previous))
        return previous;
    return std::nullopt;
}

// Some session (of a map of chat id to session pointer) is busy or still
// holds a run id, so the agent sidecar must not be recycled under it.
template <class Sessions>
bool anyOtherTurnBusy(const Sessions& sessions)
{
    for (const auto& [chatId, session] : sessions)
        if (session->isBusy() || !session->cursorRunId().value_or(QString()).trimmed().isEmpty())
            return true;
    return false;
}

inline bool shouldNotifyStreamSurface(const QString& chatId, const QString& shownChatId)
{
    return !shownChatId.isEmpty() && shownChatId == chatId;
}

} // namespace AiTurnBinding
