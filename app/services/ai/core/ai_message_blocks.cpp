#include "services/ai/core/ai_message_blocks.h"

#include "kernels/js/js_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <vector>

namespace {

constexpr QStringView codeFence = u"```";

struct Form {
    std::array<QStringView, 3> tags{}; // tried in order; the empty view only where `tagOptional`
    bool tagOptional = false;
    bool withPath = false;    // \s+path="([^"]+)"[^\n]*\n after the tag
    QStringView marker;       // a marker line before the body
    // Opened by a run of n > 3 backticks, the block closes at the first run
    // of at least n (the command cards' output may hold shorter runs).
    bool longFence = false;
};

const Form& formOf(AiMessageBlocks::Kind kind)
{
    using Kind = AiMessageBlocks::Kind;
    static const Form thinking{{u"orvane-thinking", u"thinking"}};
    static const Form status{{u"orvane-status"}};
    static const Form question{{u"orvane-question"}};
    static const Form jsonFence{{u"json", u"JSON"}, true};
    static const Form report{{u"orvane-report"}};
    static const Form designBrief{{u"orvane-design-brief"}};
    static const Form design{{u"orvane-design"}};
    static const Form mermaid{{u"mermaid"}};
    static const Form editedFile{{u"orvane-write", u"orvane-str-replace", u"orvane-file"}, false, true};
    static const Form fileDiff{{u"orvane-file"}, false, true, u"<!-- orvane-cursor-file-diff -->"};
    static const Form explore{{u"orvane-activity"}, false, false, u"<!-- orvane-cursor-explore -->"};
    static const Form shell{{u"orvane-command"}, false, false, u"<!-- orvane-cursor-shell -->", true};
    switch (kind) {
    case Kind::thinking: return thinking;
    case Kind::status: return status;
    case Kind::question: return question;
    case Kind::jsonFence: return jsonFence;
    case Kind::report: return report;
    case Kind::designBrief: return designBrief;
    case Kind::design: return design;
    case Kind::mermaid: return mermaid;
    case Kind::editedFile: return editedFile;
    case Kind::fileDiff: return fileDiff;
    case Kind::explore: return explore;
    case Kind::shell: return shell;
    }
    return thinking;
}

// Every info string of the forms, each with its bit in a fence's tag set.
struct TagTable {
    std::vector<QStringView> tags;
    std::array<quint32, AiMessageBlocks::kindCount> kindTags{};
    // The bit of each of a form's tags, in the form's order.
    std::array<std::array<quint32, 3>, AiMessageBlocks::kindCount> formTags{};
    // The tags by their first character (ASCII), as bits.
    std::array<quint32, 128> byFirst{};
    // The tags longer than `eighth` by their character at that place (ASCII),
    // and the tags no longer than that: most tags share their first
    // characters ("orvane-"), and part at that place.
    static constexpr qsizetype eighth = 7;
    std::array<quint32, 128> byEighth{};
    quint32 shortTags = 0;
};

const TagTable& tagTable()
{
    static const TagTable table = [] {
        TagTable built;
        for (int kind = 0; kind < AiMessageBlocks::kindCount; ++kind) {
            const auto& tags = formOf(AiMessageBlocks::Kind(kind)).tags;
            for (size_t j = 0; j < tags.size(); ++j) {
                if (tags[j].isEmpty())
                    continue;
                auto it = std::find(built.tags.begin(), built.tags.end(), tags[j]);
                if (it == built.tags.end())
                    it = built.tags.insert(it, tags[j]);
                built.formTags[size_t(kind)][j] = 1u << (it - built.tags.begin());
                built.kindTags[size_t(kind)] |= built.formTags[size_t(kind)][j];
            }
        }
        Q_ASSERT(built.tags.size() <= 16); // one bit each in the low half of a quint32
        for (size_t i = 0; i < built.tags.size(); ++i) {
            Q_ASSERT(built.tags[i].front().unicode() < 128);
            built.byFirst[built.tags[i].front().unicode()] |= 1u << i;
            if (built.tags[i].size() > TagTable::eighth) {
                Q_ASSERT(built.tags[i][TagTable::eighth].unicode() < 128);
                built.byEighth[built.tags[i][TagTable::eighth].unicode()] |= 1u << i;
            } else {
                built.shortTags |= 1u << i;
            }
        }
        return built;
    }();
    return table;
}

// A fence's tag bits take the low half of its quint32; the high half holds
// how far past the three backticks the body of a bare opener there starts
// ("```", `\s*\n`, the body): 0 where no such opener reads, plainFar where
// it lies too far to hold (the text is read again then).
constexpr quint32 tagMask = 0xFFFF;
constexpr int plainShift = 16;
constexpr quint32 plainFar = 0xFFFF;

bool isAsciiLetter(char16_t c)
{
    return (c | 0x20) >= u'a' && (c | 0x20) <= u'z';
}

// The tags that the info string `info` starts with. Their first and last
// characters rule out most tags before any is compared whole.
quint32 tagsOf(QStringView info)
{
    quint32 found = 0;
    // Most fences are closers, followed by a line end.
    if (info.isEmpty() || !isAsciiLetter(info.front().unicode()))
        return found;
    const TagTable& table = tagTable();
    // Only the tags of the same first character (and of the same eighth, for
    // the longer ones) are compared, each from its last character back. A
    // tag longer than the info string cannot start it.
    quint32 sameAt = table.shortTags;
    if (info.size() > TagTable::eighth && info[TagTable::eighth].unicode() < 128)
        sameAt |= table.byEighth[info[TagTable::eighth].unicode()];
    for (quint32 candidates = table.byFirst[info.front().unicode()] & sameAt; candidates != 0;
         candidates &= candidates - 1) {
        const int i = __builtin_ctz(candidates);
        const QStringView tag = table.tags[size_t(i)];
        if (tag.size() > info.size())
            continue;
        qsizetype k = tag.size() - 1;
        while (k > 0 && tag[k] == info[k])
            --k;
        if (k == 0)
            found |= 1u << i;
    }
    return found;
}

// A run of white space from `at`: where it ends and where its last line feed
// is (-1 without one). `\s*\n` takes the run up to its last line feed.
struct Run {
    qsizetype end = 0;
    qsizetype lastBreak = -1;
};

Run whiteRun(QStringView text, qsizetype at)
{
    Run run{at, -1};
    while (run.end < text.size() && jsIsWhiteSpace(text[run.end].unicode())) {
        if (text[run.end] == u'\n')
            run.lastBreak = run.end;
        ++run.end;
    }
    return run;
}

// Whether `text` holds `part` from `at` on, compared in place.
bool holdsAt(QStringView text, qsizetype at, QStringView part)
{
    return at >= 0 && text.size() - at >= part.size()
           && std::memcmp(text.utf16() + at, part.utf16(), size_t(part.size()) * sizeof(char16_t)) == 0;
}

// The first `c` at or after `from`; -1 when there is none. The openers'
// paths and lines are short: read inline.
qsizetype indexOfUnit(QStringView text, char16_t c, qsizetype from)
{
    const char16_t* data = text.utf16();
    for (qsizetype i = from; i < text.size(); ++i) {
        if (data[i] == c)
            return i;
    }
    return -1;
}

// The info string of the blocks whose opener may be a longer fence.
constexpr QStringView longFenceName = u"orvane-command";

qsizetype backtickRunStart(QStringView text, qsizetype at)
{
    while (at > 0 && text[at - 1] == u'`')
        --at;
    return at;
}

qsizetype backtickRunEnd(QStringView text, qsizetype at)
{
    while (at < text.size() && text[at] == u'`')
        ++at;
    return at;
}

} // namespace

