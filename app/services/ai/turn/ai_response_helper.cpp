// The response artifacts of an assistant reply: its design text.
#include "services/ai/turn/ai_response_helper.h"

#include "services/ai/core/ai_message_blocks.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <algorithm>
#include <optional>

namespace {

const JsRegex& briefHeadingPattern()
{
    static const JsRegex re(QStringLiteral("(?:^|\\n)#{1,3}\\s*design\\s+brief\\s*\\n"), JsRegex::CaseInsensitive);
    return re;
}

const JsRegex& designHeadingPattern()
{
    static const JsRegex re(QStringLiteral("^#{1,3}[ \\t]*Design(?:[ \\t]+brief)?[ \\t]*$"),
                            JsRegex::Multiline | JsRegex::CaseInsensitive);
    return re;
}

bool isLineTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// The end of a run of one to three "#" at `at`, -1 when the run is longer or
// missing: a fourth "#" is neither the white space nor the letter after it.
qsizetype hashesEnd(QStringView text, qsizetype at)
{
    qsizetype i = at;
    while (i < text.size() && text[i] == u'#')
        ++i;
    return (i == at || i - at > 3) ? -1 : i;
}

enum class Word { no, yes, unsure };

// Whether `word` (lower-case ASCII letters) is at `at` in any case. A
// non-ASCII character where a letter belongs leaves the answer to the
// pattern: caseless matching folds a few of them (the long s) onto ASCII.
Word wordAt(QStringView text, qsizetype at, QStringView word)
{
    if (at + word.size() > text.size()) {
        for (qsizetype i = at; i < text.size(); ++i) {
            if (text[i].unicode() >= 0x80)
                return Word::unsure;
        }
        return Word::no;
    }
    Word answer = Word::yes;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = text[at + i].unicode();
        if (c >= 0x80)
            answer = Word::unsure;
        else if ((c | 0x20) != word[i].unicode() || !((c | 0x20) >= u'a' && (c | 0x20) <= u'z'))
            return Word::no;
    }
    return answer;
}

qsizetype skipWhiteSpace(QStringView text, qsizetype i)
{
    while (i < text.size() && jsIsWhiteSpace(text[i].unicode()))
        ++i;
    return i;
}

qsizetype skipBlanks(QStringView text, qsizetype i)
{
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    return i;
}

// The place after the "#" run and the word "design" of a heading read from
// the "#" at `at`, with white space that `skip` passes between: -1 when the
// line is no such heading, nullopt when only the pattern can tell.
std::optional<qsizetype> afterDesignWord(QStringView text, qsizetype at, qsizetype (*skip)(QStringView, qsizetype))
{
    const qsizetype hashes = hashesEnd(text, at);
    if (hashes < 0)
        return -1;
    const qsizetype i = skip(text, hashes);
    const Word design = wordAt(text, i, u"design");
    if (design != Word::yes)
        return design == Word::no ? std::optional<qsizetype>(-1) : std::nullopt;
    return i + 6;
}

// The brief heading read from the "#" at `at`: its end, -1 when there is none,
// nullopt when only the pattern can tell.
std::optional<qsizetype> briefHeadingAt(QStringView text, qsizetype at)
{
    const std::optional<qsizetype> afterDesign = afterDesignWord(text, at, skipWhiteSpace);
    if (!afterDesign || *afterDesign < 0)
        return afterDesign;
    qsizetype i = skipWhiteSpace(text, *afterDesign);
    if (i == *afterDesign)
        return -1;
    const Word brief = wordAt(text, i, u"brief");
    if (brief != Word::yes)
        return brief == Word::no ? std::optional<qsizetype>(-1) : std::nullopt;
    i += 5;
    qsizetype end = -1;
    for (; i < text.size() && jsIsWhiteSpace(text[i].unicode()); ++i) {
        if (text[i] == u'\n')
            end = i + 1;
    }
    return end;
}

// The "Design" heading line read from the "#" at `at` (a line start): where
// it ends, -1 when it is none, nullopt when only the pattern can tell.
std::optional<qsizetype> designHeadingAt(QStringView text, qsizetype at)
{
    const std::optional<qsizetype> afterDesign = afterDesignWord(text, at, skipBlanks);
    if (!afterDesign || *afterDesign < 0)
        return afterDesign;
    const qsizetype i = *afterDesign;
    const auto lineEndsAt = [&](qsizetype j) { return j == text.size() || isLineTerminator(text[j].unicode()); };
    // "brief" first, as the optional group is tried first.
    const qsizetype blanks = skipBlanks(text, i);
    if (blanks > i) {
        const Word brief = wordAt(text, blanks, u"brief");
        if (brief == Word::unsure)
            return std::nullopt;
        if (brief == Word::yes) {
            const qsizetype end = skipBlanks(text, blanks + 5);
            if (lineEndsAt(end))
                return end;
        }
    }
    return lineEndsAt(blanks) ? blanks : -1;
}

} // namespace

namespace {
// The heading searches by their patterns, for the texts the hand readings
// below leave (line ends other than "\n", letters that fold onto ASCII).
QList<qsizetype> briefHeadingEndsOnAnyText(const QString& text)
{
    QList<qsizetype> ends;
    for (const JsRegexMatch& m : briefHeadingPattern().allMatches(text))
        ends.append(m.end());
    return ends;
}
} // namespace

