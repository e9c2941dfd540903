#pragma once
// Answers an accidental message (a stray keystroke, a cut-off word) locally
// instead of starting a paid agent turn. A message with attachments or
// context chips, and a short phrase the routing fast path knows ("ok", "y",
// "what?"), always goes to the agent.

#include <QString>

#include <optional>

namespace AiComposerInputGuard {
bool shouldShortCircuitBeforeAgent(bool hasAttachments, bool hasContextChips, const QString& text);
// 3 to 24 ASCII letters that are neither a known short word nor a command
// verb, with a letter run of three, or without a vowel, or too few
// distinct letters to be a word.
bool looksLikeAccidentalGibberish(const QString& text);
// The local reply; `contextLine` is the chat's last real assistant answer, cut short.
QString replyFor(const std::optional<QString>& contextLine, const QString& text);
} // namespace AiComposerInputGuard
