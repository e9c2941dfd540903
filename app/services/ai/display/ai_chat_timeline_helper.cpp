// The timeline of one assistant message.
#include "services/ai/display/ai_chat_timeline_helper.h"

#include "services/ai/turn/ai_activity_helper.h"
#include "services/ai/turn/ai_agent_work_block_helper.h"
#include "services/ai/core/ai_block_parse_cache.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/core/ai_message_blocks.h"
#include "services/ai/display/mermaid_diagram_helper.h"
#include "services/project/ai_line_start.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

struct OrderedSegment {
    qsizetype position = 0;
    AiChatTimelineItem item;
};

struct ThinkingBody {
    std::optional<qint64> durationMs;
    QString text;
};

struct OpenThinkingBody {
    ThinkingBody body;
    bool isOpen = false;
    qsizetype position = 0;
};

const JsRegex& thinkingClosed()
{
    static const JsRegex pattern(QStringLiteral("```(?:orvane-thinking|thinking)\\s*\\n([\\s\\S]*?)```"),
                                 JsRegex::Multiline);
    return pattern;
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\u2028' || c == u'\u2029';
}

struct DurationLine {
    qsizetype start = 0;
    qsizetype end = 0;
    QStringView digits;
};

// The matches of `^duration_ms:\s*(\d+)\s*$` (multiline) in text order, read
// as the pattern reads them: the white space after the number runs on to the
// last line end it can reach, across blank lines too.
using DurationLines = QVarLengthArray<DurationLine, 2>;

DurationLines durationLines(QStringView body)
{
    static constexpr QStringView label = u"duration_ms:";
    DurationLines lines;
    // The label holds one colon, at its end: each colon (found by the
    // vectorised search) marks at most one place of the label.
    for (qsizetype colon = aiIndexOfChar(body, u':', label.size() - 1); colon >= 0;
         colon = aiIndexOfChar(body, u':', colon + 1)) {
        const qsizetype at = colon - (label.size() - 1);
        if (at > 0 && !isLineEnd(body[at - 1]))
            continue;
        if (!std::equal(label.begin(), label.end(), body.begin() + at))
            continue;
        if (!lines.isEmpty() && at < lines.back().end)
            continue;
        qsizetype i = at + label.size();
        while (i < body.size() && jsIsWhiteSpace(body[i].unicode()))
            ++i;
        const qsizetype digitsStart = i;
        while (i < body.size() && body[i] >= u'0' && body[i] <= u'9')
            ++i;
        if (i == digitsStart)
            continue;
        const qsizetype digitsEnd = i;
        qsizetype spaceEnd = i;
        while (spaceEnd < body.size() && jsIsWhiteSpace(body[spaceEnd].unicode()))
            ++spaceEnd;
        // `\s*$`: the farthest place within the white space at a line end or the text's end.
        qsizetype end = spaceEnd;
        while (end > digitsEnd && end < body.size() && !isLineEnd(body[end]))
            --end;
        if (end < body.size() && !isLineEnd(body[end]))
            continue;
        lines.append(DurationLine{at, end, body.sliced(digitsStart, digitsEnd - digitsStart)});
    }
    return lines;
}

