/*
 * Compares two texts line by line and returns the lines to display with counts of additions,
 * deletions, hidden changes and hunks. Each text is split into offsets, equal lines are given
 * equal integer ids, and the edit script is built on those ids. The script is then cut into hunks,
 * and the text of a line is copied out only when it is shown. The preview, full and editor
 * variants differ just in context, cap and filter. The async variants move large work started on
 * the main thread to a worker.
 */
#include "utils/helper/diff/text_diff_helper.h"

#include "utils/helper/diff/diff_ops.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDebug>
#include <QStringView>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

const TextDiffHelper TextDiffHelper::_singleton;

namespace {

// Changed lines in the short preview of file-change cards.
constexpr int previewMaxLines = 6;

// The lines of a text, as offsets into it (a list of views would take twice
// the memory, and memory is most of the time on large files). An empty text
// has no lines; any other text is split at every "\n", so a trailing "\n"
// gives a last, empty line and "\r" stays part of its line.
class SplitText {
public:
    // Keeps a reference to the text, so the text must outlive this object and the views it hands
    // out.
    explicit SplitText(const QString& text)
        : m_text(text)
    {
        if (text.isEmpty())
            return;
        const QStringView view(text);
        // Room for the first line's start, one start after each "\n", and the end marker.
        m_starts.reserve(static_cast<std::size_t>(view.count(u'\n')) + 2);
        m_starts.push_back(0);
        for (qsizetype at = view.indexOf(u'\n'); at >= 0; at = view.indexOf(u'\n', at + 1))
            m_starts.push_back(at + 1);
        m_starts.push_back(text.size() + 1);
    }

