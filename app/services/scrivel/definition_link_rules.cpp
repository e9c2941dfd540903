/*
 * Answers which text under an offset can be followed, by asking in a fixed order: comment, quoted
 * string, Dart const constructor, directive keyword, and last the plain word. The constructor
 * copies the text into code points and records where each line starts; the queries after it only
 * read that snapshot and the language flags. Most rules look at the one line around the offset,
 * while block comments are searched from the start of the text. Regular expressions run on UTF-16
 * line strings, so their match positions are converted back to code-point columns before they are
 * compared or returned.
 */
#include "services/scrivel/definition_link_rules.h"

#include "services/scrivel/pointer_select_helper.h"
#include "services/scrivel/scalar_offsets.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

bool endsWithAny(const QString& path, std::initializer_list<const char*> endings)
{
    return std::any_of(endings.begin(), endings.end(), [&](const char* ending) {
        return path.endsWith(QLatin1String(ending));
    });
}

// Code-point column of a UTF-16 index into the line's text.
qint64 columnOf(const QString& line, qsizetype utf16)
{
    return ScalarOffsets::utf16ToScalarOffset(line, utf16);
}

QString trimmedLeft(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

// Each pattern is a function-local static, compiled on first use and kept until the program ends.
// The word boundaries keep `part` from matching inside `party`.
const QRegularExpression& dartPartOf()
{
    static const QRegularExpression pattern(QStringLiteral("\\bpart\\s+of\\b"));
    return pattern;
}
const QRegularExpression& dartDirectiveWords()
{
    static const QRegularExpression pattern(QStringLiteral("\\b(import|export|library|deferred|as)\\b"));
    return pattern;
}
const QRegularExpression& dartPart()
{
    static const QRegularExpression pattern(QStringLiteral("\\bpart\\b"));
    return pattern;
}
const QRegularExpression& jsDirectiveWords()
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\b(import|export|from|as|default|require|type|interface|namespace|module|enum|implements|extends)\\b"));
    return pattern;
}
const QRegularExpression& dartConstConstructor()
{
    static const QRegularExpression pattern(QStringLiteral("\\bconst\\s+([A-Za-z_]\\w*)"));
    return pattern;
}

} // namespace

ScrivelDefinitionLinkRules::ScrivelDefinitionLinkRules(
    const QString& text, const QString& languageId, const QString& filePath)
{
    // One element per code point lets a document offset index m_text directly, without counting
    // surrogate pairs.
    const QList<uint> ucs4 = text.toUcs4();
    m_text.assign(ucs4.cbegin(), ucs4.cend());
    m_lineStarts.push_back(0);
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        // A line starts right after each line feed: "a\nb" gives starts 0 and 2. A text that ends
        // in a line feed therefore has an empty last line.
        if (m_text[i] == U'\n')
            m_lineStarts.push_back(qint64(i) + 1);
    }
    const QString id = languageId.trimmed().toLower();
    const QString path = filePath.toLower();
    // The id or the ending is enough, so an unknown id still leaves a .dart file Dart. More than
    // one flag can be set when the two disagree; the rules that choose by language then test Dart
    // before JavaScript and JavaScript before CSS.
    m_dart = id == QLatin1String("dart") || path.endsWith(QLatin1String(".dart"));
    m_javaScript = id == QLatin1String("javascript") || id == QLatin1String("typescript")
        || id == QLatin1String("javascriptreact") || id == QLatin1String("typescriptreact")
        || endsWithAny(path, {".js", ".mjs", ".cjs", ".jsx", ".ts", ".mts", ".cts", ".tsx"});
    m_css = id == QLatin1String("css") || id == QLatin1String("scss") || id == QLatin1String("less")
        || endsWithAny(path, {".css", ".scss", ".less"});
    m_yaml = id == QLatin1String("yaml") || endsWithAny(path, {".yaml", ".yml"});
}

qint64 ScrivelDefinitionLinkRules::lineAt(qint64 offset) const
{
    const auto above = std::upper_bound(m_lineStarts.cbegin(), m_lineStarts.cend(), offset);
    return std::max<qint64>(0, qint64(above - m_lineStarts.cbegin()) - 1);
}

std::u32string_view ScrivelDefinitionLinkRules::lineView(qint64 line) const
{
    const qint64 start = lineStart(line);
    // The next line's start less one drops the line feed; the last line has none and runs to the
    // end of the text.
    qint64 end = line + 1 < qint64(m_lineStarts.size()) ? lineStart(line + 1) - 1 : length();
    end = std::max(start, end);
    return std::u32string_view(m_text).substr(std::size_t(start), std::size_t(end - start));
}

