#include "kernels/js/js_regex.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// ECMAScript WhiteSpace and LineTerminator, as the body of a PCRE2 class.
const QString spaceSet = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
const QString lineTerminatorSet = QStringLiteral("\\n\\r\\x{2028}\\x{2029}");
// Any character, surrogate halves included once the subject is made valid.
const QString anyCharacter = QStringLiteral("[\\s\\S]");

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool hasHexRun(QStringView pattern, qsizetype from, qsizetype count)
{
    if (from + count > pattern.size())
        return false;
    for (qsizetype i = from; i < from + count; ++i) {
        if (!isHex(pattern[i]))
            return false;
    }
    return true;
}

// Rewrites one escape (the backslash at `i`) that has the same meaning inside
// and outside a class. Returns the rewritten text and advances `i` past it.
// `inClass` changes only \b (backspace inside a class).
QString rewriteEscape(QStringView pattern, qsizetype& i, bool inClass)
{
    if (i + 1 >= pattern.size()) {
        // A trailing backslash is a syntax error for a script engine as well;
        // hand it to PCRE2 so the pattern is reported invalid.
        ++i;
        return QStringLiteral("\\");
    }
    const QChar c = pattern[i + 1];
    i += 2;
    switch (c.unicode()) {
    case u'd':
    case u'D':
    case u'w':
    case u'W':
    case u'f':
    case u'n':
    case u'r':
    case u't':
        return QStringLiteral("\\") + c;
    case u'b':
        return inClass ? QStringLiteral("\\x{08}") : QStringLiteral("\\b");
    case u'B':
        return inClass ? QStringLiteral("B") : QStringLiteral("\\B");
    case u'v':
        return QStringLiteral("\\x{0B}");
    case u'0':
        if (i < pattern.size() && pattern[i].isDigit())
            return QStringLiteral("\\0"); // legacy octal; PCRE2 reads it the same way
        return QStringLiteral("\\x{00}");
    case u'u':
        if (hasHexRun(pattern, i, 4)) {
            const QString hex = pattern.sliced(i, 4).toString();
            i += 4;
            return QStringLiteral("\\x{") + hex + u'}';
        }
        return QStringLiteral("u");
    case u'x':
        if (hasHexRun(pattern, i, 2)) {
            const QString hex = pattern.sliced(i, 2).toString();
            i += 2;
            return QStringLiteral("\\x{") + hex + u'}';
        }
        return QStringLiteral("x");
    case u'c':
        if (i < pattern.size() && pattern[i].isLetter() && pattern[i].unicode() < 128) {
            const QChar letter = pattern[i];
            ++i;
            return QStringLiteral("\\c") + letter.toUpper();
        }
        // Not a control escape: the backslash is a literal character.
        return QStringLiteral("\\\\c");
    case u'k':
        if (!inClass && i < pattern.size() && pattern[i] == u'<')
            return QStringLiteral("\\k");
        return QStringLiteral("k");
    default:
        break;
    }
    if (c.isDigit()) {
        if (inClass)
            return QStringLiteral("\\") + c;
        QString digits = QStringLiteral("\\") + c;
        while (i < pattern.size() && pattern[i].isDigit())
            digits += pattern[i++];
        return digits;
    }
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        return QString(c); // identity escape: the letter itself
    return QStringLiteral("\\") + c;
}

struct ClassParts {
    QString body;        // PCRE2 class body without \s / \S
    bool space = false;  // \s appeared
    bool nonSpace = false; // \S appeared
};

