#pragma once
// Prepares an assistant's Markdown summary for the chat: paragraphs that are
// really code get a fence, and file paths and code citations ("12:20:lib/a.dart")
// get backticks. Existing fenced blocks are never changed. Pure functions.

#include <QString>

class AiMarkdownCodeFenceHelper {
public:
    static QString enrichForChat(const QString& text);

    // The single passes, each on text without fences.
    static QString wrapParagraphs(const QString& text);
    static QString splitMixedCodeRunsInPlain(const QString& text);
    static bool looksLikeCodeParagraph(const QString& paragraph);
    static bool lineLooksCodeLike(const QString& trimmedLine);
};
