#pragma once
// The guards every road that starts a chat's agent turn passes, with the
// texts the composer shows: a typed send, a queued prompt, a retry and an
// automatic resume all ask the same function, so none of them runs a turn
// in a view-only project or while the codebase index holds sends back.

#include <QString>

#include <optional>

class AiSendGate;

namespace AiPromptSendGuard {

inline const QString noConversation = QStringLiteral("Start a new conversation to send a message.");
inline const QString emptyMessage = QStringLiteral("Enter a message to send.");
inline const QString viewOnly = QStringLiteral("You are in view-only mode. Request edit access from the banner above.");

// No open chat tab.
std::optional<QString> openConversationRefusal(const AiSendGate& gate);
// In order: view-only, the index's block reason (unchanged), no selected chat.
std::optional<QString> workspaceRefusal(const AiSendGate& gate);
// The whole set for a turn that starts without typed text (a retry, a
// resume, a queued prompt): an open conversation, then the workspace.
std::optional<QString> turnStartRefusal(const AiSendGate& gate);

} // namespace AiPromptSendGuard