// Rewrites a class that starts with "[" at `i`; advances `i` past its "]".
QString rewriteClass(QStringView pattern, qsizetype& i)
{
    ++i; // "["
    bool negated = false;
    if (i < pattern.size() && pattern[i] == u'^') {
        negated = true;
        ++i;
    }
    ClassParts parts;
    bool closed = false;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (c == u']') {
            ++i;
            closed = true;
            break;
        }
        if (c == u'\\' && i + 1 < pattern.size()) {
            const QChar e = pattern[i + 1];
            if (e == u's') {
                parts.space = true;
                i += 2;
                continue;
            }
            if (e == u'S') {
                parts.nonSpace = true;
                i += 2;
                continue;
            }
            parts.body += rewriteEscape(pattern, i, true);
            continue;
        }
        if (c == u'[') {
            parts.body += QStringLiteral("\\["); // no POSIX classes in ECMAScript
        } else {
            parts.body += c;
        }
        ++i;
    }
    if (!closed)
        return QStringLiteral("["); // unterminated: let PCRE2 report it

    QString positive = parts.body;
    if (parts.space) {
        // A "-" that was literal at an edge of the class would become a range
        // against the appended set ("[\s(-]" -> "[(-\t...]"): keep it literal.
        if (positive.startsWith(u'-'))
            positive.replace(0, 1, QStringLiteral("\\-"));
        if (positive.endsWith(u'-') && !positive.endsWith(QStringLiteral("\\-")))
            positive.replace(positive.size() - 1, 1, QStringLiteral("\\-"));
        positive += spaceSet;
    }
    if (!parts.nonSpace) {
        if (positive.isEmpty())
            return negated ? anyCharacter : QStringLiteral("(?!)");
        return (negated ? QStringLiteral("[^") : QStringLiteral("[")) + positive + u']';
    }
    // \S inside a class: PCRE2 cannot put a negated set into a set, so spell
    // the union (or, negated, the difference) out.
    if (parts.space)
        return negated ? QStringLiteral("(?!)") : anyCharacter;
    const QString nonSpace = QStringLiteral("[^") + spaceSet + u']';
    if (!negated) {
        if (positive.isEmpty())
            return nonSpace;
        return QStringLiteral("(?:") + nonSpace + QStringLiteral("|[") + positive + QStringLiteral("])");
    }
    const QString spaces = QStringLiteral("[") + spaceSet + u']';
    if (positive.isEmpty())
        return spaces;
    return QStringLiteral("(?![") + positive + QStringLiteral("])") + spaces;
}

QString translate(QStringView pattern, JsRegex::Flags flags)
{
    const bool multiline = flags.testFlag(JsRegex::Multiline);
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        switch (c.unicode()) {
        case u'\\':
            if (i + 1 < pattern.size() && pattern[i + 1] == u's') {
                out += QStringLiteral("[") + spaceSet + u']';
                i += 2;
            } else if (i + 1 < pattern.size() && pattern[i + 1] == u'S') {
                out += QStringLiteral("[^") + spaceSet + u']';
                i += 2;
            } else {
                out += rewriteEscape(pattern, i, false);
            }
            break;
        case u'[':
            out += rewriteClass(pattern, i);
            break;
        case u'.':
            out += flags.testFlag(JsRegex::DotAll) ? anyCharacter
                                                   : QStringLiteral("[^") + lineTerminatorSet + u']';
            ++i;
            break;
        case u'^':
            out += multiline ? QStringLiteral("(?:\\A|(?<=[") + lineTerminatorSet + QStringLiteral("]))")
                             : QStringLiteral("\\A");
            ++i;
            break;
        case u'$':
            out += multiline ? QStringLiteral("(?=[") + lineTerminatorSet + QStringLiteral("]|\\z)")
                             : QStringLiteral("\\z");
            ++i;
            break;
        default:
            out += c;
            ++i;
            break;
        }
    }
    return out;
}

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The index of the first surrogate code unit, or n. Sixteen units per step
// where SSE2 is there (every x86-64 processor): a subject of a whole reply is
// checked on every call, and a unit-by-unit loop made that check the largest
// cost of a search.
qsizetype firstSurrogate(const char16_t* data, qsizetype n)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 8));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(_mm_and_si128(a, mask), surrogate),
                                         _mm_cmpeq_epi16(_mm_and_si128(b, mask), surrogate));
        if (_mm_movemask_epi8(hit) != 0)
            break;
    }
#endif
    while (i < n && (data[i] & 0xF800) != 0xD800)
        ++i;
    return i;
}

