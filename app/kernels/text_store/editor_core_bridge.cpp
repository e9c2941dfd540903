/*
 * Gives the application its way into the native text core, through two kinds of handle, one on a
 * rope of text and one on a map of line layouts. A call on a handle first checks that the runtime
 * exists, then locks the native object's mutex, then hands the work to the rope or layout tree and
 * converts the result to Qt types. Copies of a handle share that object, so an edit made through
 * one shows through the others. Fold ranges are computed on the runtime's worker from a copied
 * root, while bracket matching and guides run on the calling thread with the lock held. Start-up
 * and its state go through the process lifecycle object, which has to work before the runtime
 * exists.
 */
#include "kernels/text_store/editor_core_bridge.h"

#include "kernels/text_store/core_runtime.h"
#include "kernels/text_store/document_analyses.h"
#include "kernels/text_store/line_layout_tree.h"
#include "kernels/text_store/scalar_rope.h"
#include "kernels/text_store/scalar_text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace scrivel_native {

// One rope handle's object. The mutex keeps every call on the handle whole;
// a fold computation never takes it for longer than copying the root.
struct NativeRope {
    mutable std::mutex mutex;
    ScalarRope text;
    SelectionState selection;
};

// The layout map's counterpart to NativeRope. The tree does no locking of its own, so its lines
// may be touched only with this mutex held.
struct NativeLayout {
    mutable std::mutex mutex;
    LineLayoutTree lines;
};

} // namespace scrivel_native

using scrivel_native::NativeLayout;
using scrivel_native::NativeRope;
using scrivel_native::requireRuntime;

namespace {

// Saturates instead of wrapping: 3,000,000,000 becomes 2,147,483,647, where a bare cast would give
// a negative line number.
std::int32_t toLineNumber(std::uint64_t value)
{
    return static_cast<std::int32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

} // namespace

EditorCoreStateError::EditorCoreStateError(const std::string& message) : std::logic_error("Bad state: " + message) {}

EditorCoreAlreadyInitializedError::EditorCoreAlreadyInitializedError()
    : std::runtime_error("the editor core bridge is already initialised; EditorCoreBridge::init() ran before")
{
}

RopeBridge::RopeBridge(std::shared_ptr<NativeRope> native) : m_native(std::move(native)) {}

RopeBridge RopeBridge::create(const QString& text)
{
    requireRuntime();
    // Read straight from the UTF-16 units into leaves, so a large file is never
    // held as scalars on its way in.
    scrivel_native::ScalarRope::Builder builder;
    // The size is passed explicitly, so a U+0000 inside the text does not end it early. It counts
    // UTF-16 units, not scalars.
    builder.appendUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
        static_cast<std::size_t>(text.size())));
    auto native = std::make_shared<NativeRope>();
    native->text = builder.finish();
    return RopeBridge(std::move(native));
}

RopeBridge RopeBridge::ofSnapshot(const TextSnapshot& text)
{
    const scrivel_native::ScalarRope* shared = text.rope();
    // A snapshot that holds no rope goes through its string. create() makes its own runtime check,
    // so the one below serves just the shared path.
    if (!shared)
        return create(text.toString());
    requireRuntime();
    auto native = std::make_shared<NativeRope>();
    // No lock is needed while filling the new object, since no other thread can reach it before
    // the handle is returned.
    native->text = *shared;
    return RopeBridge(std::move(native));
}

QString RopeBridge::getText() const
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    // The length is read under the same lock as the text, so the end offset belongs to the text
    // being copied.
    return scrivel_native::textOf(m_native->text, 0, m_native->text.length());
}

TextSnapshot RopeBridge::snapshot() const
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    return TextSnapshot::ofRope(m_native->text);
}