qsizetype AiMessageBlocks::closerIndex(qsizetype from, qsizetype bodyStart, qsizetype width) const
{
    qsizetype index = from;
    while (index < m_fences.size() && m_fences[index] < bodyStart)
        ++index;
    if (width > codeFence.size()) {
        const QStringView text(m_text);
        while (index < m_fences.size() && backtickRunEnd(text, m_fences[index]) - m_fences[index] < width)
            ++index;
    }
    return index;
}

namespace {

bool isLineEnd(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// The first backtick or "#" at or after `from`; -1 when there is none. Both
// are rare in prose: one wide search finds the fences and the heading marks.
qsizetype nextMark(QStringView text, qsizetype from)
{
    const char16_t* data = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i backtick = _mm_set1_epi16(short(u'`'));
    const __m128i hash = _mm_set1_epi16(short(u'#'));
    const auto marks = [&](qsizetype at) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        return _mm_or_si128(_mm_cmpeq_epi16(units, backtick), _mm_cmpeq_epi16(units, hash));
    };
    // Sixteen places a round, as two halves.
    for (; i + 16 <= n; i += 16) {
        const __m128i low = marks(i);
        const __m128i high = marks(i + 8);
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
        if (mask != 0)
            return i + __builtin_ctz(mask);
    }
    for (; i + 8 <= n; i += 8) {
        if (const unsigned mask = unsigned(_mm_movemask_epi8(marks(i))); mask != 0)
            return i + __builtin_ctz(mask) / 2;
    }
#endif
    for (; i < n; ++i) {
        if (data[i] == u'`' || data[i] == u'#')
            return i;
    }
    return -1;
}

} // namespace

