#pragma once
// Highlighting of read-only code (find-in-files previews, diff lines): the
// whole snippet parsed with a grammar chosen from the file path and coloured
// straight from the palette of the current editor theme. No per-line state,
// no semantic tokens, no Dart fallback. Its grammar engine is process-wide
// and separate from the editors'.

#include "services/scrivel/highlight_span.h"

#include <QList>
#include <QString>

#include <optional>

struct CodeEditorThemePalette;

class DartSyntaxHighlighter {
public:
    // A node of a parse: scope, text and children, each optional.
    struct Node {
        std::optional<QString> scope;
        std::optional<QString> text;
        QList<Node> children;
    };

    static HighlightSpan highlight(const QString& code, const QString& path, const CodeEditorThemePalette& palette,
                                   double fontSize);
    // The grammar name for the path, none for plain text.
    static std::optional<QString> languageForPath(const QString& path);
    static QList<HighlightSpan> spanFromNode(const Node& node, const CodeEditorThemePalette& palette, double fontSize,
                                             const std::optional<QString>& inheritedClass = std::nullopt);
    static EditorTextStyle tokenStyle(quint32 color, const CodeEditorThemePalette& palette, double fontSize);
    // How many styles the process-wide cache holds.
    static int cachedStyleCount();

    DartSyntaxHighlighter() = delete;
};