QString ScrivelDefinitionLinkRules::lineText(qint64 line) const
{
    const std::u32string_view view = lineView(line);
    return QString::fromUcs4(view.data(), qsizetype(view.size()));
}

// --- Targets ---

std::optional<TextRange> ScrivelDefinitionLinkRules::linkRangeAtOffset(qint64 offset) const
{
    if (isOffsetInComment(offset))
        return std::nullopt;
    // Inside a non-empty string the string rule alone decides: words of an ordinary string must
    // not fall through to the word lookup below.
    if (const auto content = singleLineQuotedStringContentAtOffset(offset)) {
        const std::u32string_view slice
            = std::u32string_view(m_text).substr(std::size_t(content->start.value()), std::size_t(content->end - content->start));
        if (isNavigableModuleString(QString::fromUcs4(slice.data(), qsizetype(slice.size())), content->start.value()))
            return content;
        return std::nullopt;
    }
    // This comes before the word lookup so that pointing at `const` in `const Foo()` leads to Foo
    // instead of the word `const`.
    if (m_dart) {
        if (const auto name = dartConstConstructorClassRangeAtOffset(offset))
            return name;
    }
    if (isOffsetOnNonNavigableKeyword(offset))
        return std::nullopt;
    return wordRangeAtOffset(offset);
}

std::optional<TextRange> ScrivelDefinitionLinkRules::wordRangeAtOffset(qint64 offset) const
{
    const auto isWord = ScrivelPointerSelectHelper::isEditorWordCharacter;
    // The character at the offset itself must belong to a word. In "foo bar" offset 1 gives 0 to
    // 3, while offset 3, on the space, gives nothing.
    if (offset < 0 || offset >= length() || !isWord(m_text[std::size_t(offset)]))
        return std::nullopt;
    qint64 start = offset;
    while (start > 0 && isWord(m_text[std::size_t(start - 1)]))
        --start;
    qint64 end = offset;
    while (end < length() && isWord(m_text[std::size_t(end)]))
        ++end;
    return TextRange{ScalarOffset(start), ScalarOffset(end)};
}

// --- Comments and strings ---

bool ScrivelDefinitionLinkRules::isEscapedDartQuote(qint64 offset) const
{
    // An odd run of backslashes escapes the quote. An even run is made of escaped backslashes, so
    // after two of them the quote still opens or closes a string.
    qint64 backslashes = 0;
    for (qint64 i = offset - 1; i >= 0 && m_text[std::size_t(i)] == U'\\'; --i)
        ++backslashes;
    return backslashes % 2 == 1;
}

bool ScrivelDefinitionLinkRules::isOffsetInComment(qint64 offset) const
{
    if (offset < 0 || offset > length())
        return false;
    // The end of the text is judged by its last character, so a caret after a final line comment
    // still counts as in it. An empty text gives -1 here and is turned away next.
    const qint64 position = offset == length() ? offset - 1 : offset;
    if (position < 0)
        return false;
    const qint64 line = lineAt(position);
    const qint64 start = lineStart(line);
    const qint64 column = position - start;
    const std::u32string_view text = lineView(line);
    // Quotes are followed so that the slashes in "a//b" do not start a comment. The state begins
    // anew with each line.
    char32_t quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        const qint64 at = start + qint64(i);
        if (quote) {
            if (c == quote && !isEscapedDartQuote(at))
                quote = 0;
            continue;
        }
        const char32_t next = i + 1 < text.size() ? text[i + 1] : 0;
        // The first `//` outside quotes runs to the end of the line: in `a // b` columns 0 and 1
        // lie before the comment, and column 2 onward lies in it.
        if (c == U'/' && next == U'/')
            return column >= qint64(i);
        if (c == U'/' && next == U'*' && usesBlockComments() && column >= qint64(i))
            return true;
        if ((c == U'\'' || c == U'"') && !isEscapedDartQuote(at))
            quote = c;
    }
    if (m_yaml) {
        const std::size_t hash = text.find(U'#');
        if (hash == std::u32string_view::npos || column < qint64(hash))
            return false;
        // In YAML a # opens a comment only at the start of the line or after whitespace; in `a#b`
        // it is part of the value.
        return hash == 0 || ScrivelPointerSelectHelper::isWhitespace(text[hash - 1]);
    }
    // The scan above saw one line only, so a comment opened on an earlier line has to be found
    // from the start of the text.
    if (usesBlockComments())
        return isOffsetInBlockComment(offset);
    return false;
}

