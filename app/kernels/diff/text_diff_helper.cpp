// The line diff of the system.
#include "kernels/diff/text_diff_helper.h"

#include "kernels/diff/diff_ops.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDebug>
#include <QStringView>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Changed lines in the short preview of file-change cards.
constexpr int previewMaxLines = 6;

std::uint64_t lineHash(QStringView line)
{
    // Sixteen bytes a step in two independent lanes, multiply-xor mixing;
    // distribution is all that matters here (equal hashes are still compared
    // as strings). The last bytes are read as one word ending at the line's
    // end, overlapping what came before, instead of byte by byte.
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t size = static_cast<std::size_t>(line.size()) * sizeof(QChar);
    const auto word = [bytes](std::size_t at) {
        std::uint64_t chunk;
        std::memcpy(&chunk, bytes + at, 8);
        return chunk;
    };
    std::uint64_t first = 0x243F6A8885A308D3ull ^ size;
    std::uint64_t second = 0x13198A2E03707344ull;
    std::size_t at = 0;
    for (; at + 16 <= size; at += 16) {
        first = (first ^ word(at)) * multiplier;
        second = (second ^ word(at + 8)) * multiplier;
        first ^= first >> 29;
        second ^= second >> 29;
    }
    std::uint64_t rest = 0;
    if (size >= 8) {
        if (at + 8 <= size) {
            first = (first ^ word(at)) * multiplier;
            first ^= first >> 29;
        }
        rest = size > at ? word(size - 8) : 0;
    } else if (size != 0) {
        // A line of up to three units: its bytes, two at a time.
        for (std::size_t i = 0; i < size; i += 2)
            rest |= std::uint64_t(bytes[i] | bytes[i + 1] << 8) << (8 * i);
    }
    std::uint64_t hash = (first ^ (second * multiplier) ^ rest) * multiplier;
    hash ^= hash >> 32;
    return hash;
}

// Calls `line` with each line of a text, in order. An empty text has no lines;
// any other text is split at every "\n", so a trailing "\n" gives a last,
// empty line and "\r" stays part of its line.
template <class Line>
void forEachLine(const QString& text, Line&& line)
{
    if (text.isEmpty())
        return;
    const auto* data = reinterpret_cast<const char16_t*>(text.constData());
    const auto size = static_cast<std::size_t>(text.size());
    std::size_t start = 0;
    const auto lineEnds = [&](std::size_t next) {
        line(QStringView(data + start, static_cast<qsizetype>(next - 1 - start)));
        start = next;
    };
    // Eight units per step; a line is a few dozen units, so most steps find
    // one line feed or none.
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi16(u'\n');
    for (; i + 8 <= size; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // Two mask bits per unit; the even one stands for it.
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, lineFeed))) & 0x5555u;
        for (; mask != 0; mask &= mask - 1)
            lineEnds(i + std::countr_zero(mask) / 2 + 1);
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == u'\n')
            lineEnds(i + 1);
    }
    lineEnds(size + 1);
}

// Equal lines get equal ids, numbered from 0 in order of first appearance
// (the old text's lines first, then the new text's), and each id keeps the
// text of its first line: that is all the diff needs of the lines, so no list
// of every line's place is kept. An open-addressing table of ids, each line
// hashed as the split finds it (still in the cache) and its slot fetched a
// few lines before it is looked up: on large files of many distinct lines the
// lookups wait on memory, not on hashing. The table grows with the distinct
// lines rather than with all of them, so a file of few distinct lines keeps it
// in the cache.
//
// The lists of ids are as narrow as the ids so far allow: a byte a line while
// there are at most 256 distinct lines, two bytes up to 65,536, an int
// beyond; both lists widen together when an id does not fit. On large files
// of few distinct lines the lists are then a quarter of their int size, and
// widening costs a copy of the ids so far, once per width.
class LineIds {
public:
    LineIds(const QString& oldText, const QString& newText)
    {
        add(oldText, m_old);
        add(newText, m_new);
    }

    int count() const { return static_cast<int>(m_idText.size()); }
    // The text of the lines with this id.
    QStringView text(int id) const { return m_idText[static_cast<std::size_t>(id)]; }

    // Calls `use` with the old and the new text's ids, as two spans of one
    // element type (std::uint8_t, std::uint16_t or int), and returns its result.
    template <class Use>
    decltype(auto) visit(Use&& use) const
    {
        switch (m_width) {
        case Width::byte:
            return use(std::span<const std::uint8_t>(m_old.bytes), std::span<const std::uint8_t>(m_new.bytes));
        case Width::twoBytes:
            return use(std::span<const std::uint16_t>(m_old.shorts), std::span<const std::uint16_t>(m_new.shorts));
        case Width::int32:
            break;
        }
        return use(std::span<const int>(m_old.ints), std::span<const int>(m_new.ints));
    }

private:
    enum class Width { byte, twoBytes, int32 };