TextSnapshot RopeBridge::snapshotReplacing(std::uint64_t start, std::uint64_t end, const QString& text) const
{
    requireRuntime();
    // Converting before taking the lock keeps a long text from holding up other calls on the
    // handle. start and end count scalars, so the new text has to be in scalars too.
    const std::u32string scalars = scrivel_native::toScalars(text);
    scrivel_native::ScalarRope copy;
    {
        // The inner scope ends the lock as soon as the root is copied, and the replacement below
        // then runs on a private rope.
        std::lock_guard lock(m_native->mutex);
        copy = m_native->text;
    }
    // The copy shares every node with the rope: the edit copies the few on
    // its path and leaves the rope's own alone.
    copy.replace(start, end, scalars);
    return TextSnapshot::ofRope(copy);
}

std::uint64_t RopeBridge::lenChars() const
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    return m_native->text.length();
}

std::uint64_t RopeBridge::lenLines() const
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    return m_native->text.lineCount();
}

QString RopeBridge::line(std::uint64_t lineIndex) const
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    const auto& text = m_native->text;
    const std::uint64_t end = text.lineEnd(lineIndex);
    return scrivel_native::textOf(text, text.lineToChar(lineIndex), end);
}

std::uint64_t RopeBridge::lineToChar(std::uint64_t lineIndex) const
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    return m_native->text.lineToChar(lineIndex);
}

std::uint64_t RopeBridge::charToLine(std::uint64_t offset) const
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    return m_native->text.charToLine(offset);
}

QString RopeBridge::charAt(std::uint64_t offset) const
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    const char32_t scalar = m_native->text.charAt(offset);
    QString out;
    // The result holds one scalar but may be two UTF-16 units long, as for U+1F600, so callers
    // cannot count on a size of 1.
    scrivel_native::appendScalars(out, &scalar, 1);
    return out;
}

QString RopeBridge::slice(std::uint64_t start, std::uint64_t end) const
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    return scrivel_native::textOf(m_native->text, start, end);
}

// Leaves the stored selection as it was, and so does remove(). replaceRangeAndUpdateSelection() is
// the edit that moves it.
void RopeBridge::insert(std::uint64_t offset, const QString& text)
{
    requireRuntime();
    const std::u32string scalars = scrivel_native::toScalars(text);
    std::lock_guard lock(m_native->mutex);
    m_native->text.insert(offset, scalars);
}

void RopeBridge::remove(std::uint64_t start, std::uint64_t end)
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    m_native->text.remove(start, end);
}

SelectionState RopeBridge::selection() const
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    return m_native->selection;
}

void RopeBridge::setSelection(std::uint64_t base, std::uint64_t extent)
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    // The order is kept as given: base is greater than extent when the selection was made
    // backwards.
    m_native->selection = {base, extent};
}

SelectionState RopeBridge::replaceRangeAndUpdateSelection(std::uint64_t start, std::uint64_t end,
    const QString& text, bool preserveOldCursor, std::uint64_t oldBase, std::uint64_t oldExtent)
{
    requireRuntime();
    const std::u32string scalars = scrivel_native::toScalars(text);
    std::lock_guard lock(m_native->mutex);
    // The text changes before the selection, so if the replacement throws, the old selection
    // stays. Both happen under one lock, so no other call on the handle sees the new text with the
    // old selection.
    m_native->text.replace(start, end, scalars);
    const std::uint64_t inserted = scalars.size();
    // Replacing [2, 6) with one scalar keeps offset 1 at 1, moves 8 to 8 - 4 + 1 = 5, and brings
    // 5, which was 3 past the start, back to 2 + min(3, 1) = 3. For a pure insertion start equals
    // end, so an offset exactly there takes the second branch and ends up after the new text.
    auto carry = [&](std::uint64_t offset) -> std::uint64_t {
        if (offset < start)
            return offset;
        if (offset >= end)
            return offset - (end - start) + inserted;
        return start + std::min(offset - start, inserted);
    };
    // Without preserveOldCursor, oldBase and oldExtent are ignored and the selection collapses
    // after the inserted text.
    m_native->selection = preserveOldCursor ? SelectionState{carry(oldBase), carry(oldExtent)}
                                            : SelectionState{start + inserted, start + inserted};
    return m_native->selection;
}