bool ScrivelDefinitionLinkRules::isOffsetInBlockComment(qint64 offset) const
{
    const std::u32string_view text(m_text);
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, U"/*") == 0) {
            const std::size_t close = text.find(U"*/", i + 2);
            const std::size_t end = close == std::u32string_view::npos ? text.size() : close + 2;
            if (qint64(i) <= offset && offset < qint64(end))
                return true;
            i = end;
        } else if (text.compare(i, 2, U"//") == 0) {
            const std::size_t feed = text.find(U'\n', i);
            i = feed == std::u32string_view::npos ? text.size() : feed + 1;
        } else {
            ++i;
        }
    }
    return false;
}

std::optional<TextRange> ScrivelDefinitionLinkRules::singleLineQuotedStringContentAtOffset(qint64 offset) const
{
    // The empty text must leave here, because the end offset is stepped back by one below and
    // would become -1.
    if (m_text.empty() || offset < 0 || offset > length() || isOffsetInComment(offset))
        return std::nullopt;
    const qint64 position = offset == length() ? offset - 1 : offset;
    const qint64 line = lineAt(position);
    const qint64 start = lineStart(line);
    const std::u32string_view text = lineView(line);
    char32_t quote = 0;
    qint64 contentStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        const qint64 at = start + qint64(i);
        // Backticks delimit strings only in the JavaScript family. Another kind of quote inside an
        // open string is content, since only the quote that opened it can close it.
        const bool isQuote = c == U'\'' || c == U'"' || (m_javaScript && c == U'`');
        if (!isQuote || isEscapedDartQuote(at))
            continue;
        if (!quote) {
            quote = c;
            contentStart = at + 1;
        } else if (c == quote) {
            // The quotes themselves do not count: in `f('ab')` positions 3 and 4 give the range 3
            // to 5, positions 2 and 5 give none. On a miss the scan goes on to later strings of
            // the line.
            if (contentStart <= position && position < at && at > contentStart)
                return TextRange{ScalarOffset(contentStart), ScalarOffset(at)};
            quote = 0;
        }
    }
    return std::nullopt;
}

// --- Module strings ---

bool ScrivelDefinitionLinkRules::isNavigableModuleString(const QString& content, qint64 contentStart) const
{
    if (content.isEmpty())
        return false;
    // These two schemes are accepted before the language is asked, so they are navigable in every
    // language and on every line.
    if (content.startsWith(QLatin1String("package:")) || content.startsWith(QLatin1String("dart:")))
        return true;
    if (m_dart)
        return isDartImportExportUriLiteral(content, contentStart);
    if (m_javaScript)
        return isJsTsModuleStringLiteral(content, contentStart);
    if (m_css)
        return isCssImportStringLiteral(content, contentStart);
    return false;
}

bool ScrivelDefinitionLinkRules::isDartImportExportUriLiteral(const QString& content, qint64 contentStart) const
{
    // Only the line that holds the string is read, so the directive must stand on that same line.
    const QString line = trimmedLeft(lineText(lineAt(contentStart)));
    const bool directive = line.startsWith(QLatin1String("import ")) || line.startsWith(QLatin1String("export "))
        || line.startsWith(QLatin1String("part ")) || line.startsWith(QLatin1String("part of "));
    // The content must also look like a file or library: after `import `, 'a.dart' and 'src/a'
    // qualify, a bare 'a' does not.
    return directive
        && (content.contains(QLatin1Char('/')) || content.endsWith(QLatin1String(".dart"))
            || content.startsWith(QLatin1String("package:")) || content.startsWith(QLatin1String("dart:")));
}

bool ScrivelDefinitionLinkRules::isJsTsModuleStringLiteral(const QString& content, qint64 contentStart) const
{
    static const QRegularExpression importType(QStringLiteral("^import\\s+type\\b"));
    static const QRegularExpression requireCall(QStringLiteral("\\brequire\\s*\\("));
    const QString line = trimmedLeft(lineText(lineAt(contentStart)));
    if (line.startsWith(QLatin1String("import ")) || line.startsWith(QLatin1String("export "))
        || importType.match(line).hasMatch()) {
        // On an import or export line the content decides alone, and the require test below is not
        // reached. There './a' and 'node:fs' are targets, while a bare 'fs' is not.
        return content.contains(QLatin1Char('/')) || content.contains(QLatin1Char('.'))
            || content.startsWith(QLatin1Char('@')) || content.startsWith(QLatin1String("node:"));
    }
    // On other lines a require call anywhere is enough, whatever the string says, so
    // `require('fs')` is a target.
    return requireCall.match(line).hasMatch();
}

