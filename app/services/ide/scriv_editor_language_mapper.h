#pragma once
// From a file's tab path: the highlighting grammar, the language-server
// language id and server, and whether it is a markup document.

#include "services/scrivel/grammar/highlight_grammar.h"

#include <QString>

#include <optional>

struct ScrivEditorLanguageDescriptor {
    HighlightGrammar language;
    QString languageId;              // "plaintext" without a server
    std::optional<QString> serverId; // none without a server
    bool isMarkupDocument = false;
};

class ScrivEditorLanguageMapper {
public:
    static ScrivEditorLanguageDescriptor forRelativePath(const QString& path);

    ScrivEditorLanguageMapper() = delete;
};
