#pragma once
// Compact forms of stored assistant messages.

#include "model/ai/parsed_ai_chat_display.h"

#include <QString>
#include <QStringView>

class AiChatHistorySlimHelper {
public:
    // The one-character marker U+0001 (a text that exists but was not passed
    // along), or a bracketed note "[omitted N chars]".
    static bool isOmittedPlaceholder(QStringView text);

    // The text trimmed and shortened for a history parse. Never fails.
    static QString slimForHistory(const QString& text);
    // Whether a sample of the text holds agent work fences.
    static bool looksLikeProcessLog(const QString& text);
    // A light display of the text built without a full parse (file cards and a
    // thinking summary), shown while the real parse runs.
    static ParsedAiChatDisplay metaDisplayFromContent(const QString& text);
};