    // One text's ids; only the list of the current width holds any.
    struct List {
        std::vector<std::uint8_t> bytes;
        std::vector<std::uint16_t> shorts;
        std::vector<int> ints;
    };

    // The ids of the lines of `text`, appended to `list`.
    void add(const QString& text, List& list)
    {
        // Room for lines of 16 units on average, more only for shorter lines;
        // the room no line takes is never touched, so it costs no memory.
        const std::size_t room = static_cast<std::size_t>(text.size()) / 16 + 1;
        switch (m_width) {
        case Width::byte:
            list.bytes.reserve(room);
            break;
        case Width::twoBytes:
            list.shorts.reserve(room);
            break;
        case Width::int32:
            list.ints.reserve(room);
            break;
        }
        constexpr std::size_t lookaheadLines = 8;
        struct Pending {
            QStringView text;
            std::uint32_t hash = 0;
        };
        Pending pending[lookaheadLines];
        std::size_t found = 0;
        std::size_t done = 0;
        forEachLine(text, [&](QStringView line) {
            if (found - done == lookaheadLines) {
                const Pending& next = pending[done++ % lookaheadLines];
                push(list, intern(next.hash, next.text));
            }
            const auto hash = static_cast<std::uint32_t>(lineHash(line));
            __builtin_prefetch(&m_slots[hash & m_mask]);
            pending[found++ % lookaheadLines] = {line, hash};
        });
        for (; done < found; ++done) {
            const Pending& next = pending[done % lookaheadLines];
            push(list, intern(next.hash, next.text));
        }
    }

    void push(List& list, int id)
    {
        if (id >= m_limit) [[unlikely]]
            widen();
        switch (m_width) {
        case Width::byte:
            list.bytes.push_back(static_cast<std::uint8_t>(id));
            return;
        case Width::twoBytes:
            list.shorts.push_back(static_cast<std::uint16_t>(id));
            return;
        case Width::int32:
            break;
        }
        list.ints.push_back(id);
    }

    // Both lists one width wider, each keeping the room it had.
    void widen()
    {
        const auto copy = [](auto& from, auto& to) {
            to.reserve(from.capacity());
            to.assign(from.begin(), from.end());
            std::remove_reference_t<decltype(from)>().swap(from);
        };
        if (m_width == Width::byte) {
            copy(m_old.bytes, m_old.shorts);
            copy(m_new.bytes, m_new.shorts);
            m_width = Width::twoBytes;
            m_limit = 1 << 16;
        } else {
            copy(m_old.shorts, m_old.ints);
            copy(m_new.shorts, m_new.ints);
            m_width = Width::int32;
            m_limit = std::numeric_limits<int>::max();
        }
    }

    int intern(std::uint32_t hash, QStringView text)
    {
        std::size_t index = hash & m_mask;
        for (;; index = (index + 1) & m_mask) {
            const int id = m_slots[index];
            if (id < 0)
                break;
            const auto known = static_cast<std::size_t>(id);
            if (m_idHash[known] == hash && m_idText[known].size() == text.size()
                && std::memcmp(m_idText[known].data(), text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar))
                    == 0)
                return id;
        }
        const auto id = static_cast<int>(m_idHash.size());
        m_slots[index] = id;
        m_idHash.push_back(hash);
        m_idText.push_back(text);
        // At most half full, so that probes stay short.
        if (m_idHash.size() * 2 > m_mask + 1)
            grow();
        return id;
    }

    void grow()
    {
        m_mask = m_mask * 2 + 1;
        m_slots.assign(m_mask + 1, -1);
        for (std::size_t id = 0; id < m_idHash.size(); ++id) {
            std::size_t index = m_idHash[id] & m_mask;
            while (m_slots[index] >= 0)
                index = (index + 1) & m_mask;
            m_slots[index] = static_cast<int>(id);
        }
    }

    std::size_t m_mask = 1023;
    std::vector<int> m_slots = std::vector<int>(1024, -1);
    // Per id: the low 32 bits of its lineHash() and its text.
    std::vector<std::uint32_t> m_idHash;
    std::vector<QStringView> m_idText;
    List m_old;
    List m_new;
    Width m_width = Width::byte;
    // The first id that the current width cannot hold.
    int m_limit = 1 << 8;
};