// The first line's number (ASCII digits), none when it does not fit.
std::optional<qint64> durationOf(const DurationLines& lines)
{
    if (lines.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : lines.front().digits) {
        const int digit = c.unicode() - u'0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// `body` without its duration lines, in `storage` unless a part of `body` is it.
QStringView withoutDurationLines(QStringView body, const DurationLines& lines, QString& storage)
{
    if (lines.isEmpty())
        return body;
    // The usual place: one line closing the body.
    if (lines.size() == 1 && lines.front().end == body.size())
        return body.first(lines.front().start);
    storage.reserve(body.size());
    qsizetype copied = 0;
    for (const DurationLine& line : lines) {
        storage += body.sliced(copied, line.start - copied);
        copied = line.end;
    }
    storage += body.sliced(copied);
    return storage;
}

// Whether the body without `lines` cleans to the clean prose of the whole
// body: the clean-up drops a duration line as a work line, so taking out none,
// or one that closes the body on a line of its own (after a line feed, where
// the clean-up splits lines), leaves the same lines to read. A number on a
// line after its label ("duration_ms:", a line feed, "2400") is not such a
// line: the clean-up drops the label's line and keeps the number's.
bool cleansAsWholeBody(QStringView body, const DurationLines& lines)
{
    if (lines.isEmpty())
        return true;
    if (lines.size() != 1 || lines.front().end != body.size())
        return false;
    const DurationLine& line = lines.front();
    const qsizetype digitsEnd = qsizetype(line.digits.data() - body.data()) + line.digits.size();
    if (aiIndexOfChar(body.sliced(line.start, digitsEnd - line.start), u'\n') >= 0)
        return false;
    return line.start == 0 || body[line.start - 1] == u'\n';
}

// `wholeProse`: sanitizeThinkingProse(body) when the caller has it.
ThinkingBody parseThinkingBody(QStringView body, const QString* wholeProse = nullptr)
{
    ThinkingBody parsed;
    const DurationLines lines = durationLines(body);
    parsed.durationMs = durationOf(lines);
    if (wholeProse && cleansAsWholeBody(body, lines)) {
        parsed.text = AiChatDisplayHelper::flowThinkingProseForDisplay(*wholeProse);
        return parsed;
    }
    QString storage;
    const QStringView rest = withoutDurationLines(body, lines, storage);
    parsed.text = AiChatDisplayHelper::flowThinkingProseForDisplay(AiChatDisplayHelper::sanitizeThinkingProse(rest));
    return parsed;
}

// A thinking body still open: `raw` runs from the opener's line break to the
// end of the text, and is cut where a fence line closes it after all.
OpenThinkingBody openThinkingFrom(qsizetype position, QStringView raw)
{
    QStringView body = raw;
    OpenThinkingBody open;
    open.position = position;
    const qsizetype closer = body.indexOf(u"\n```");
    if (closer >= 0) {
        body = body.first(closer);
        open.isOpen = false;
    } else {
        open.isOpen = true;
    }
    open.body = parseThinkingBody(body);
    return open;
}

// A block's body: a part of the message text, which outlives the timeline's reading.
struct PlacedBody {
    qsizetype start = 0;
    QStringView body;
};

// The blocks the timeline places, as found in the text or in its blocks.
struct TimelineSources {
    QList<PlacedBody> closedThinking;
    // The last thinking opener of the text with the body behind it, when
    // that opener is complete.
    std::optional<PlacedBody> lastThinking;
    QList<PlacedBody> mermaid;
    // Readings of unchanged blocks kept from earlier parses.
    AiBlockParseCache* cache = nullptr;
    // The clean prose of each closed thinking body, when the caller read it.
    const QStringList* thinkingProse = nullptr;
};

// The closed thinking block `index` of the sources, whose body is `body`.
ThinkingBody closedThinkingBody(const TimelineSources& sources, qsizetype index, QStringView body)
{
    const QString* wholeProse = sources.thinkingProse ? &sources.thinkingProse->at(index) : nullptr;
    if (!sources.cache)
        return parseThinkingBody(body, wholeProse);
    return sources.cache->get<ThinkingBody>(AiBlockParseCache::Reading::timelineThinking, body.toString(),
                                            [&] { return parseThinkingBody(body, wholeProse); });
}

// The first group of a match in `text`, as a part of `text`.
QStringView bodyOf(const QString& text, const JsRegexMatch& match)
{
    return QStringView(text).sliced(match.start(1), match.length(1));
}

TimelineSources sourcesOf(const QString& text)
{
    TimelineSources sources;
    for (const JsRegexMatch& match : thinkingClosed().allMatches(text))
        sources.closedThinking.append({match.start(), bodyOf(text, match)});
    const qsizetype position = std::max(text.lastIndexOf(QLatin1String("```orvane-thinking")),
                                        text.lastIndexOf(QLatin1String("```thinking")));
    if (position >= 0) {
        static const JsRegex thinkingOpen(QStringLiteral("```(?:orvane-thinking|thinking)\\s*\\n([\\s\\S]*)$"),
                                          JsRegex::Multiline);
        const JsRegexMatch match = thinkingOpen.match(text, position);
        if (match.hasMatch() && match.start() == position)
            sources.lastThinking = PlacedBody{position, bodyOf(text, match)};
    }
    static const JsRegex mermaidClosed(QStringLiteral("```mermaid\\s*\\n([\\s\\S]*?)```"), JsRegex::Multiline);
    for (const JsRegexMatch& match : mermaidClosed.allMatches(text))
        sources.mermaid.append({match.start(), bodyOf(text, match)});
    return sources;
}

TimelineSources sourcesOf(const AiMessageBlocks& blocks)
{
    using Kind = AiMessageBlocks::Kind;
    TimelineSources sources;
    sources.cache = blocks.cache();
    const QList<AiMessageBlocks::Span>& thinking = blocks.closed(Kind::thinking);
    sources.closedThinking.reserve(thinking.size());
    for (const AiMessageBlocks::Span& span : thinking)
        sources.closedThinking.append({span.start, blocks.bodyView(span)});
    if (const qsizetype position = blocks.lastTaggedFence(Kind::thinking); position >= 0) {
        if (const auto span = blocks.openAt(Kind::thinking, position))
            sources.lastThinking = PlacedBody{position, blocks.bodyView(*span)};
    }
    for (const AiMessageBlocks::Span& span : blocks.closed(Kind::mermaid))
        sources.mermaid.append({span.start, blocks.bodyView(span)});
    return sources;
}

// One group of rows per start, in the order the starts first come.
// `taken`: the rows of `positioned` may be moved out instead of copied.
void appendGroups(QList<OrderedSegment>& placed, const QList<AiActivityPositionedMatch>& positioned,
                  QList<AiActivityPositionedMatch>* taken = nullptr)
{
    // The work log gives its rows in text order: each group is then one run.
    const bool inOrder = std::is_sorted(positioned.cbegin(), positioned.cend(),
                                        [](const AiActivityPositionedMatch& a, const AiActivityPositionedMatch& b) {
                                            return a.start < b.start;
                                        });
    if (inOrder) {
        for (qsizetype i = 0; i < positioned.size();) {
            const qsizetype start = positioned[i].start;
            qsizetype end = i + 1;
            while (end < positioned.size() && positioned[end].start == start)
                ++end;
            // Sized at once and written in place: a group holds a row or a
            // few, and an append is a call for each.
            QList<AiActivityItem> items(end - i);
            AiActivityItem* out = items.data();
            for (; i < end; ++i, ++out) {
                if (taken)
                    *out = std::move((*taken)[i].item);
                else
                    *out = positioned[i].item;
            }
            placed.emplaceBack(start, AiChatTimelineActivities{std::move(items)});
        }
        return;
    }
    QList<qsizetype> groupStarts;
    QHash<qsizetype, QList<AiActivityItem>> groups;
    for (const AiActivityPositionedMatch& match : positioned) {
        if (!groups.contains(match.start))
            groupStarts.append(match.start);
        groups[match.start].append(match.item);
    }
    for (const qsizetype start : std::as_const(groupStarts))
        placed.append({start, AiChatTimelineActivities{groups.value(start)}});
}

// The indices of `placed` by position, ties in placing order. Sorting indices
// keeps the item values in place. Each source places its items in text order,
// so the few ascending runs are merged; many runs are sorted.
std::vector<qsizetype> textOrder(const QList<OrderedSegment>& placed)
{
    struct Key {
        qsizetype position;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(placed.size()));
    std::vector<size_t> runEnds;
    for (qsizetype i = 0; i < placed.size(); ++i) {
        if (i > 0 && placed[i].position < placed[i - 1].position)
            runEnds.push_back(size_t(i));
        keys.push_back({placed[i].position, i});
    }
    runEnds.push_back(keys.size());
    const auto byPosition = [](const Key& a, const Key& b) { return a.position < b.position; };
    if (runEnds.size() <= 8) {
        for (size_t run = 1; run < runEnds.size(); ++run)
            std::inplace_merge(keys.begin(), keys.begin() + std::ptrdiff_t(runEnds[run - 1]),
                               keys.begin() + std::ptrdiff_t(runEnds[run]), byPosition);
    } else {
        std::stable_sort(keys.begin(), keys.end(), byPosition);
    }
    std::vector<qsizetype> order;
    order.reserve(keys.size());
    for (const Key& key : keys)
        order.push_back(key.index);
    return order;
}

// The items `item(0)` … `item(count - 1)` (taken from: each is read once) with
// runs of adjacent thinking merged into one entry and thinking with nothing
// to show dropped.
template <class Item>
QList<AiChatTimelineItem> compacted(qsizetype count, Item&& item)
{
    QList<AiChatTimelineItem> result;
    result.reserve(count);
    std::optional<AiChatTimelineThinking> pending;
    const auto flush = [&] {
        if (pending && AiChatTimelineHelper::isVisibleThinking(*pending))
            result.append(std::move(*pending));
        pending.reset();
    };
    for (qsizetype i = 0; i < count; ++i) {
        AiChatTimelineItem& next = item(i);
        if (auto* thinking = std::get_if<AiChatTimelineThinking>(&next)) {
            if (pending)
                pending = AiChatTimelineHelper::mergeThinking(*pending, *thinking);
            else
                pending = std::move(*thinking);
            continue;
        }
        flush();
        result.append(std::move(next));
    }
    flush();
    return result;
}

QList<AiChatTimelineItem> compacted(QList<AiChatTimelineItem>&& items)
{
    return compacted(items.size(), [&](qsizetype i) -> AiChatTimelineItem& { return items[i]; });
}

QList<AiChatTimelineItem> timelineFrom(const TimelineSources& sources, const QList<AiActivityItem>& activities,
                                       const QList<AiActivityPositionedMatch>& positioned, bool isStreaming,
                                       const QString& text, QList<AiActivityPositionedMatch>* taken = nullptr)
{
    QList<OrderedSegment> placed;
    // Read on first use: a finished message with placed items never needs it.
    std::optional<std::optional<OpenThinkingBody>> lastThinkingRead;
    const auto lastThinkingBody = [&]() -> const std::optional<OpenThinkingBody>& {
        if (!lastThinkingRead) {
            lastThinkingRead.emplace();
            if (sources.lastThinking)
                *lastThinkingRead = openThinkingFrom(sources.lastThinking->start, sources.lastThinking->body);
        }
        return *lastThinkingRead;
    };
    if (!jsIsBlank(text)) {
        placed.reserve(sources.closedThinking.size() + positioned.size() + sources.mermaid.size() + 1);
        QList<qsizetype> closedStarts;
        for (qsizetype i = 0; i < sources.closedThinking.size(); ++i) {
            const PlacedBody& block = sources.closedThinking[i];
            ThinkingBody body = closedThinkingBody(sources, i, block.body);
            if (jsIsBlank(body.text) && !body.durationMs)
                continue;
            if (isStreaming)
                closedStarts.append(block.start);
            placed.emplaceBack(block.start, AiChatTimelineThinking{std::move(body.text), body.durationMs, false});
        }
        if (isStreaming) {
            const std::optional<OpenThinkingBody>& lastThinking = lastThinkingBody();
            if (lastThinking && !closedStarts.contains(lastThinking->position))
                placed.append({lastThinking->position, AiChatTimelineThinking{lastThinking->body.text,
                                                                              lastThinking->body.durationMs,
                                                                              lastThinking->isOpen}});
        }
        appendGroups(placed, positioned, taken);
        for (const PlacedBody& block : sources.mermaid) {
            const QString source = jsTrim(block.body);
            if (MermaidDiagramHelper::isRenderableSource(source))
                placed.append({block.start, AiChatTimelineMermaid{source}});
        }
    }
    if (!placed.isEmpty()) {
        const std::vector<qsizetype> order = textOrder(placed);
        return compacted(placed.size(),
                         [&](qsizetype i) -> AiChatTimelineItem& { return placed[order[size_t(i)]].item; });
    }

    // Nothing placed: one thinking entry of every thinking text, then the work log.
    QStringList texts;
    bool open = false;
    if (!jsIsBlank(text)) {
        for (qsizetype i = 0; i < sources.closedThinking.size(); ++i) {
            const QString body = closedThinkingBody(sources, i, sources.closedThinking[i].body).text;
            if (!jsIsBlank(body))
                texts.append(jsTrim(body));
        }
        if (const std::optional<OpenThinkingBody>& lastThinking = lastThinkingBody()) {
            if (!jsIsBlank(lastThinking->body.text))
                texts.append(jsTrim(lastThinking->body.text));
            open = isStreaming && lastThinking->isOpen;
        }
    }
    QList<AiChatTimelineItem> fallback;
    const QString joined = texts.join(QStringLiteral("\n\n"));
    if (!jsIsBlank(joined) || open)
        fallback.append(AiChatTimelineThinking{joined, std::nullopt, open});
    if (!activities.isEmpty())
        fallback.append(AiChatTimelineActivities{activities});
    return compacted(std::move(fallback));
}

} // namespace

QList<AiChatTimelineItem> AiChatTimelineHelper::build(const QList<AiActivityItem>& activities,
                                                      const AiFileTextMap& existingFiles,
                                                      const AiFileTextMap& fileBaselines,
                                                      AiFileDiffCache* fileDiffCache, bool isStreaming,
                                                      const QString& text)
{
    QList<AiActivityPositionedMatch> positioned;
    if (!jsIsBlank(text))
        positioned = AiActivityHelper::parsePositioned(text, existingFiles, fileBaselines, fileDiffCache, isStreaming);
    return buildFromPositioned(activities, positioned, isStreaming, text);
}

QList<AiChatTimelineItem> AiChatTimelineHelper::buildFromPositioned(const QList<AiActivityItem>& activities,
                                                                    const QList<AiActivityPositionedMatch>& positioned,
                                                                    bool isStreaming, const QString& text)
{
    return timelineFrom(jsIsBlank(text) ? TimelineSources() : sourcesOf(text), activities, positioned, isStreaming,
                        text);
}

QList<AiChatTimelineItem> AiChatTimelineHelper::buildFromPositioned(const QList<AiActivityItem>& activities,
                                                                    const QList<AiActivityPositionedMatch>& positioned,
                                                                    bool isStreaming, const AiMessageBlocks& blocks)
{
    const QString& text = blocks.text();
    return timelineFrom(jsIsBlank(text) ? TimelineSources() : sourcesOf(blocks), activities, positioned, isStreaming,
                        text);
}

QList<AiChatTimelineItem> AiChatTimelineHelper::buildFromPositioned(const QList<AiActivityItem>& activities,
                                                                    QList<AiActivityPositionedMatch> positioned,
                                                                    bool isStreaming, const AiMessageBlocks& blocks,
                                                                    const QStringList& thinkingProse)
{
    const QString& text = blocks.text();
    if (jsIsBlank(text))
        return timelineFrom(TimelineSources(), activities, positioned, isStreaming, text);
    TimelineSources sources = sourcesOf(blocks);
    // A list of another length was read from other blocks: it is not used.
    if (thinkingProse.size() == sources.closedThinking.size())
        sources.thinkingProse = &thinkingProse;
    // The rows are this call's own: a list handed over is not copied again,
    // its rows are moved into their groups (one shared with the caller is
    // copied once here).
    return timelineFrom(sources, activities, positioned, isStreaming, text, &positioned);
}

AiChatTimelineHelper::DurationSplit AiChatTimelineHelper::splitDurationLines(const QString& body)
{
    DurationSplit split;
    const DurationLines lines = durationLines(body);
    if (lines.isEmpty()) {
        split.rest = body;
        return split;
    }
    split.durationMs = durationOf(lines);
    QString storage;
    const QStringView rest = withoutDurationLines(body, lines, storage);
    split.rest = storage.isNull() ? rest.toString() : std::move(storage);
    return split;
}

QList<AiChatTimelineItem> AiChatTimelineHelper::compactTimeline(const QList<AiChatTimelineItem>& items)
{
    return compacted(QList<AiChatTimelineItem>(items));
}

AiChatTimelineThinking AiChatTimelineHelper::mergeThinking(const AiChatTimelineThinking& a,
                                                           const AiChatTimelineThinking& b)
{
    QStringList texts;
    for (const QString* text : {&a.text, &b.text}) {
        if (!jsIsBlank(*text))
            texts.append(jsTrim(*text));
    }
    const qint64 total = a.durationMs.value_or(0) + b.durationMs.value_or(0);
    AiChatTimelineThinking merged;
    merged.text = texts.join(QStringLiteral("\n\n"));
    if (total >= 1)
        merged.durationMs = total;
    merged.isOpen = a.isOpen || b.isOpen;
    return merged;
}

bool AiChatTimelineHelper::isVisibleThinking(const AiChatTimelineThinking& thinking)
{
    if (thinking.isOpen || !jsIsBlank(thinking.text))
        return true;
    // Whole seconds, halves rounded up: 1500 ms shows as 2 s.
    const qint64 ms = thinking.durationMs.value_or(0);
    const qint64 seconds = (ms + 500) / 1000;
    return ms >= 0 && seconds >= 2;
}
