#pragma once
// Compact forms of stored assistant messages.

#include <QStringView>

class AiChatHistorySlimHelper {
public:
    // The one-character marker U+0001 (a text that exists but was not passed
    // along), or a bracketed note "[omitted N chars]".
    static bool isOmittedPlaceholder(QStringView text);
};
