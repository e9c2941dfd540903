// To-do labels as the checklist shows them.
#include "services/ai/display/ai_todo_verify_label_helper.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "services/project/ai_analyzer_helper.h"
#include "services/ai/context/ai_project_stack_helper.h"
#include "services/project/ai_line_start.h"

#include <QHash>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Whether the patterns below would leave `text` as it is: nothing to trim, no
// parenthesis, and each white space a single space before a word (not before
// "," or "."). False also when `text` holds nothing but white space.
bool isPlainLabel(QStringView text)
{
    const qsizetype n = text.size();
    if (n == 0 || jsIsWhiteSpace(text[0].unicode()) || jsIsWhiteSpace(text[n - 1].unicode()))
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        // Printable ASCII is never white space: most characters stop here.
        const char16_t c = text[i].unicode();
        if (c > u' ' && c < 0x80) {
            if (c == u'(')
                return false;
            continue;
        }
        if (c == u' ') {
            // Not the last character: that one is no white space.
            const char16_t next = text[i + 1].unicode();
            const bool beforeWord =
                next > u' ' && next < 0x80 ? next != u',' && next != u'.' : !jsIsWhiteSpace(next);
            if (!beforeWord)
                return false;
            continue;
        }
        if (jsIsWhiteSpace(c))
            return false;
    }
    return true;
}

// The spacing rules, on labels the one-pass reading leaves.
QString cleanupSpacing(const QString& text)
{
    static const JsRegex emptyParens(QStringLiteral("\\(\\s*\\)"));
    static const JsRegex spaces(QStringLiteral("\\s{2,}"));
    static const JsRegex spaceBeforePunctuation(QStringLiteral("\\s+([,.])"));
    QString cleaned = emptyParens.replaceAll(text, u"");
    cleaned = spaces.replaceAll(cleaned, u" ");
    cleaned = spaceBeforePunctuation.replaceAll(cleaned, [](const JsRegexMatch& m) { return m.captured(1); });
    return jsTrim(cleaned);
}

bool looksLikeVerifyTodo(const QString& text)
{
    const QString lower = text.toLower();
    return lower.contains(u"verify") || lower.contains(u"web check") || lower.contains(u"dart analyze")
           || lower.contains(u"orvane_verify");
}

// Whether ASCII `text` holds `needle` (lower case) in any case: what a
// case-insensitive search finds there, without folding every character.
bool containsAsciiCaseless(QStringView text, QLatin1StringView needle)
{
    const qsizetype m = needle.size();
    for (qsizetype i = 0; i + m <= text.size(); ++i) {
        qsizetype k = 0;
        for (; k < m; ++k) {
            char16_t c = text[i + k].unicode();
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + (u'a' - u'A'));
            if (c != char16_t(needle[k].unicode()))
                break;
        }
        if (k == m)
            return true;
    }
    return false;
}

// Whether the stack rewording could change `text`: each of its patterns holds
// one of these words (matched case-insensitively, so a wider net is harmless).
bool mayNameAVerifyStep(const QString& text)
{
    static constexpr QLatin1StringView words[] = {QLatin1StringView("verify"), QLatin1StringView("web check"),
                                                  QLatin1StringView("dart analyze"),
                                                  QLatin1StringView("match project stack")};
    // One pass over an ASCII text: a word can start only where its first
    // letter stands, in either case. Any other text goes to the library's
    // caseless search, which folds beyond ASCII.
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            return std::any_of(std::begin(words), std::end(words),
                               [&](QLatin1StringView word) { return text.contains(word, Qt::CaseInsensitive); });
        }
        const char16_t lower = aiLowerAscii(c);
        if (lower != u'v' && lower != u'w' && lower != u'd' && lower != u'm')
            continue;
        for (const QLatin1StringView word : words) {
            if (char16_t(word.front().unicode()) == lower && word.size() <= n - i
                && containsAsciiCaseless(QStringView(text).sliced(i, word.size()), word))
                return true;
        }
    }
    return false;
}