// PCRE2 reads the subject as UTF-16 and refuses unpaired surrogates, which a
// script engine matches like any other code unit. Each one becomes U+FFFD in a
// copy of the same length, so every offset stays valid for the original text.
QString matchableSubject(const QString& text)
{
    const qsizetype n = text.size();
    const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
    // Most subjects hold no surrogate at all, and most calls search a whole
    // reply: a wide pass finds the first one, and the careful walk starts there.
    const qsizetype first = firstSurrogate(data, n);
    if (first == n)
        return text;
    QString copy;
    for (qsizetype i = first; i < n; ++i) {
        const char16_t c = data[i];
        bool lone = false;
        if (isHigh(c)) {
            if (i + 1 < n && isLow(data[i + 1]))
                ++i;
            else
                lone = true;
        } else if (isLow(c)) {
            lone = true;
        }
        if (lone) {
            if (copy.isNull())
                copy = text;
            copy[i] = QChar(0xFFFD);
        }
    }
    return copy.isNull() ? text : copy;
}

} // namespace

// Builds matches for the walks below (the constructor is private to the classes).
struct JsRegexMatchAccess {
    static JsRegexMatch make(const QString& subject, QRegularExpressionMatch match)
    {
        return JsRegexMatch(subject, std::move(match));
    }
};

namespace {

// matchableSubject leaves no unpaired surrogate, so PCRE2's own validity
// check (a pass over the whole subject on every call) would only repeat it.
constexpr QRegularExpression::MatchOptions validSubject = QRegularExpression::DontCheckSubjectStringMatchOption;

// A search may not start between the halves of a pair.
qsizetype startOffset(const QString& subject, qsizetype from)
{
    if (from > 0 && from < subject.size() && subject[from].isLowSurrogate() && subject[from - 1].isHighSurrogate())
        return from + 1;
    return from;
}

} // namespace

bool JsRegexMatch::hasCaptured(int group) const
{
    return m_match.hasMatch() && m_match.hasCaptured(group);
}

qsizetype JsRegexMatch::start(int group) const
{
    return hasCaptured(group) ? m_match.capturedStart(group) : -1;
}

qsizetype JsRegexMatch::end(int group) const
{
    return hasCaptured(group) ? m_match.capturedEnd(group) : -1;
}

qsizetype JsRegexMatch::length(int group) const
{
    return hasCaptured(group) ? m_match.capturedLength(group) : 0;
}

QStringView JsRegexMatch::capturedView(int group) const
{
    if (!hasCaptured(group))
        return {};
    return QStringView(m_subject).sliced(m_match.capturedStart(group), m_match.capturedLength(group));
}

QString JsRegexMatch::captured(int group) const
{
    return capturedView(group).toString();
}

QString JsRegexMatch::captured(QStringView name) const
{
    if (!m_match.hasMatch())
        return {};
    const qsizetype start = m_match.capturedStart(name);
    if (start < 0)
        return {};
    return m_subject.mid(start, m_match.capturedLength(name));
}

JsRegex::JsRegex(QStringView pattern, Flags flags)
    : m_pattern(pattern.toString()), m_flags(flags)
{
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (flags.testFlag(CaseInsensitive))
        options |= QRegularExpression::CaseInsensitiveOption;
    QString translated = translate(pattern, flags);
    if (flags.testFlag(Bounded))
        translated.prepend(QStringLiteral("(*LIMIT_MATCH=%1)").arg(boundedMatchSteps));
    m_regex = QRegularExpression(translated, options);
    // Compile now, so that sharing a pattern between threads never compiles lazily.
    m_regex.optimize();
}

JsRegexMatch JsRegex::match(const QString& text, qsizetype from) const
{
    if (from < 0 || from > text.size() || !m_regex.isValid())
        return {};
    const QString subject = matchableSubject(text);
    return JsRegexMatch(text, m_regex.match(subject, startOffset(subject, from), QRegularExpression::NormalMatch, validSubject));
}

bool JsRegex::hasMatch(const QString& text, qsizetype from) const
{
    if (from < 0 || from > text.size() || !m_regex.isValid())
        return false;
    const QString subject = matchableSubject(text);
    return m_regex.match(subject, startOffset(subject, from), QRegularExpression::NormalMatch, validSubject).hasMatch();
}

