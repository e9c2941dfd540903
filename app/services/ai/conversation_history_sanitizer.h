#pragma once
// The form in which a stored assistant message enters later turns' context.
// Least form until history slimming lands: the text, trimmed.

#include <QString>

namespace ConversationHistorySanitizer {

inline QString forContext(const QString& assistantText)
{
    return assistantText.trimmed();
}

} // namespace ConversationHistorySanitizer