QStringList RopeBridge::cachedLinesRange(std::uint64_t startLine, std::uint64_t endLine) const
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    const auto& text = m_native->text;
    QStringList lines;
    // Clamping comes before the subtraction and the reserve below, so a huge endLine asks for no
    // more room than the text has lines, and a startLine past the end gives an empty list.
    endLine = std::min(endLine, text.lineCount());
    if (startLine >= endLine)
        return lines;
    lines.reserve(static_cast<qsizetype>(endLine - startLine));
    text.forEachLine(startLine, [&](std::uint64_t lineIndex, std::uint64_t, std::u32string_view lineText) {
        lines.append(scrivel_native::fromScalars(lineText));
        return lineIndex + 1 < endLine;
    });
    return lines;
}

std::vector<std::uint64_t> RopeBridge::lineLengthsUtf16(std::uint64_t startLine, std::uint64_t endLine) const
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    const auto& text = m_native->text;
    std::vector<std::uint64_t> lengths;
    endLine = std::min(endLine, text.lineCount());
    if (startLine >= endLine)
        return lengths;
    lengths.reserve(static_cast<std::size_t>(endLine - startLine));
    // The leaves as they are stored, never widened: a narrow leaf's line feeds
    // are found with memchr, and only a four-byte leaf can hold a scalar that
    // takes two units.
    std::uint64_t units = 0;
    // The range stops before the line feed of the last requested line, so each feed met here
    // closes an earlier line. The callback's size counts elements of the given width, not bytes.
    text.forEachStoredChunk(text.lineToChar(startLine), text.lineEnd(endLine - 1),
        [&](const void* data, unsigned width, std::size_t size) {
            if (width == 1) {
                const auto* bytes = static_cast<const char*>(data);
                const char* end = bytes + size;
                for (const char* at = bytes; at < end;) {
                    const auto* feed = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)));
                    if (!feed) {
                        // No feed is left in this chunk, so the rest belongs to a line that may go
                        // on in the next one.
                        units += std::uint64_t(end - at);
                        break;
                    }
                    lengths.push_back(units + std::uint64_t(feed - at));
                    units = 0;
                    at = feed + 1;
                }
            } else if (width == 2) {
                for (const char16_t unit : std::u16string_view(static_cast<const char16_t*>(data), size)) {
                    if (unit == u'\n') {
                        lengths.push_back(units);
                        units = 0;
                    } else {
                        ++units;
                    }
                }
            } else {
                for (const char32_t scalar : std::u32string_view(static_cast<const char32_t*>(data), size)) {
                    if (scalar == U'\n') {
                        lengths.push_back(units);
                        units = 0;
                    } else {
                        // A scalar above 0xFFFF is written as a surrogate pair in UTF-16.
                        units += scalar > 0xFFFF ? 2 : 1;
                    }
                }
            }
            return true;
        });
    // The last line has no feed inside the range and is closed here, which makes the result
    // exactly endLine - startLine entries long, even when that line is empty.
    lengths.push_back(units);
    return lengths;
}

LayoutMap::LayoutMap()
{
    // The check sits in the constructor, so a map cannot be created before the core is started.
    requireRuntime();
    m_native = std::make_shared<NativeLayout>();
}

void LayoutMap::clear()
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    m_native->lines.clear();
}

void LayoutMap::pushLine(std::uint64_t length, float height, bool hidden)
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    // The size is read under the same lock as the insert, so two threads appending at once cannot
    // use the same index.
    m_native->lines.insert(m_native->lines.size(), {length, height, hidden});
}

void LayoutMap::assignLines(const std::vector<Line>& lines)
{
    // The entries are converted before the lock is taken, which is then held just for building the
    // tree.
    std::vector<scrivel_native::LayoutEntry> entries;
    entries.reserve(lines.size());
    for (const Line& line : lines)
        entries.push_back({line.length, line.height, line.hidden});
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    m_native->lines.assign(entries);
}

void LayoutMap::insertLine(std::uint64_t lineIndex, std::uint64_t length, float height, bool hidden)
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    m_native->lines.insert(lineIndex, {length, height, hidden});
}