    qsizetype size() const { return m_starts.empty() ? 0 : static_cast<qsizetype>(m_starts.size()) - 1; }
    bool isEmpty() const { return m_starts.empty(); }
    QStringView operator[](qsizetype line) const
    {
        const auto at = static_cast<std::size_t>(line);
        return QStringView(m_text).sliced(m_starts[at], m_starts[at + 1] - 1 - m_starts[at]);
    }

private:
    const QString& m_text;
    std::vector<qsizetype> m_starts;
};

std::uint64_t lineHash(QStringView line)
{
    // Eight bytes at a time, multiply-xor mixing; distribution is all that
    // matters here (equal hashes are still compared as strings).
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    std::size_t size = static_cast<std::size_t>(line.size()) * sizeof(QChar);
    // The length goes into the seed because the tail is padded with zeros below: without it, lines
    // that differ just in trailing zero units could hash alike.
    std::uint64_t hash = 0x243F6A8885A308D3ull ^ size;
    for (; size >= 8; size -= 8, bytes += 8) {
        std::uint64_t chunk;
        // Copied rather than read through a cast pointer, as a line may start at an address not
        // aligned for eight bytes.
        std::memcpy(&chunk, bytes, 8);
        hash = (hash ^ chunk) * multiplier;
        hash ^= hash >> 29;
    }
    // The last 0 to 6 bytes, zero-padded; a line of three characters is hashed by this step alone.
    std::uint64_t rest = 0;
    std::memcpy(&rest, bytes, size);
    hash = (hash ^ rest) * multiplier;
    hash ^= hash >> 32;
    return hash;
}

// Equal lines get equal ids, numbered from 0 in order of first appearance.
// An open-addressing table of ids, whose slots are fetched a few lines ahead:
// on large files the lookups wait on memory, not on hashing.
void internLines(const SplitText& oldLines, const SplitText& newLines, std::vector<int>& oldIds,
                 std::vector<int>& newIds)
{
    // Lines of both texts share one numbering here, old lines first. Old "a", "b" and new "b", "c"
    // give the old ids 0, 1 and the new ids 1, 2.
    const auto oldCount = static_cast<std::size_t>(oldLines.size());
    const std::size_t total = oldCount + static_cast<std::size_t>(newLines.size());
    const auto lineAt = [&](std::size_t line) { return line < oldCount ? oldLines[qsizetype(line)] : newLines[qsizetype(line - oldCount)]; };
    std::size_t capacity = 16;
    // A power of two lets the mask replace a modulo, and at least a quarter more slots than lines
    // guarantees a free slot, without which the probing below might not end. 100 lines need 125
    // slots and get 128.
    while (capacity < total + total / 4)
        capacity *= 2;
    const std::size_t mask = capacity - 1;
    // -1 marks a free slot; other values are ids that index the two vectors below.
    std::vector<int> slots(capacity, -1);
    // Per id: the hash and the first line (old lines first, then new lines).
    std::vector<std::uint64_t> idHash;
    std::vector<std::size_t> idLine;

    constexpr std::size_t lookaheadLines = 8;
    // A ring of hashes: the entry at line % 8 belongs to the current line until it is overwritten
    // with the hash of the line eight further on, which maps to the same entry. The current hash
    // must therefore be read first.
    std::uint64_t ahead[lookaheadLines];
    for (std::size_t line = 0; line < std::min(lookaheadLines, total); ++line)
        ahead[line] = lineHash(lineAt(line));
    oldIds.reserve(oldCount);
    newIds.reserve(total - oldCount);
    for (std::size_t line = 0; line < total; ++line) {
        const std::uint64_t hash = ahead[line % lookaheadLines];
        if (line + lookaheadLines < total) {
            const std::uint64_t next = lineHash(lineAt(line + lookaheadLines));
            ahead[line % lookaheadLines] = next;
            __builtin_prefetch(&slots[static_cast<std::size_t>(next) & mask]);
        }
        const QStringView text = lineAt(line);
        std::size_t index = static_cast<std::size_t>(hash) & mask;
        // Linear probing: a collision moves on to the next slot and wraps around at the end of the
        // table.
        for (;; index = (index + 1) & mask) {
            const int id = slots[index];
            if (id < 0) {
                slots[index] = static_cast<int>(idHash.size());
                idHash.push_back(hash);
                idLine.push_back(line);
                break;
            }
            // The hash comparison spares most string comparisons; the text still decides, so two
            // different lines with one hash keep separate ids.
            if (idHash[static_cast<std::size_t>(id)] == hash && lineAt(idLine[static_cast<std::size_t>(id)]) == text)
                break;
        }
        (line < oldCount ? oldIds : newIds).push_back(slots[index]);
    }
}

// Half-open range of indices into the ops, not line numbers of either text.
struct HunkRange {
    qsizetype start = 0;
    qsizetype end = 0;
};

// Ranges of ops around the changes; two changes share a hunk when at most
// 2 * context unchanged lines lie between them.
QList<HunkRange> extractHunkRanges(const std::vector<DiffOp>& ops, qint64 context)
{
    QList<HunkRange> ranges;
    // Signed 64-bit arithmetic keeps first - context and 2 * context from wrapping, even for a
    // very large int context.
    const auto count = static_cast<qint64>(ops.size());
    qint64 first = -1;
    qint64 last = -1;
    const auto close = [&] {
        // Clamped to the script's ends. A lone change at op 10 with context 3 gives 7 to 14, end
        // excluded.
        ranges.append({static_cast<qsizetype>(std::max<qint64>(0, first - context)),
                       static_cast<qsizetype>(std::min<qint64>(count, last + context + 1))});
    };
    for (qint64 i = 0; i < count; ++i) {
        if (ops[static_cast<std::size_t>(i)].kind == DiffOpKind::equal)
            continue;
        // Between the two changes lie i - last - 1 unchanged ops. With context 3, changes at 10
        // and 17 have six between them and share a hunk; changes at 10 and 18 have seven and are
        // split.
        if (first >= 0 && i - last > 2 * context + 1) {
            close();
            first = -1;
        }
        if (first < 0)
            first = i;
        last = i;
    }
    // The loop closes a hunk only when a later change starts another, so the last one is closed
    // here.
    if (first >= 0)
        close();
    return ranges;
}

// Line numbers are 1-based, and the side on which the line doesn't exist has none. For an equal op
// either text would do; the old one is used.
AiDiffLine displayLine(const DiffOp& op, const SplitText& oldLines, const SplitText& newLines)
{
    switch (op.kind) {
    case DiffOpKind::remove:
        return {AiDiffLineType::remove, oldLines[op.oldIndex].toString(), op.oldIndex + 1, std::nullopt};
    case DiffOpKind::insert:
        return {AiDiffLineType::add, newLines[op.newIndex].toString(), std::nullopt, op.newIndex + 1};
    case DiffOpKind::equal:
        break;
    }
    return {AiDiffLineType::context, oldLines[op.oldIndex].toString(), op.oldIndex + 1, op.newIndex + 1};
}

} // namespace