AiMessageBlocks::AiMessageBlocks(const QString& text, AiBlockParseCache* cache) : m_text(text), m_cache(cache)
{
    const QStringView view(text);
    // Room for a fence every hundred characters or so, as a reply's work log
    // holds: a long reply's lists then grow rarely.
    const qsizetype expected = view.size() / 96 + 8;
    // Gathered in vectors, whose appends stay inline (a list's are a call
    // each, for every fence of a long reply), and moved into the lists once.
    std::vector<qsizetype> fences;
    std::vector<quint32> fenceTags;
    std::vector<qsizetype> tagged;
    fences.reserve(size_t(expected));
    fenceTags.reserve(size_t(expected));
    for (qsizetype at = nextMark(view, 0); at >= 0; at = nextMark(view, at + 1)) {
        if (view[at] == u'#') {
            if (at == 0 || isLineEnd(view[at - 1].unicode()))
                m_lineStartHashes.append(at);
            continue;
        }
        // No fence starts in the last two places; a "#" still may.
        if (at + 3 > view.size())
            continue;
        if (view[at + 1] != u'`')
            continue;
        // A run of n backticks holds n - 2 fences, one at each of its first places.
        qsizetype runEnd = at;
        while (runEnd < view.size() && view[runEnd] == u'`')
            ++runEnd;
        for (qsizetype f = at; f + 3 <= runEnd; ++f) {
            fences.push_back(f);
            // Only the run's last fence is followed by something else than a
            // backtick: an info string, or the white space of a bare opener.
            if (f + 3 < runEnd) {
                fenceTags.push_back(0);
                continue;
            }
            quint32 tags = tagsOf(view.sliced(f + 3));
            if (tags != 0)
                tagged.push_back(qsizetype(fences.size()) - 1);
            if (const Run run = whiteRun(view, f + 3); run.lastBreak >= 0)
                tags |= std::min<quint32>(quint32(run.lastBreak + 1 - (f + 3)), plainFar) << plainShift;
            fenceTags.push_back(tags);
        }
        at = runEnd - 1;
    }
    m_fences = QList<qsizetype>(fences.cbegin(), fences.cend());
    m_tags = QList<quint32>(fenceTags.cbegin(), fenceTags.cend());
    m_tagged = QList<qsizetype>(tagged.cbegin(), tagged.cend());
}

qsizetype AiMessageBlocks::nextFence(qsizetype from) const
{
    const auto it = std::lower_bound(m_fences.cbegin(), m_fences.cend(), from);
    return it == m_fences.cend() ? -1 : *it;
}

quint32 AiMessageBlocks::tagsAt(qsizetype at) const
{
    const auto it = std::lower_bound(m_fences.cbegin(), m_fences.cend(), at);
    if (it != m_fences.cend() && *it == at)
        return m_tags[it - m_fences.cbegin()];
    return tagsOf(QStringView(m_text).sliced(at + codeFence.size()));
}