// Calls `hunk(start, end)` with the ranges of ops around the changes, in
// order; two changes share a hunk when at most 2 * context unchanged lines
// lie between them. Walked again rather than kept: on large files of many
// hunks a list of them would be held next to the display lines.
template <class Hunk>
void forEachHunk(const std::vector<DiffOpKind>& ops, qint64 context, Hunk&& hunk)
{
    const auto count = static_cast<qint64>(ops.size());
    qint64 first = -1;
    qint64 last = -1;
    const auto close = [&] {
        hunk(static_cast<qsizetype>(std::max<qint64>(0, first - context)),
             static_cast<qsizetype>(std::min<qint64>(count, last + context + 1)));
    };
    for (qint64 i = 0; i < count; ++i) {
        if (ops[static_cast<std::size_t>(i)] == DiffOpKind::equal)
            continue;
        if (first >= 0 && i - last > 2 * context + 1) {
            close();
            first = -1;
        }
        if (first < 0)
            first = i;
        last = i;
    }
    if (first >= 0)
        close();
}

// The display lines of ops, appended to a list. Equal lines share one string:
// a file of few distinct lines (or the braces and blank lines of any source)
// then costs a string per distinct line shown rather than one per line.
template <class Id>
class DisplayLines {
public:
    DisplayLines(const LineIds& table, std::span<const Id> oldIds, std::span<const Id> newIds, QList<AiDiffLine>& lines)
        : m_table(table)
        , m_oldIds(oldIds)
        , m_newIds(newIds)
        , m_shownAt(static_cast<std::size_t>(table.count()), -1)
        , m_lines(lines)
    {
    }

    void append(const DiffOp& op)
    {
        switch (op.kind) {
        case DiffOpKind::remove:
            m_lines.append({AiDiffLineType::remove, text(m_oldIds, op.oldIndex), op.oldIndex + 1, std::nullopt});
            return;
        case DiffOpKind::insert:
            m_lines.append({AiDiffLineType::add, text(m_newIds, op.newIndex), std::nullopt, op.newIndex + 1});
            return;
        case DiffOpKind::equal:
            break;
        }
        m_lines.append({AiDiffLineType::context, text(m_oldIds, op.oldIndex), op.oldIndex + 1, op.newIndex + 1});
    }

private:
    // The text of a line, shared with the first line shown that is equal to it.
    QString text(std::span<const Id> ids, int line)
    {
        const int id = ids[static_cast<std::size_t>(line)];
        int& at = m_shownAt[static_cast<std::size_t>(id)];
        if (at >= 0)
            return m_lines.at(at).text;
        at = static_cast<int>(m_lines.size());
        return m_table.text(id).toString();
    }

    const LineIds& m_table;
    std::span<const Id> m_oldIds;
    std::span<const Id> m_newIds;
    // Per id, the index in the list of the first line shown with it, or -1.
    std::vector<int> m_shownAt;
    QList<AiDiffLine>& m_lines;
};

// The result of the diff of two texts whose lines the table holds.
template <class Id>
TextDiffResult resultOf(const LineIds& table, std::span<const Id> oldIds, std::span<const Id> newIds, int contextLines,
                        int maxLines, bool changesOnly)
{
    const std::vector<DiffOpKind> ops = diffKinds(oldIds, newIds);

    int additions = 0;
    int deletions = 0;
    for (const DiffOpKind kind : ops) {
        additions += kind == DiffOpKind::insert;
        deletions += kind == DiffOpKind::remove;
    }
    if (additions == 0 && deletions == 0)
        return TextDiffResult::empty();

    const qint64 context = std::max(0, contextLines);
    // Every change lies in some hunk, so the changed lines shown before any
    // cap are all of them.
    const int changed = additions + deletions;
    const qsizetype cap = maxLines >= 1 ? maxLines : -1;
    int hunks = 0;
    qsizetype hunkLines = 0;
    forEachHunk(ops, context, [&](qsizetype start, qsizetype end) {
        ++hunks;
        hunkLines += end - start;
    });
    const qsizetype shown = changesOnly ? changed : hunkLines + hunks - 1;
    QList<AiDiffLine> lines;
    lines.reserve(cap >= 0 ? std::min(cap, shown) : shown);
    DisplayLines<Id> display(table, oldIds, newIds, lines);
    int keptChanged = 0;
    const auto full = [&] { return cap >= 0 && lines.size() >= cap; };
    // The walk's position before op `at`, moved on op by op: the hunks come
    // in order.
    DiffOp op;
    qsizetype at = 0;
    const auto moveTo = [&](qsizetype to) {
        for (; at < to; ++at) {
            const DiffOpKind kind = ops[static_cast<std::size_t>(at)];
            op.oldIndex += kind != DiffOpKind::insert;
            op.newIndex += kind != DiffOpKind::remove;
        }
        op.kind = ops[static_cast<std::size_t>(at)];
    };
    bool firstHunk = true;
    forEachHunk(ops, context, [&](qsizetype start, qsizetype end) {
        if (full())
            return;
        if (!firstHunk && !changesOnly)
            lines.append(AiDiffLine::hunkSeparator());
        firstHunk = false;
        for (qsizetype i = start; i < end && !full(); ++i) {
            moveTo(i);
            if (op.kind == DiffOpKind::equal && changesOnly)
                continue;
            display.append(op);
            keptChanged += op.kind != DiffOpKind::equal;
        }
    });
    return TextDiffResult(additions, deletions, std::move(lines), std::max(0, changed - keptChanged), hunks);
}

} // namespace