const TextDiffHelper& TextDiffHelper::instance()
{
    return _singleton;
}

TextDiffResult TextDiffHelper::compute(int contextLines, int maxLines, const QString& newText, const QString& oldText,
                                       bool changesOnly) const
{
    const SplitText oldLines(oldText);
    const SplitText newLines(newText);
    if (oldLines.isEmpty() && newLines.isEmpty())
        return TextDiffResult::empty();

    if (oldLines.isEmpty()) {
        // A new file: its first lines as added lines, without an edit script.
        const auto total = newLines.size();
        // A cap of 0 or less means no cap. With 10 lines and a cap of 6, six are shown and the
        // result reports four hidden.
        const qsizetype shown = maxLines <= 0 ? total : std::clamp<qsizetype>(maxLines, 1, total);
        QList<AiDiffLine> lines;
        lines.reserve(shown);
        for (qsizetype i = 0; i < shown; ++i)
            lines.append({AiDiffLineType::add, newLines[i].toString(), std::nullopt, static_cast<int>(i + 1)});
        return TextDiffResult(static_cast<int>(total), 0, std::move(lines), static_cast<int>(total - shown), 1);
    }

    std::vector<int> oldIds;
    std::vector<int> newIds;
    internLines(oldLines, newLines, oldIds, newIds);
    // Equal ids mean equal lines, so the script can be worked out on integers without touching the
    // texts again.
    const std::vector<DiffOp> ops = diffOps(oldIds, newIds);

    int additions = 0;
    int deletions = 0;
    for (const DiffOp& op : ops) {
        additions += op.kind == DiffOpKind::insert;
        deletions += op.kind == DiffOpKind::remove;
    }
    // Past this point there is at least one change and so at least one hunk, which the size
    // calculation below relies on.
    if (additions == 0 && deletions == 0)
        return TextDiffResult::empty();

    // A negative context counts as 0.
    const QList<HunkRange> ranges = extractHunkRanges(ops, std::max(0, contextLines));
    // Every change lies in some range, so the changed lines shown before any cap
    // are all of them.
    const int changed = additions + deletions;
    const qsizetype cap = maxLines >= 1 ? maxLines : -1;
    // The number of lines without a cap, used to reserve memory: either the changes alone, or all
    // hunks plus one separator between neighbours.
    qsizetype shown = changesOnly ? changed : ranges.size() - 1;
    if (!changesOnly) {
        for (const HunkRange& range : ranges)
            shown += range.end - range.start;
    }
    QList<AiDiffLine> lines;
    lines.reserve(cap >= 0 ? std::min(cap, shown) : shown);
    int keptChanged = 0;
    // Evaluated anew for each line. Separators and context lines use up the cap just as changed
    // lines do.
    const auto full = [&] { return cap >= 0 && lines.size() >= cap; };
    for (qsizetype r = 0; r < ranges.size() && !full(); ++r) {
        if (r > 0 && !changesOnly)
            lines.append(AiDiffLine::hunkSeparator());
        for (qsizetype i = ranges[r].start; i < ranges[r].end && !full(); ++i) {
            const DiffOp& op = ops[static_cast<std::size_t>(i)];
            if (op.kind == DiffOpKind::equal && changesOnly)
                continue;
            lines.append(displayLine(op, oldLines, newLines));
            keptChanged += op.kind != DiffOpKind::equal;
        }
    }
    // Hidden lines count changes only: context cut off by the cap is not reported. The hunk count
    // covers all hunks, including those the cap left out.
    return TextDiffResult(additions, deletions, std::move(lines), std::max(0, changed - keptChanged),
                          static_cast<int>(ranges.size()));
}

