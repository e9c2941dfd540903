#pragma once
// The fenced blocks of one assistant message, found in a single pass over its
// text and shared by every display stage: a stage walks the spans of the kinds
// it reads instead of searching the whole text again.
//
// Each kind reads exactly what the matching block pattern of
// AiAgentWorkBlockHelper / AiActivityHelper reads, walked the way a global
// search walks: an opener is "```" + the kind's info string; a closed body
// runs to the next "```"; the next block is looked for past the closer. A
// command card ("orvane-command") may open with a longer fence: its body then
// runs to the next run of at least as many backticks. An
// open block is the first opener at or after a position, its body running to
// the end of the text.
//
// The spans of a kind are found on first use, once, by whichever thread asks
// first: the stages of one parse may share the object across threads. Keep
// one object per parse, next to the text it was built from.

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <mutex>
#include <optional>

class AiBlockParseCache;

class AiMessageBlocks {
public:
    enum class Kind {
        thinking,    // orvane-thinking | thinking
        status,      // orvane-status
        question,    // orvane-question
        jsonFence,   // json | JSON | no info string
        report,      // orvane-report
        designBrief, // orvane-design-brief
        design,      // orvane-design
        mermaid,     // mermaid
        editedFile,  // orvane-write | orvane-str-replace | orvane-file, with path="..."
        fileDiff,    // orvane-file path="..." carrying the cursor file-diff marker
        explore,     // orvane-activity carrying the cursor explore marker
        shell,       // orvane-command carrying the cursor shell marker
    };
    static constexpr int kindCount = int(Kind::shell) + 1;
    // Texts from this length are parsed with their independent stages on
    // worker threads; shorter ones parse faster than a worker starts.
    static constexpr qsizetype concurrentFrom = 64 * 1024;

    struct Span {
        qsizetype start = 0;     // the opener's first backtick
        qsizetype end = 0;       // past the closer; the text length for an open block
        qsizetype bodyStart = 0;
        qsizetype bodyEnd = 0;   // the closer; the text length for an open block
        qsizetype pathStart = -1; // path="..." value, for the kinds that carry one
        qsizetype pathEnd = -1;
        qsizetype fenceWidth = 3; // the opener's backticks (more only for command cards)
    };

    // `cache`: what earlier parses of the same message read from its blocks,
    // used and filled by the stages that read single blocks; none to read
    // every block afresh.
    explicit AiMessageBlocks(const QString& text, AiBlockParseCache* cache = nullptr);

    const QString& text() const { return m_text; }
    AiBlockParseCache* cache() const { return m_cache; }
    // Every position where "```" starts (overlapping ones in longer runs too).
    const QList<qsizetype>& fences() const { return m_fences; }
    // The first fence at or after `from`; -1 when there is none.
    qsizetype nextFence(qsizetype from) const;
    // Every "#" that starts a line (the text's first character or one after
    // a line end: line feed, carriage return, line or paragraph separator),
    // in text order: the heading readers walk these instead of the text.
    const QList<qsizetype>& lineStartHashes() const { return m_lineStartHashes; }

    // The closed blocks of a kind, in text order.
    const QList<Span>& closed(Kind kind) const;
    // The first opener of a kind at or after `from`, its body to the end.
    std::optional<Span> firstOpen(Kind kind, qsizetype from = 0) const;
    // The open block of a kind read while streaming: the first opener past
    // the last closed block of that kind.
    std::optional<Span> openAfterClosed(Kind kind) const;
    // The opener of a kind that starts last in the text, whether or not it
    // is closed, read as an open block; none when there is none.
    std::optional<Span> lastOpener(Kind kind) const;
    // The last fence followed by one of the kind's info strings (whatever
    // comes after it); -1 when there is none.
    qsizetype lastTaggedFence(Kind kind) const;
    // The opener of a kind at a fence, its body to the end of the text.
    std::optional<Span> openAt(Kind kind, qsizetype fence) const;

    QString body(const Span& span) const { return m_text.mid(span.bodyStart, span.bodyEnd - span.bodyStart); }
    QStringView bodyView(const Span& span) const
    {
        return QStringView(m_text).sliced(span.bodyStart, span.bodyEnd - span.bodyStart);
    }
    QStringView pathView(const Span& span) const
    {
        return span.pathStart < 0 ? QStringView() : QStringView(m_text).sliced(span.pathStart, span.pathEnd - span.pathStart);
    }

    // The text without the blocks whose info string begins with one of
    // `kinds` (tried in order), each removed from its opener to its closer or
    // to the end of the text.
    QString withoutBlocks(const QStringList& kinds) const;
    // Where those blocks lie: [start, end) from the opener to past the closer
    // (or to the end of the text), in text order, none overlapping.
    struct Extent {
        qsizetype start = 0;
        qsizetype end = 0;
    };
    QList<Extent> blockExtents(const QStringList& kinds) const;

private:
    // Where the body of an opener of `kind` at fence `at` starts, with the
    // path; none when the opener is not of that kind. `tags`: the fence's.
    std::optional<Span> openerAt(Kind kind, qsizetype at, quint32 tags) const;
    // The tags of the fence at `at`.
    quint32 tagsAt(qsizetype at) const;
    // Whether the fence at `index` in the list may open a block of `kind`:
    // false when it carries none of the kind's tags (and the kind needs one).
    bool mayOpen(Kind kind, qsizetype index) const;
    // openAt for the fence at `index` in the list.
    std::optional<Span> openAtIndex(Kind kind, qsizetype index) const;
    // `span` running to the end of the text.
    std::optional<Span> toTheEnd(std::optional<Span> span) const;
    // The index of the closer of a block whose body starts at `bodyStart`:
    // the first fence from index `from` on that starts there or later and,
    // for an opener wider than three, starts a run at least `width` long;
    // the list's size when there is none.
    qsizetype closerIndex(qsizetype from, qsizetype bodyStart, qsizetype width) const;

    const QString& m_text;
    AiBlockParseCache* m_cache = nullptr;
    QList<qsizetype> m_fences;
    // For each fence, the info strings of every kind that it starts with, as
    // bits (tagMask), and where the body of a block opened by the bare fence
    // would start (see plainShift).
    QList<quint32> m_tags;
    // The indices of the fences that carry a tag, in text order: the kinds
    // that need one walk these instead of every fence.
    QList<qsizetype> m_tagged;
    QList<qsizetype> m_lineStartHashes;
    // The closed blocks of each kind once found.
    QList<Span> findClosed(Kind kind) const;
    mutable std::array<std::once_flag, kindCount> m_found;
    mutable std::array<QList<Span>, kindCount> m_closed;
};