namespace {

// Every "#" of a text from a place on, found by searching the text.
struct HashesInText {
    QStringView text;
    qsizetype next(qsizetype from) const { return text.indexOf(u'#', from); }
};

// The "#" that start a line, as the message's blocks found them: the
// heading readers below try no other.
struct LineStartHashes {
    const QList<qsizetype>& hashes;
    qsizetype next(qsizetype from) const
    {
        const auto it = std::lower_bound(hashes.cbegin(), hashes.cend(), from);
        return it == hashes.cend() ? -1 : *it;
    }
};

template <class Hashes>
QList<qsizetype> briefHeadingEndsOf(const QString& text, const Hashes& hashes)
{
    const QStringView view(text);
    QList<qsizetype> ends;
    qsizetype searchFrom = 0; // where the next match may begin (the last one's end)
    for (qsizetype at = hashes.next(0); at >= 0; at = hashes.next(at + 1)) {
        // A heading starts the text or follows a line feed that no earlier
        // heading took as its own last character.
        const bool lineStart = at == 0 ? searchFrom == 0 : (view[at - 1] == u'\n' && at - 1 >= searchFrom);
        if (!lineStart || (at > 0 && view[at - 1] == u'#'))
            continue;
        const std::optional<qsizetype> end = briefHeadingAt(view, at);
        if (!end)
            return briefHeadingEndsOnAnyText(text);
        if (*end < 0)
            continue;
        ends.append(*end);
        searchFrom = *end;
        at = *end - 1;
    }
    return ends;
}

} // namespace

QList<qsizetype> AiResponseHelper::designBriefHeadingEnds(const QString& text)
{
    return briefHeadingEndsOf(text, HashesInText{text});
}

QList<qsizetype> AiResponseHelper::designBriefHeadingEnds(const AiMessageBlocks& blocks)
{
    return briefHeadingEndsOf(blocks.text(), LineStartHashes{blocks.lineStartHashes()});
}

namespace {
qsizetype sectionEndOnAnyText(const QString& text, qsizetype from, bool fenceEnds)
{
    static const JsRegex heading(QStringLiteral("\\n#{1,3}\\s"));
    static const JsRegex headingOrFence(QStringLiteral("\\n#{1,3}\\s|\\n```"));
    const JsRegexMatch end = (fenceEnds ? headingOrFence : heading).match(text, from);
    return end.hasMatch() ? end.start() : text.size();
}
} // namespace

qsizetype AiResponseHelper::sectionEnd(const QString& text, qsizetype from, bool fenceEnds)
{
    const QStringView view(text);
    if (from < 0 || from > view.size())
        return sectionEndOnAnyText(text, from, fenceEnds);
    for (qsizetype at = view.indexOf(u'\n', from); at >= 0; at = view.indexOf(u'\n', at + 1)) {
        if (fenceEnds && view.sliced(at + 1).startsWith(u"```"))
            return at;
        const qsizetype hashes = hashesEnd(view, at + 1);
        if (hashes >= 0 && hashes < view.size() && jsIsWhiteSpace(view[hashes].unicode()))
            return at;
    }
    return view.size();
}

namespace {
qsizetype designHeadingEndOnAnyText(const QString& text)
{
    const JsRegexMatch match = designHeadingPattern().match(text);
    return match.hasMatch() ? match.end() : -1;
}
} // namespace

namespace {

template <class Hashes>
qsizetype designHeadingEndOf(const QString& text, const Hashes& hashes)
{
    const QStringView view(text);
    for (qsizetype at = hashes.next(0); at >= 0; at = hashes.next(at + 1)) {
        if (at > 0 && !isLineTerminator(view[at - 1].unicode()))
            continue;
        const std::optional<qsizetype> end = designHeadingAt(view, at);
        if (!end)
            return designHeadingEndOnAnyText(text);
        if (*end >= 0)
            return *end;
    }
    return -1;
}

} // namespace

qsizetype AiResponseHelper::designHeadingEnd(const QString& text)
{
    return designHeadingEndOf(text, HashesInText{text});
}

qsizetype AiResponseHelper::designHeadingEnd(const AiMessageBlocks& blocks)
{
    return designHeadingEndOf(blocks.text(), LineStartHashes{blocks.lineStartHashes()});
}

namespace {

// `designBody`: the body of the first closed design block, if any.
// `headingEnd`: where the first design heading ends, read on first use.
template <class HeadingEnd>
AiResponseArtifacts artifactsOf(const QString& text, const std::optional<QStringView>& designBody,
                                HeadingEnd&& headingEnd)
{
    AiResponseArtifacts artifacts;
    if (designBody) {
        artifacts.designText = jsTrim(*designBody);
        return artifacts;
    }
    const qsizetype start = headingEnd();
    if (start < 0)
        return artifacts;
    const qsizetype end = AiResponseHelper::sectionEnd(text, start, false);
    artifacts.designText = jsTrim(QStringView(text).mid(start, end - start));
    return artifacts;
}

} // namespace

AiResponseArtifacts AiResponseHelper::parse(const QString& text)
{
    if (jsIsBlank(text))
        return {};
    static const JsRegex designBlock(QStringLiteral("```orvane-design\\s*\\n([\\s\\S]*?)```"), JsRegex::Multiline);
    const JsRegexMatch block = designBlock.match(text);
    return artifactsOf(text, block.hasMatch() ? std::optional(block.capturedView(1)) : std::nullopt,
                       [&] { return designHeadingEnd(text); });
}

AiResponseArtifacts AiResponseHelper::parse(const AiMessageBlocks& blocks)
{
    if (jsIsBlank(blocks.text()))
        return {};
    const QList<AiMessageBlocks::Span>& designs = blocks.closed(AiMessageBlocks::Kind::design);
    return artifactsOf(blocks.text(),
                       designs.isEmpty() ? std::nullopt : std::optional(blocks.bodyView(designs.constFirst())),
                       [&] { return designHeadingEnd(blocks); });
}