// Nine changed lines give six shown and three hidden. With context 0, each unbroken run of changes
// is a hunk of its own.
TextDiffResult TextDiffHelper::computePreview(const QString& newText, const QString& oldText) const
{
    return compute(0, previewMaxLines, newText, oldText, true);
}

// Shows each changed line without a cap; unchanged lines are left out.
TextDiffResult TextDiffHelper::computeFull(const QString& newText, const QString& oldText) const
{
    return compute(0, 0, newText, oldText, true);
}

TextDiffResult TextDiffHelper::computeFullEditor(const QString& newText, const QString& oldText) const
{
    return compute(fullEditorContextLines(newText, oldText), 0, newText, oldText, false);
}

// One more than the longer text's line count, so no stretch of unchanged lines can split the
// result: it is one hunk from first line to last. Texts of 3 and 5 lines give 6. The counting must
// agree with SplitText, where an empty text has no lines.
int TextDiffHelper::fullEditorContextLines(const QString& newText, const QString& oldText)
{
    const auto lineCount = [](const QString& text) -> qsizetype {
        return text.isEmpty() ? 0 : text.count(u'\n') + 1;
    };
    return static_cast<int>(std::max(lineCount(newText), lineCount(oldText)) + 1);
}

QCoro::Task<TextDiffResult> TextDiffHelper::computeAsync(QString newText, QString oldText, int contextLines) const
{
    // Measured in UTF-16 units, and before the strings are moved into the arguments.
    const qsizetype payload = oldText.size() + newText.size();
    const TextDiffIsolateArgs args{std::move(oldText), std::move(newText), contextLines, 0, false};
    if (diffRunsInBackground(payload)) {
        try {
            // The arguments are const and thus copied for the worker, which leaves them intact for
            // the inline run after a failure.
            auto runTask = QtConcurrent::run(&textDiffComputeOnIsolate, args);
            co_return co_await runTask;
        } catch (const std::exception& error) {
            qWarning().noquote() << "TextDiffHelper.computeAsync failed:" << error.what();
        }
        // The worker failed: the same work inline.
    }
    co_return textDiffComputeOnIsolate(args);
}

QCoro::Task<TextDiffResult> TextDiffHelper::computeFullEditorAsync(QString newText, QString oldText) const
{
    // Must come before the call below, which moves both texts away.
    const int context = fullEditorContextLines(newText, oldText);
    auto computeAsyncTask = computeAsync(std::move(newText), std::move(oldText), context);
    co_return co_await computeAsyncTask;
}

// The one function behind both the worker run and the inline run, so the two give the same result.
// It sets no cap and keeps context lines.
TextDiffResult textDiffComputeOnIsolate(const TextDiffIsolateArgs& args)
{
    return TextDiffHelper::instance().compute(args.contextLines, 0, args.newText, args.oldText, false);
}

bool diffRunsInBackground(qsizetype payload)
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Work already off the main thread stays where it is, and without an application object
    // everything runs inline.
    if (!app || QThread::currentThread() != app->thread())
        return false;
    // A pool allowed no threads would leave the task waiting, so that case runs inline too.
    return payload >= diffOffloadThreshold && QThreadPool::globalInstance()->maxThreadCount() > 0;
}