namespace {

// Every match in order, as a global script pattern finds them; `found` returns
// false to stop. The walk the list, last-match and replace forms share, so
// none of them has to hold every match at once.
template <class Found>
void forEachMatch(const QRegularExpression& regex, const QString& text, Found&& found)
{
    if (!regex.isValid())
        return;
    const QString subject = matchableSubject(text);
    qsizetype from = 0;
    while (from <= subject.size()) {
        JsRegexMatch match = JsRegexMatchAccess::make(
            text, regex.match(subject, startOffset(subject, from), QRegularExpression::NormalMatch, validSubject));
        if (!match.hasMatch())
            break;
        const qsizetype end = match.end();
        from = match.length() == 0 ? end + 1 : end;
        if (!found(std::move(match)))
            break;
    }
}

} // namespace

QList<JsRegexMatch> JsRegex::allMatches(const QString& text) const
{
    QList<JsRegexMatch> matches;
    forEachMatch(m_regex, text, [&](JsRegexMatch&& match) {
        matches.append(std::move(match));
        return true;
    });
    return matches;
}

JsRegexMatch JsRegex::lastMatch(const QString& text) const
{
    JsRegexMatch last;
    forEachMatch(m_regex, text, [&](JsRegexMatch&& match) {
        last = std::move(match);
        return true;
    });
    return last;
}

namespace {

// `replace(out, match)` appends the replacement of one match to `out`.
template <class Replace>
QString replaceEach(const QRegularExpression& regex, const QString& text, Replace&& replace)
{
    QString out;
    qsizetype copied = 0;
    bool any = false;
    forEachMatch(regex, text, [&](JsRegexMatch&& match) {
        if (!any) {
            out.reserve(text.size());
            any = true;
        }
        out += QStringView(text).sliced(copied, match.start() - copied);
        replace(out, match);
        copied = match.end();
        return true;
    });
    if (!any)
        return text;
    out += QStringView(text).sliced(copied);
    return out;
}

} // namespace

QString JsRegex::replaceAll(const QString& text, QStringView replacement) const
{
    return replaceEach(m_regex, text, [&](QString& out, const JsRegexMatch&) { out += replacement; });
}

QString JsRegex::replaceAll(const QString& text, const std::function<QString(const JsRegexMatch&)>& replace) const
{
    return replaceEach(m_regex, text, [&](QString& out, const JsRegexMatch& match) { out += replace(match); });
}

QString JsRegex::replaceFirst(const QString& text, QStringView replacement) const
{
    const JsRegexMatch m = match(text);
    if (!m.hasMatch())
        return text;
    QString out = text;
    out.replace(m.start(), m.length(), replacement.toString());
    return out;
}

QStringList JsRegex::split(const QString& text) const
{
    QStringList pieces;
    if (!m_regex.isValid())
        return {text};
    const QString subject = matchableSubject(text);
    if (text.isEmpty()) {
        // An empty text splits into nothing only when the pattern matches it.
        if (!m_regex.match(subject, 0, QRegularExpression::NormalMatch, validSubject).hasMatch())
            pieces.append(text);
        return pieces;
    }
    qsizetype pieceStart = 0;
    qsizetype from = 0;
    while (from < subject.size()) {
        JsRegexMatch found(text, m_regex.match(subject, startOffset(subject, from), QRegularExpression::NormalMatch, validSubject));
        if (!found.hasMatch() || found.start() >= subject.size())
            break;
        const qsizetype end = found.end();
        if (end == pieceStart) { // an empty match where the piece starts
            from = found.start() + 1;
            continue;
        }
        pieces.append(text.mid(pieceStart, found.start() - pieceStart));
        for (int g = 1; g <= found.lastGroup(); ++g)
            pieces.append(found.captured(g));
        pieceStart = end;
        from = found.length() == 0 ? end + 1 : end;
    }
    pieces.append(text.mid(pieceStart));
    return pieces;
}
