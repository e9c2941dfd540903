#pragma once
// Small helpers shared by the line lexers (internal to the grammar folder).

#include "services/scrivel/grammar/highlight_grammar.h"

#include <initializer_list>
#include <string_view>
#include <unordered_set>

namespace grammar_detail {

using WordSet = std::unordered_set<std::u16string_view>;

inline std::u16string_view u16(QStringView view)
{
    return {reinterpret_cast<const char16_t*>(view.utf16()), std::size_t(view.size())};
}

inline WordSet makeWords(std::initializer_list<const char16_t*> words)
{
    WordSet set;
    for (const char16_t* word : words)
        set.insert(std::u16string_view(word));
    return set;
}

inline bool isIdentStart(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == '$' || (u > 0x7F && c.isLetter());
}

inline bool isIdentPart(QChar c)
{
    const char16_t u = c.unicode();
    return isIdentStart(c) || (u >= '0' && u <= '9');
}

inline bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

inline bool isSpace(QChar c)
{
    return c.unicode() == ' ' || c.unicode() == '\t' || c.unicode() == '\r';
}

// Lexers called without a token list only work out the state a line leaves.
inline void addToken(QList<GrammarToken>* out, int start, int end, GrammarScope scope)
{
    if (out && end > start)
        out->append(GrammarToken{start, end - start, scope});
}

// A quoted string from `start` (the quote) with backslash escapes; returns the
// position after the closing quote, or the end of the line when it stays open.
inline int scanQuoted(QStringView line, int start, QChar quote, bool escapes = true)
{
    const int n = int(line.size());
    int i = start + 1;
    while (i < n) {
        const QChar c = line[i];
        if (escapes && c == u'\\') {
            i += 2;
            continue;
        }
        ++i;
        if (c == quote)
            return i;
    }
    return n;
}

// A number literal: decimal with fraction, exponent and digit separators, or
// hexadecimal/binary/octal with a prefix. `start` holds a digit (or a dot
// before a digit).
inline int scanNumber(QStringView line, int start)
{
    const int n = int(line.size());
    int i = start;
    if (line[i] == u'0' && i + 1 < n && QStringView(u"xXbBoO").contains(line[i + 1])) {
        i += 2;
        while (i < n && (line[i].isLetterOrNumber() || line[i] == u'_'))
            ++i;
        return i;
    }
    while (i < n && (isDigit(line[i]) || line[i] == u'_'))
        ++i;
    if (i + 1 < n && line[i] == u'.' && isDigit(line[i + 1])) {
        ++i;
        while (i < n && (isDigit(line[i]) || line[i] == u'_'))
            ++i;
    }
    if (i < n && (line[i] == u'e' || line[i] == u'E')) {
        int j = i + 1;
        if (j < n && (line[j] == u'+' || line[j] == u'-'))
            ++j;
        if (j < n && isDigit(line[j])) {
            i = j;
            while (i < n && isDigit(line[i]))
                ++i;
        }
    }
    // Suffixes: 10n, 1.5f, 12px are cut where the word ends.
    while (i < n && isIdentPart(line[i]))
        ++i;
    return i;
}

inline int scanIdent(QStringView line, int start)
{
    const int n = int(line.size());
    int i = start;
    while (i < n && isIdentPart(line[i]))
        ++i;
    return i;
}

inline int skipSpaces(QStringView line, int i)
{
    while (i < int(line.size()) && isSpace(line[i]))
        ++i;
    return i;
}

} // namespace grammar_detail