void LayoutMap::updateLine(std::uint64_t lineIndex, std::uint64_t length, float height, bool hidden)
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    m_native->lines.update(lineIndex, {length, height, hidden});
}

void LayoutMap::removeLine(std::uint64_t lineIndex)
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    m_native->lines.remove(lineIndex);
}

ViewportFrame LayoutMap::buildViewportFrame(double viewportTop, double viewportBottom, double lineHeight) const
{
    requireRuntime();
    std::lock_guard lock(m_native->mutex);
    const scrivel_native::LayoutWindow window = m_native->lines.window(viewportTop, viewportBottom, lineHeight);
    ViewportFrame frame;
    // The window is empty just for an empty map. Returning here keeps lastLine at -1 and keeps the
    // subtraction below from being made with a size of 0.
    if (window.lines.empty())
        return frame;
    frame.firstLine = toLineNumber(window.firstLine);
    frame.lastLine = toLineNumber(window.firstLine + window.lines.size() - 1);
    frame.firstLineTop = window.firstLineTop;
    frame.lines.reserve(static_cast<qsizetype>(window.lines.size()));
    for (const auto& line : window.lines)
        frame.lines.append({line.index, static_cast<float>(line.height), line.length});
    return frame;
}

QFuture<QList<NativeFoldRange>> foldsComputeAll(const RopeBridge& rope)
{
    scrivel_native::CoreRuntime& runtime = requireRuntime();
    // The worker gets its own reference to the text as it is now: later edits
    // copy the nodes they touch instead of changing these.
    scrivel_native::ScalarRope snapshot;
    {
        std::lock_guard lock(rope.m_native->mutex);
        snapshot = rope.m_native->text;
    }
    // The task owns its snapshot and touches neither the handle nor its mutex, so the rope may be
    // edited or released before the worker gets to it.
    return scrivel_native::runOnWorker<QList<NativeFoldRange>>(runtime.worker(), [snapshot = std::move(snapshot)] {
        QList<NativeFoldRange> ranges;
        for (const auto& region : scrivel_native::computeFolds(snapshot))
            ranges.append({toLineNumber(region.startLine), toLineNumber(region.endLine)});
        return ranges;
    });
}

std::int64_t foldsFindMatchingBracket(const RopeBridge& rope, std::int32_t offset)
{
    requireRuntime();
    std::lock_guard lock(rope.m_native->mutex);
    // Tested before the cast, which would turn -1 into a huge unsigned offset.
    if (offset < 0)
        throw std::out_of_range("offset " + std::to_string(offset) + " is out of range");
    return scrivel_native::findMatchingBracket(rope.m_native->text, static_cast<std::uint64_t>(offset));
}

QList<GuideBlock> guidesComputeViewport(
    const RopeBridge& rope, std::uint64_t firstLine, std::uint64_t lastLine, std::uint64_t tabWidth)
{
    requireRuntime();
    // The lock is held for the whole computation, so other calls on this rope wait until the
    // blocks are ready.
    std::lock_guard lock(rope.m_native->mutex);
    QList<GuideBlock> blocks;
    for (const auto& block : scrivel_native::computeGuides(rope.m_native->text, firstLine, lastLine, tabWidth)) {
        blocks.append({toLineNumber(block.startLine), toLineNumber(block.endLine),
            toLineNumber(block.indentLevel), toLineNumber(block.leadingColumns)});
    }
    return blocks;
}

QFuture<void> initApp()
{
    // The runtime check runs on the calling thread, so a missing core throws from this call
    // itself. Just the self-check is handed to the worker.
    return scrivel_native::runOnWorker<void>(requireRuntime().worker(), [] { scrivel_native::runSelfCheck(); });
}

QFuture<void> EditorCoreBridge::init()
{
    // Does not go through requireRuntime(), which would throw here, as this call is what creates
    // the runtime.
    return scrivel_native::processLifecycle().init();
}

EditorCoreBridge::State EditorCoreBridge::state()
{
    return scrivel_native::processLifecycle().state();
}