std::optional<AiMessageBlocks::Span> AiMessageBlocks::openerAt(Kind kind, qsizetype at, quint32 tags) const
{
    const QStringView text(m_text);
    const Form& form = formOf(kind);
    const qsizetype afterFence = at + codeFence.size();
    // The rest of the opener once its info string ends at `from`.
    const auto rest = [&](qsizetype from) -> std::optional<Span> {
        Span span;
        span.start = at;
        if (form.longFence) {
            span.start = backtickRunStart(text, at);
            span.fenceWidth = at + codeFence.size() - span.start;
        }
        qsizetype pos = from;
        if (form.withPath) {
            const Run gap = whiteRun(text, pos);
            constexpr QStringView pathAttribute = u"path=\"";
            if (gap.end == pos || !holdsAt(text, gap.end, pathAttribute))
                return std::nullopt;
            span.pathStart = gap.end + pathAttribute.size();
            span.pathEnd = indexOfUnit(text, u'"', span.pathStart);
            if (span.pathEnd <= span.pathStart)
                return std::nullopt;
            const qsizetype lineEnd = indexOfUnit(text, u'\n', span.pathEnd + 1);
            if (lineEnd < 0)
                return std::nullopt;
            pos = lineEnd + 1;
            if (form.marker.isEmpty()) {
                span.bodyStart = pos;
                return span;
            }
            pos = whiteRun(text, pos).end;
        } else {
            const Run run = whiteRun(text, pos);
            if (run.lastBreak < 0)
                return std::nullopt;
            if (form.marker.isEmpty()) {
                span.bodyStart = run.lastBreak + 1;
                return span;
            }
            pos = run.end;
        }
        if (!holdsAt(text, pos, form.marker))
            return std::nullopt;
        const Run afterMarker = whiteRun(text, pos + form.marker.size());
        if (afterMarker.lastBreak < 0)
            return std::nullopt;
        span.bodyStart = afterMarker.lastBreak + 1;
        return span;
    };
    const std::array<quint32, 3>& tagBits = tagTable().formTags[size_t(kind)];
    for (size_t j = 0; j < form.tags.size(); ++j) {
        if (form.tags[j].isEmpty())
            break;
        if (tags & tagBits[j]) {
            if (auto span = rest(afterFence + form.tags[j].size()))
                return span;
        }
    }
    if (form.tagOptional)
        return rest(afterFence);
    return std::nullopt;
}

const QList<AiMessageBlocks::Span>& AiMessageBlocks::closed(Kind kind) const
{
    const size_t slot = size_t(kind);
    std::call_once(m_found[slot], [&] { m_closed[slot] = findClosed(kind); });
    return m_closed[slot];
}

QList<AiMessageBlocks::Span> AiMessageBlocks::findClosed(Kind kind) const
{
    // Gathered in a vector, whose appends stay inline, and copied into the
    // list once.
    std::vector<Span> spans;
    qsizetype from = 0;
    // mayOpen, with the kind's tags read once: most fences part here.
    const Form& form = formOf(kind);
    const bool anyFence = form.tagOptional;
    const quint32 kindTags = tagTable().kindTags[size_t(kind)];
    // A kind that needs a tag walks the tagged fences only; one that takes
    // the bare fence walks them all, reading its bare openers from the tags.
    const qsizetype walked = anyFence ? m_fences.size() : m_tagged.size();
    // At most one block at each fence that may open one; a block without a
    // tag takes two fences at least.
    spans.reserve(anyFence ? size_t(m_fences.size() / 2)
                           : size_t(std::count_if(m_tagged.cbegin(), m_tagged.cend(),
                                           [&](qsizetype index) { return m_tags[index] & kindTags; })));
    // The bare form read from the tags holds no path, marker or longer fence.
    const bool plainFromTags = anyFence && !form.withPath && form.marker.isEmpty() && !form.longFence;
    for (qsizetype w = 0; w < walked; ++w) {
        const qsizetype i = anyFence ? w : m_tagged[w];
        const qsizetype fence = m_fences[i];
        const quint32 tags = m_tags[i];
        if (fence < from || (!anyFence && (tags & kindTags) == 0))
            continue;
        std::optional<Span> span;
        if (const quint32 plain = tags >> plainShift; plainFromTags && (tags & kindTags) == 0 && plain != plainFar) {
            // No tag of the kind: only the bare opener may read here.
            if (plain == 0)
                continue;
            span = Span{};
            span->start = fence;
            span->bodyStart = fence + codeFence.size() + plain;
        } else {
            span = openerAt(kind, fence, tags);
        }
        if (!span)
            continue;
        // The closer is the first fence past the opener, a few places on. A
        // longer opener that finds no closer as long is read from a later
        // backtick of its run, down to three (a closer glued to the opener).
        qsizetype closerAt = m_fences.size();
        for (qsizetype start = std::max(from, span->start); start <= fence; ++start) {
            const qsizetype width = fence + codeFence.size() - start;
            closerAt = closerIndex(i + 1, span->bodyStart, width);
            if (closerAt < m_fences.size()) {
                span->start = start;
                span->fenceWidth = width;
                break;
            }
        }
        if (closerAt == m_fences.size())
            continue;
        const qsizetype closer = m_fences[closerAt];
        span->bodyEnd = closer;
        span->end = closer + span->fenceWidth;
        from = span->end;
        spans.push_back(*span);
    }
    return QList<Span>(spans.cbegin(), spans.cend());
}