bool ScrivelDefinitionLinkRules::isCssImportStringLiteral(const QString&, qint64 contentStart) const
{
    // The at-rule alone decides; the content is not looked at beyond the caller's check that it is
    // not empty.
    return trimmedLeft(lineText(lineAt(contentStart))).startsWith(QLatin1String("@import"));
}

// --- Dart const constructors and keywords ---

std::optional<TextRange> ScrivelDefinitionLinkRules::dartConstConstructorClassRangeAtOffset(qint64 offset) const
{
    if (!m_dart || m_text.empty() || isOffsetInComment(offset))
        return std::nullopt;
    // clamp needs a lower bound no greater than the upper one, which holds because an empty text
    // has already returned.
    const qint64 position = std::clamp<qint64>(offset, 0, length() - 1);
    const qint64 line = lineAt(position);
    const qint64 start = lineStart(line);
    const qint64 column = position - start;
    const QString text = lineText(line);
    QRegularExpressionMatchIterator matches = dartConstConstructor().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // The match counts UTF-16 units. One character beyond the basic plane earlier in the line
        // takes two units but one column, so unconverted positions would point one too far right.
        const qint64 from = columnOf(text, match.capturedStart());
        const qint64 to = columnOf(text, match.capturedEnd());
        // Both ends count. In `const Foo(` any column from 0 to 9 hits, including the one just
        // after the name, and the answer is always 6 to 9.
        if (column < from || column > to || match.capturedLength(1) == 0)
            continue;
        const qint64 nameStart = columnOf(text, match.capturedStart(1));
        const qint64 nameEnd = columnOf(text, match.capturedEnd(1));
        return TextRange{ScalarOffset(start + nameStart), ScalarOffset(start + nameEnd)};
    }
    return std::nullopt;
}

bool ScrivelDefinitionLinkRules::isOffsetOnNonNavigableKeyword(qint64 offset) const
{
    if (m_dart)
        return isOffsetOnDartDirectiveKeyword(offset);
    if (m_javaScript)
        return isOffsetOnJsTsDirectiveKeyword(offset);
    return false;
}

bool ScrivelDefinitionLinkRules::isOffsetOnDartDirectiveKeyword(qint64 offset) const
{
    return m_dart && isDirectiveKeywordAt(offset, true);
}

bool ScrivelDefinitionLinkRules::isOffsetOnJsTsDirectiveKeyword(qint64 offset) const
{
    return m_javaScript && isDirectiveKeywordAt(offset, false);
}

bool ScrivelDefinitionLinkRules::isDirectiveKeywordAt(qint64 offset, bool dart) const
{
    // A word such as `part` inside a quoted path or a comment is not a keyword; both are ruled out
    // here because the public keyword checks can be called without linkRangeAtOffset.
    if (offset < 0 || offset > length() || isOffsetInComment(offset) || singleLineQuotedStringContentAtOffset(offset))
        return false;
    const qint64 line = lineAt(std::min(offset, length()));
    const QString text = lineText(line);
    // An offset on the line feed or at the end of the text gets the line's length as its column,
    // which the half-open test below never accepts.
    const qint64 column = std::clamp<qint64>(offset - lineStart(line), 0, ScalarOffsets::scalarLength(text));
    // Plain pointers are enough, as the patterns are statics that outlive the call. The `part of`
    // pattern is needed for `of`, which the other Dart patterns do not match.
    std::vector<const QRegularExpression*> patterns;
    if (dart)
        patterns = {&dartPartOf(), &dartDirectiveWords(), &dartPart()};
    else
        patterns = {&jsDirectiveWords()};
    for (const QRegularExpression* pattern : patterns) {
        QRegularExpressionMatchIterator matches = pattern->globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            // The words count anywhere on the line, not just in directives: `as` in `x as Foo` has
            // no target either. The end is exclusive, unlike in the const constructor test.
            if (columnOf(text, match.capturedStart()) <= column && column < columnOf(text, match.capturedEnd()))
                return true;
        }
    }
    return false;
}

qint64 ScrivelDefinitionLinkRules::documentHighlightQueryOffset(qint64 offset) const
{
    // With the pointer on `const` in `const Foo()` at offset 0, the query goes out for offset 6.
    if (const auto name = dartConstConstructorClassRangeAtOffset(offset))
        return name->start.value();
    return offset;
}