QString rewordForStack(const QString& trimmed, const QString& typeId)
{
    using Flag = JsRegex::Flag;
    static const JsRegex genericCombo(u"web check or dart analyze[^)]*", Flag::CaseInsensitive);
    static const JsRegex genericComboReversed(u"dart analyze or web check[^)]*", Flag::CaseInsensitive);
    static const JsRegex matchProjectStack(u"\\s*[\u2014\u2013-]\\s*match project stack\\s*", Flag::CaseInsensitive);
    static const JsRegex flutterCommands(u"\\bdart analyze\\b|\\bflutter analyze\\b|\\bflutter test\\b",
                                         Flag::CaseInsensitive);
    static const JsRegex orWebCheck(u"\\bor\\s+web check\\b", Flag::CaseInsensitive);
    static const JsRegex webCheckTwice(u"web check\\s*/\\s*web check", Flag::CaseInsensitive);
    static const JsRegex webCheck(u"\\bweb check\\b", Flag::CaseInsensitive);

    const QString command = AiAnalyzerHelper::verifyCommandFor(typeId);
    QString text = genericCombo.replaceAll(trimmed, command);
    text = genericComboReversed.replaceAll(text, command);
    text = matchProjectStack.replaceAll(text, u"");
    if (looksLikeVerifyTodo(text)) {
        if (AiProjectStackHelper::isWebStack(typeId)) {
            text = flutterCommands.replaceAll(text, u"web check");
            text = orWebCheck.replaceAll(text, u"");
            text = webCheckTwice.replaceAll(text, u"web check");
        } else {
            text = webCheck.replaceAll(text, command);
        }
    }
    return text;
}

// How one pass over a label reads it, for the usual label: printable ASCII at
// both ends (nothing to trim) and ASCII throughout.
enum class AsciiLabel { beyondAscii, mayReword, plain, spaced };

// mayNameAVerifyStep and isPlainLabel in one pass. `text` starts and ends with
// printable ASCII. A character beyond ASCII stops the pass: such a label is
// read by the two passes, whose caseless search folds beyond ASCII.
AsciiLabel readAsciiLabel(QStringView text)
{
    static constexpr QLatin1StringView words[] = {QLatin1StringView("verify"), QLatin1StringView("web check"),
                                                  QLatin1StringView("dart analyze"),
                                                  QLatin1StringView("match project stack")};
    const qsizetype n = text.size();
    const char16_t* const units = text.utf16();
    bool plain = true;
    // The reading of the character at `i`: whether the pass ends there.
    const auto stopsAt = [&](qsizetype i) __attribute__((always_inline)) {
        const char16_t c = units[i];
        if (c >= 0x80)
            return true;
        if (c > u' ') {
            if (c == u'(') {
                plain = false;
                return false;
            }
            const char16_t lower = aiLowerAscii(c);
            if (lower != u'v' && lower != u'w' && lower != u'd' && lower != u'm')
                return false;
            for (const QLatin1StringView word : words) {
                if (char16_t(word.front().unicode()) == lower && word.size() <= n - i
                    && containsAsciiCaseless(text.sliced(i, word.size()), word))
                    return true;
            }
            return false;
        }
        if (c == u' ') {
            // Not the last character: that one is printable. A next one
            // beyond ASCII ends the pass when it is read.
            const char16_t next = units[i + 1];
            if (next == u',' || next == u'.' || (next < 0x80 && jsIsWhiteSpace(next)))
                plain = false;
            return false;
        }
        if (jsIsWhiteSpace(c))
            plain = false;
        return false;
    };
    // Where the pass ended: a character beyond ASCII, or a verification word.
    const auto ended = [&](qsizetype i) {
        return units[i] >= 0x80 ? AsciiLabel::beyondAscii : AsciiLabel::mayReword;
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight places a step: only the characters the reading reacts to (a
    // space or control character, one beyond ASCII, a parenthesis, the first
    // letter of a verification word in either case) are visited, in order.
    const __m128i lastSpace = _mm_set1_epi16(short(u' '));
    const __m128i pastAscii = _mm_set1_epi16(short(0xFF80));
    const __m128i caseBit = _mm_set1_epi16(short(0x20));
    const __m128i parenthesis = _mm_set1_epi16(short(u'('));
    const __m128i v = _mm_set1_epi16(short(u'v'));
    const __m128i w = _mm_set1_epi16(short(u'w'));
    const __m128i d = _mm_set1_epi16(short(u'd'));
    const __m128i m = _mm_set1_epi16(short(u'm'));
    for (; n - i >= 8; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        // At most a space saturates to zero when a space is taken off.
        const __m128i spaceOrControl = _mm_cmpeq_epi16(_mm_subs_epu16(block, lastSpace), _mm_setzero_si128());
        const __m128i beyond = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(block, pastAscii), _mm_setzero_si128()),
                                                _mm_set1_epi16(-1));
        const __m128i lower = _mm_or_si128(block, caseBit);
        const __m128i initial = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(lower, v), _mm_cmpeq_epi16(lower, w)),
                                             _mm_or_si128(_mm_cmpeq_epi16(lower, d), _mm_cmpeq_epi16(lower, m)));
        const __m128i marks = _mm_or_si128(_mm_or_si128(spaceOrControl, beyond),
                                           _mm_or_si128(_mm_cmpeq_epi16(block, parenthesis), initial));
        // One bit a place.
        for (unsigned mask = unsigned(_mm_movemask_epi8(marks)) & 0x5555u; mask != 0; mask &= mask - 1) {
            const qsizetype at = i + __builtin_ctz(mask) / 2;
            if (stopsAt(at))
                return ended(at);
        }
    }