std::optional<AiMessageBlocks::Span> AiMessageBlocks::firstOpen(Kind kind, qsizetype from) const
{
    const qsizetype first = std::lower_bound(m_fences.cbegin(), m_fences.cend(), from) - m_fences.cbegin();
    for (qsizetype i = first; i < m_fences.size(); ++i) {
        if (auto span = openAtIndex(kind, i)) {
            // A longer opener's run is read from `from` on.
            if (span->start < from) {
                span->fenceWidth -= from - span->start;
                span->start = from;
            }
            return span;
        }
    }
    return std::nullopt;
}

std::optional<AiMessageBlocks::Span> AiMessageBlocks::openAfterClosed(Kind kind) const
{
    const QList<Span>& spans = closed(kind);
    return firstOpen(kind, spans.isEmpty() ? 0 : spans.constLast().end);
}

std::optional<AiMessageBlocks::Span> AiMessageBlocks::lastOpener(Kind kind) const
{
    for (qsizetype i = m_fences.size() - 1; i >= 0; --i) {
        if (auto span = openAtIndex(kind, i))
            return span;
    }
    return std::nullopt;
}

qsizetype AiMessageBlocks::lastTaggedFence(Kind kind) const
{
    const quint32 kindTags = tagTable().kindTags[size_t(kind)];
    for (qsizetype i = m_fences.size() - 1; i >= 0; --i) {
        if (m_tags[i] & kindTags)
            return m_fences[i];
    }
    return -1;
}

std::optional<AiMessageBlocks::Span> AiMessageBlocks::openAt(Kind kind, qsizetype fence) const
{
    return toTheEnd(openerAt(kind, fence, tagsAt(fence)));
}

bool AiMessageBlocks::mayOpen(Kind kind, qsizetype index) const
{
    // Most fences are of other kinds (or closers): their tags rule them out
    // before the opener is read.
    return formOf(kind).tagOptional || (m_tags[index] & tagTable().kindTags[size_t(kind)]) != 0;
}

std::optional<AiMessageBlocks::Span> AiMessageBlocks::openAtIndex(Kind kind, qsizetype index) const
{
    if (!mayOpen(kind, index))
        return std::nullopt;
    return toTheEnd(openerAt(kind, m_fences[index], m_tags[index]));
}

std::optional<AiMessageBlocks::Span> AiMessageBlocks::toTheEnd(std::optional<Span> span) const
{
    if (span) {
        span->bodyEnd = m_text.size();
        span->end = m_text.size();
    }
    return span;
}

