#pragma once
// What the pointer may follow to a definition: per language, the text under
// an offset is a navigable target (a word, a module string of an import, the
// class of a Dart const constructor) or nothing (comments, directive
// keywords, ordinary strings).
//
// Offsets count code points of the document, as the editor's rope does; a
// rules object holds one snapshot of the text and never fails on offsets
// outside it (they answer "no target").

#include "services/scrivel/text_selection.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class ScrivelDefinitionLinkRules {
public:
    // The language comes from the server's language id (trimmed, lower case)
    // or the path's ending.
    ScrivelDefinitionLinkRules(const QString& text, const QString& languageId, const QString& filePath);

    bool isDartLanguage() const { return m_dart; }
    bool isJavaScriptFamilyLanguage() const { return m_javaScript; }
    bool isCssLanguage() const { return m_css; }
    bool isYamlLanguage() const { return m_yaml; }
    bool usesBlockComments() const { return m_dart || m_javaScript || m_css; }

    // The navigable target at the offset, or none.
    std::optional<TextRange> linkRangeAtOffset(qint64 offset) const;
    std::optional<TextRange> wordRangeAtOffset(qint64 offset) const;
    bool isOffsetInComment(qint64 offset) const;
    bool isOffsetInBlockComment(qint64 offset) const;
    // The content (quotes excluded) of the single-line string at the offset.
    std::optional<TextRange> singleLineQuotedStringContentAtOffset(qint64 offset) const;
    bool isEscapedDartQuote(qint64 offset) const;
    std::optional<TextRange> dartConstConstructorClassRangeAtOffset(qint64 offset) const;
    bool isOffsetOnNonNavigableKeyword(qint64 offset) const;
    bool isOffsetOnDartDirectiveKeyword(qint64 offset) const;
    bool isOffsetOnJsTsDirectiveKeyword(qint64 offset) const;
    bool isNavigableModuleString(const QString& content, qint64 contentStart) const;
    bool isDartImportExportUriLiteral(const QString& content, qint64 contentStart) const;
    bool isJsTsModuleStringLiteral(const QString& content, qint64 contentStart) const;
    bool isCssImportStringLiteral(const QString& content, qint64 contentStart) const;
    // The offset the document highlights are asked for: the class name's
    // start on a const constructor, else the offset itself.
    qint64 documentHighlightQueryOffset(qint64 offset) const;

    qint64 length() const { return qint64(m_text.size()); }

private:
    qint64 lineAt(qint64 offset) const;
    qint64 lineStart(qint64 line) const { return m_lineStarts[std::size_t(line)]; }
    // The line's text without its line feed.
    std::u32string_view lineView(qint64 line) const;
    QString lineText(qint64 line) const;
    bool isDirectiveKeywordAt(qint64 offset, bool dart) const;

    std::u32string m_text;
    std::vector<qint64> m_lineStarts;
    bool m_dart = false;
    bool m_javaScript = false;
    bool m_css = false;
    bool m_yaml = false;
};