#endif
    for (; i < n; ++i) {
        if (stopsAt(i))
            return ended(i);
    }
    return plain ? AsciiLabel::plain : AsciiLabel::spaced;
}

bool isPrintableAscii(QChar c)
{
    return c.unicode() > u' ' && c.unicode() < 0x80;
}

// The stack's rewording of a trimmed label that may name a verification step.
QString rewordedLabel(const QString& trimmed, const std::optional<QString>& projectTypeId)
{
    // The same few verification labels come back in every checklist of a
    // reply and in every parse of it while it streams: each is reworded
    // once per thread and stack. The rewording reads nothing but the
    // label and the stack. At most a few hundred short labels are kept;
    // a long one is reworded every time.
    constexpr qsizetype keptLabels = 256;
    constexpr qsizetype keptLabelLength = 512;
    const QString typeId = projectTypeId.value_or(QString());
    if (trimmed.size() > keptLabelLength)
        return cleanupSpacing(rewordForStack(trimmed, typeId));
    thread_local QHash<std::pair<QString, QString>, QString> reworded;
    std::pair<QString, QString> key(typeId, trimmed);
    if (const auto known = reworded.constFind(key); known != reworded.constEnd())
        return *known;
    if (reworded.size() >= keptLabels)
        reworded.clear();
    return *reworded.insert(std::move(key), cleanupSpacing(rewordForStack(trimmed, typeId)));
}

// The label read in separate passes (trim, verification words, spacing):
// what labels beyond ASCII, or with something to trim, take.
QString normalizedByPasses(const QString& label, const std::optional<QString>& projectTypeId)
{
    if (jsIsBlank(label))
        return label;
    // A label with nothing to trim is shared, not copied.
    const QString trimmed = jsTrimmedView(label).size() == label.size() ? label : jsTrim(label);
    if (mayNameAVerifyStep(trimmed))
        return rewordedLabel(trimmed, projectTypeId);
    if (isPlainLabel(trimmed))
        return trimmed;
    return cleanupSpacing(trimmed);
}

} // namespace

QString AiTodoVerifyLabelHelper::normalize(const QString& label, const std::optional<QString>& projectTypeId)
{
    // The usual label, read in one pass; it is shared, not copied.
    if (const qsizetype n = label.size(); n > 0 && isPrintableAscii(label[0]) && isPrintableAscii(label[n - 1])) {
        switch (readAsciiLabel(label)) {
        case AsciiLabel::plain:
            return label;
        case AsciiLabel::spaced:
            return cleanupSpacing(label);
        case AsciiLabel::mayReword:
            return rewordedLabel(label, projectTypeId);
        case AsciiLabel::beyondAscii:
            break;
        }
    }
    return normalizedByPasses(label, projectTypeId);
}

QString AiTodoVerifyLabelHelper::Testing::normalizeByPasses(const QString& label,
                                                           const std::optional<QString>& projectTypeId)
{
    return normalizedByPasses(label, projectTypeId);
}