QList<AiMessageBlocks::Extent> AiMessageBlocks::blockExtents(const QStringList& kinds) const
{
    const QStringView text(m_text);
    // Most fences are closers or other kinds: the first characters of the
    // names rule them out before any name is compared. An empty name goes
    // with every fence.
    std::bitset<128> asciiFirsts;
    bool otherFirsts = false; // a name starts with a non-ASCII character
    bool anyFence = false;
    for (const QString& name : kinds) {
        if (name.isEmpty())
            anyFence = true;
        else if (name.front().unicode() < 128)
            asciiFirsts.set(name.front().unicode());
        else
            otherFirsts = true;
    }
    const auto mayStartAName = [&](QStringView info) {
        if (anyFence)
            return true;
        if (info.isEmpty())
            return false;
        const char16_t first = info.front().unicode();
        return first < 128 ? asciiFirsts.test(first) : otherFirsts;
    };
    // The names by their character at `eighth` (ASCII), the shorter ones
    // apart, as bits of their places in the list: most names share their
    // first characters ("orvane-") and part there, so that an info string is
    // compared with the few names that may start it, in the list's order.
    constexpr qsizetype eighth = 7;
    const bool byPlace = kinds.size() <= 64;
    std::array<quint64, 128> byEighth{};
    quint64 shortNames = 0;
    quint64 otherEighths = 0; // a non-ASCII character there
    for (qsizetype i = 0; byPlace && i < kinds.size(); ++i) {
        const quint64 bit = quint64(1) << i;
        if (kinds[i].size() <= eighth)
            shortNames |= bit;
        else if (const char16_t c = kinds[i][eighth].unicode(); c < 128)
            byEighth[c] |= bit;
        else
            otherEighths |= bit;
    }
    QList<Extent> removed;
    // Room for a block at every other fence, as most take two.
    removed.reserve(m_fences.size() / 2);
    qsizetype kept = 0; // where the text after the last removed block starts
    for (qsizetype i = 0; i < m_fences.size(); ++i) {
        const qsizetype fence = m_fences[i];
        if (fence < kept)
            continue;
        const QStringView info = text.sliced(fence + codeFence.size());
        if (!mayStartAName(info))
            continue;
        // The names' first and last characters part most of them before a
        // whole compare.
        // The whole compare in place: the library's is a call for each.
        const auto startsInfo = [&](const QString& name) {
            return name.isEmpty()
                   || (name.size() <= info.size() && name.front() == info.front()
                       && name.back() == info[name.size() - 1]
                       && std::memcmp(info.utf16(), name.constData(), size_t(name.size()) * sizeof(char16_t)) == 0);
        };
        auto kind = kinds.cend();
        if (byPlace) {
            quint64 candidates = shortNames;
            if (info.size() > eighth) {
                const char16_t c = info[eighth].unicode();
                candidates |= c < 128 ? byEighth[c] : otherEighths;
            }
            for (; candidates != 0; candidates &= candidates - 1) {
                const qsizetype at = __builtin_ctzll(candidates);
                if (startsInfo(kinds[at])) {
                    kind = kinds.cbegin() + at;
                    break;
                }
            }
        } else {
            kind = std::find_if(kinds.cbegin(), kinds.cend(), startsInfo);
        }
        if (kind == kinds.cend())
            continue;
        // The closer is the first fence from the end of the name on, a few
        // fences further.
        const qsizetype bodyFrom = fence + codeFence.size() + kind->size();
        // A longer command opener needs a closer as long; without one it is
        // read from a later backtick of its run, down to three.
        qsizetype start = fence;
        qsizetype width = codeFence.size();
        qsizetype closer = closerIndex(i + 1, bodyFrom, width);
        if (info.size() >= longFenceName.size()
            && std::memcmp(info.utf16(), longFenceName.utf16(), size_t(longFenceName.size()) * sizeof(char16_t)) == 0) {
            for (start = std::max(kept, backtickRunStart(text, fence)); start < fence; ++start) {
                width = fence + codeFence.size() - start;
                closer = closerIndex(i + 1, bodyFrom, width);
                if (closer < m_fences.size())
                    break;
            }
            if (start == fence) {
                width = codeFence.size();
                closer = closerIndex(i + 1, bodyFrom, width);
            }
        }
        const qsizetype end = closer < m_fences.size() ? m_fences[closer] + width : text.size();
        removed.append({start, end});
        kept = end;
    }
    return removed;
}

QString AiMessageBlocks::withoutBlocks(const QStringList& kinds) const
{
    const QStringView text(m_text);
    // The removed spans first, so that the text left is copied once into a
    // string of its size.
    const QList<Extent> removed = blockExtents(kinds);
    if (removed.isEmpty())
        return m_text;
    qsizetype removedLength = 0;
    for (const auto& [start, end] : removed)
        removedLength += end - start;
    QString out;
    out.reserve(text.size() - removedLength);
    qsizetype copied = 0;
    for (const auto& [start, end] : removed) {
        out += text.sliced(copied, start - copied);
        copied = end;
    }
    out += text.sliced(copied);
    return out;
}
