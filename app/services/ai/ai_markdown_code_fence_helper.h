#pragma once
// Stand-in for the chat's code-fence enrichment until it lands: the text is
// passed on unchanged, so prose shows as written and no code-looking
// paragraph is fenced and no path put in backticks.

#include <QString>

class AiMarkdownCodeFenceHelper {
public:
    static QString enrichForChat(const QString& text) { return text; }
};
