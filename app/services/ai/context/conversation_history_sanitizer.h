#pragma once
// The form in which a stored assistant message enters later turns' context:
// every agent work block becomes a one-line bracketed placeholder ("[Wrote
// path]", "[Shell: ...]", ...), thinking and UI-only blocks disappear, and
// only the message's visible summary (or its remaining prose) survives,
// followed by the placeholders not already in it. User messages never pass
// through here: callers only trim them. Pure; never fails.

#include <QString>

namespace ConversationHistorySanitizer {

QString forContext(const QString& assistantText);

} // namespace ConversationHistorySanitizer