TextDiffResult TextDiffHelper::compute(int contextLines, int maxLines, const QString& newText, const QString& oldText,
                                       bool changesOnly)
{
    if (oldText.isEmpty() && newText.isEmpty())
        return TextDiffResult::empty();

    if (oldText.isEmpty()) {
        // A new file: its first lines as added lines, without an edit script.
        const qsizetype total = newText.count(u'\n') + 1;
        const qsizetype shown = maxLines <= 0 ? total : std::clamp<qsizetype>(maxLines, 1, total);
        QList<AiDiffLine> lines;
        lines.reserve(shown);
        forEachLine(newText, [&](QStringView line) {
            if (lines.size() < shown)
                lines.append({AiDiffLineType::add, line.toString(), std::nullopt, static_cast<int>(lines.size() + 1)});
        });
        return TextDiffResult(static_cast<int>(total), 0, std::move(lines), static_cast<int>(total - shown), 1);
    }

    const LineIds table(oldText, newText);
    return table.visit([&](auto oldIds, auto newIds) {
        return resultOf(table, oldIds, newIds, contextLines, maxLines, changesOnly);
    });
}

TextDiffResult TextDiffHelper::computePreview(const QString& newText, const QString& oldText)
{
    return compute(0, previewMaxLines, newText, oldText, true);
}

TextDiffResult TextDiffHelper::computeFull(const QString& newText, const QString& oldText)
{
    return compute(0, 0, newText, oldText, true);
}

TextDiffResult TextDiffHelper::computeFullEditor(const QString& newText, const QString& oldText)
{
    return compute(fullEditorContextLines(newText, oldText), 0, newText, oldText, false);
}

int TextDiffHelper::fullEditorContextLines(const QString& newText, const QString& oldText)
{
    const auto lineCount = [](const QString& text) -> qsizetype {
        return text.isEmpty() ? 0 : text.count(u'\n') + 1;
    };
    return static_cast<int>(std::max(lineCount(newText), lineCount(oldText)) + 1);
}

QCoro::Task<TextDiffResult> TextDiffHelper::computeAsync(QString newText, QString oldText, int contextLines)
{
    const qsizetype payload = oldText.size() + newText.size();
    const TextDiffIsolateArgs args{std::move(oldText), std::move(newText), contextLines, 0, false};
    if (diffRunsInBackground(payload)) {
        try {
            auto runTask = QtConcurrent::run(&textDiffComputeOnIsolate, args);
            co_return co_await runTask;
        } catch (const std::exception& error) {
            qWarning().noquote() << "TextDiffHelper.computeAsync failed:" << error.what();
        }
        // The worker failed: the same work inline.
    }
    co_return textDiffComputeOnIsolate(args);
}

QCoro::Task<TextDiffResult> TextDiffHelper::computeFullEditorAsync(QString newText, QString oldText)
{
    const int context = fullEditorContextLines(newText, oldText);
    auto computeAsyncTask = computeAsync(std::move(newText), std::move(oldText), context);
    co_return co_await computeAsyncTask;
}

TextDiffResult textDiffComputeOnIsolate(const TextDiffIsolateArgs& args)
{
    return TextDiffHelper::compute(args.contextLines, 0, args.newText, args.oldText, false);
}

bool diffRunsInBackground(qsizetype payload)
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return false;
    return payload >= diffOffloadThreshold && QThreadPool::globalInstance()->maxThreadCount() > 0;
}
