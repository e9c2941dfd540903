#pragma once
// A persistent rope of Unicode scalar values with a line-feed index.
//
// The text lives in leaves of at most leafCapacity scalars, joined by a wide
// balanced tree (a B-tree of up to 16 children per inner node) whose inner
// nodes keep the running scalar and line-feed counts of their children side by
// side, so a lookup reads a few cache lines on each of a few levels.
// Each leaf stores its scalars one, two or four bytes wide, the narrowest that
// holds them all, so mostly-ASCII text takes about a byte per scalar.
// Invariants (checked by checkInvariants()):
//   - every leaf is equally deep; every inner node holds at most 16 children
//     and, except the root (at least two), at least 8;
//   - every leaf holds between leafMinimum and leafCapacity scalars, except a
//     rope that is a single leaf (short documents); the empty rope has no node;
//   - counts of an inner node are the sums of its children's;
//   - each leaf carries one bit per scalar marking its line feeds, so a line
//     lookup inside a leaf reads a few words instead of the text.
//
// Nodes are immutable once shared: copying a ScalarRope is O(1) and the copy is
// a snapshot that later edits of the original never change. An edit rewrites in
// place only the nodes that no snapshot can see (reference count one along the
// whole path from the root) and copies the others, so a rope that nobody
// snapshots edits without allocating on the common path.
//
// Costs: every positional read and every edit is O(log n) plus the size of the
// text it takes or returns.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace scrivel_native {

struct RopeNode;

// Owning reference to a node; the count is atomic because snapshots travel to
// worker threads.
class RopeNodeRef {
public:
    RopeNodeRef() = default;
    explicit RopeNodeRef(RopeNode* node);
    RopeNodeRef(const RopeNodeRef& other);
    RopeNodeRef(RopeNodeRef&& other) noexcept : m_node(std::exchange(other.m_node, nullptr)) {}
    RopeNodeRef& operator=(RopeNodeRef other) noexcept
    {
        std::swap(m_node, other.m_node);
        return *this;
    }
    ~RopeNodeRef();

    RopeNode* get() const { return m_node; }
    RopeNode* operator->() const { return m_node; }
    explicit operator bool() const { return m_node != nullptr; }
    // True when this reference is the only one; only meaningful on a path whose
    // ancestors are all unique too.
    bool unique() const;

private:
    RopeNode* m_node = nullptr;
};

class ScalarRope {
public:
    static constexpr std::size_t leafCapacity = 1024;
    static constexpr std::size_t leafMinimum = 256;
    // Leaves built from a whole text are filled to this size (and their storage
    // to their size): close to full for memory, with room for some typing
    // before a leaf has to split.
    static constexpr std::size_t leafFill = 896;
    static_assert(leafFill < leafCapacity && leafMinimum <= leafFill / 2);
    // One scalar at or above 0x100 widens the whole leaf it is stored in, so a
    // built leaf that holds one ends once this many narrow scalars follow the
    // last of them (cut after it, or at leafMinimum): wide scalars spread thinly
    // through source text then cost a short wide leaf each, not a full one.
    static constexpr std::size_t wideLeafTail = 512;
    static_assert(wideLeafTail >= leafMinimum && wideLeafTail < leafFill);

    // Builds a rope from text handed over in pieces, so that loading a file
    // needs no scalar copy of all of it.
    class Builder {
    public:
        void append(std::u32string_view text);
        // The scalars of UTF-16 text, read straight into leaves: a surrogate
        // pair becomes its scalar (also when the pieces cut it), a lone
        // surrogate U+FFFD.
        void appendUtf16(std::u16string_view text);
        // Bytes that are all below 0x80, each a scalar, copied straight into
        // narrow leaves.
        void appendAscii(std::string_view text);
        ScalarRope finish();

    private:
        void pushPending(char32_t scalar);
        // Makes a leaf of the first `size` pending scalars and keeps the rest.
        void cutPending(std::size_t size);
        void flushHighSurrogate();
        void pushLeaf(RopeNodeRef leaf);

        std::vector<RopeNodeRef> m_leaves;
        // Scalars and line feeds of each leaf, so that joining them reads no
        // leaf again (a large file's leaves are long out of the cache by then).
        std::vector<std::pair<std::uint64_t, std::uint64_t>> m_leafCounts;
        std::u32string m_pending;
        // Whether a pending scalar is wide, and where the last wide one is.
        bool m_pendingWide = false;
        std::size_t m_lastWide = 0;
        char16_t m_highSurrogate = 0; // ending the last UTF-16 piece, not yet paired
    };

    ScalarRope() = default;
    static ScalarRope fromText(std::u32string_view text);

    std::uint64_t length() const;
    std::uint64_t lineFeedCount() const;
    std::uint64_t lineCount() const { return lineFeedCount() + 1; }

    // Each of these throws std::out_of_range for an argument outside the text.
    char32_t charAt(std::uint64_t offset) const;
    // Offset of the first scalar of the line; the line count itself is accepted
    // and gives the length.
    std::uint64_t lineToChar(std::uint64_t line) const;
    // Line holding the offset; the length gives the last line.
    std::uint64_t charToLine(std::uint64_t offset) const;
    // Offset of the line feed that ends the line, or the length for the last line.
    std::uint64_t lineEnd(std::uint64_t line) const;
    std::u32string slice(std::uint64_t start, std::uint64_t end) const;
    std::u32string text() const { return slice(0, length()); }
    // Whether both hold the same scalars. Subtrees that the two share in the
    // same place are not read, so two snapshots of one rope compare in about
    // the time of the parts edited between them.
    bool sameText(const ScalarRope& other) const;

    // Replaces [start, end) by the text in one step.
    void replace(std::uint64_t start, std::uint64_t end, std::u32string_view text);
    void insert(std::uint64_t offset, std::u32string_view text) { replace(offset, offset, text); }
    void remove(std::uint64_t start, std::uint64_t end) { replace(start, end, {}); }

    // Calls fn(const char32_t* data, std::size_t size) for each stored piece of
    // [start, end) in order; stops early when fn returns false. Returns false
    // when stopped. The range must lie inside the text. The data is valid only
    // during the call (a narrow leaf is widened into a buffer that is reused).
    template <class Fn>
    bool forEachChunk(std::uint64_t start, std::uint64_t end, Fn&& fn) const;
    // The same from the end of the range towards its start.
    template <class Fn>
    bool forEachChunkReverse(std::uint64_t start, std::uint64_t end, Fn&& fn) const;

    // Calls fn(const void* data, unsigned width, std::size_t size) for each
    // stored piece of [start, end) in order, as its leaf holds it: `width`
    // bytes a scalar (1, 2 or 4), never widened. Stops early when fn returns
    // false; returns false when stopped. The range must lie inside the text.
    template <class Fn>
    bool forEachStoredChunk(std::uint64_t start, std::uint64_t end, Fn&& fn) const;

    // Calls fn(line, lineStart, std::u32string_view text) for each line from
    // firstLine down to the last line, the text without its line feed; stops
    // early when fn returns false.
    template <class Fn>
    void forEachLine(std::uint64_t firstLine, Fn&& fn) const;
    // The same from firstLine up to line 0.
    template <class Fn>
    void forEachLineReverse(std::uint64_t firstLine, Fn&& fn) const;

    // Bytes the leaves take for their scalars (their capacity times their width).
    std::uint64_t scalarStorageBytes() const;

    // Throws std::logic_error naming the first broken invariant.
    void checkInvariants() const;

private:
    explicit ScalarRope(RopeNodeRef root) : m_root(std::move(root)) {}

    using ChunkFn = bool (*)(void* context, const char32_t* data, std::size_t size);
    bool visitChunks(std::uint64_t start, std::uint64_t end, bool reverse, ChunkFn fn, void* context) const;
    using StoredChunkFn = bool (*)(void* context, const void* data, unsigned width, std::size_t size);
    bool visitStoredChunks(std::uint64_t start, std::uint64_t end, StoredChunkFn fn, void* context) const;
    bool tryEditInsideLeaf(std::uint64_t start, std::uint64_t end, std::u32string_view text);
    void checkRange(std::uint64_t start, std::uint64_t end) const;

    RopeNodeRef m_root;
};

template <class Fn>
bool ScalarRope::forEachChunk(std::uint64_t start, std::uint64_t end, Fn&& fn) const
{
    return visitChunks(start, end, false,
        [](void* context, const char32_t* data, std::size_t size) {
            return (*static_cast<std::remove_reference_t<Fn>*>(context))(data, size);
        },
        &fn);
}

template <class Fn>
bool ScalarRope::forEachStoredChunk(std::uint64_t start, std::uint64_t end, Fn&& fn) const
{
    return visitStoredChunks(start, end,
        [](void* context, const void* data, unsigned width, std::size_t size) {
            return (*static_cast<std::remove_reference_t<Fn>*>(context))(data, width, size);
        },
        &fn);
}

template <class Fn>
bool ScalarRope::forEachChunkReverse(std::uint64_t start, std::uint64_t end, Fn&& fn) const
{
    return visitChunks(start, end, true,
        [](void* context, const char32_t* data, std::size_t size) {
            return (*static_cast<std::remove_reference_t<Fn>*>(context))(data, size);
        },
        &fn);
}

template <class Fn>
void ScalarRope::forEachLine(std::uint64_t firstLine, Fn&& fn) const
{
    if (firstLine >= lineCount())
        return;
    std::uint64_t line = firstLine;
    std::uint64_t lineStart = lineToChar(firstLine);
    std::u32string pending;
    bool stopped = false;
    const std::uint64_t total = length();
    std::uint64_t position = lineStart;
    forEachChunk(lineStart, total, [&](const char32_t* data, std::size_t size) {
        std::size_t from = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] != U'\n')
                continue;
            bool keepGoing;
            if (pending.empty()) {
                keepGoing = fn(line, lineStart, std::u32string_view(data + from, i - from));
            } else {
                pending.append(data + from, i - from);
                keepGoing = fn(line, lineStart, std::u32string_view(pending));
                pending.clear();
            }
            if (!keepGoing) {
                stopped = true;
                return false;
            }
            ++line;
            lineStart = position + i + 1;
            from = i + 1;
        }
        pending.append(data + from, size - from);
        position += size;
        return true;
    });
    if (!stopped)
        fn(line, lineStart, std::u32string_view(pending));
}

template <class Fn>
void ScalarRope::forEachLineReverse(std::uint64_t firstLine, Fn&& fn) const
{
    if (firstLine >= lineCount())
        return;
    std::uint64_t line = firstLine;
    const std::uint64_t end = lineEnd(firstLine);
    std::uint64_t position = end; // offset just past the scalars taken so far
    // The parts of the current line met in earlier chunks, the last part first.
    // They are copies, since a chunk of a narrow leaf lives in a buffer that the
    // next chunk reuses; a line inside one chunk is handed over as a view of it.
    std::vector<std::u32string> later;
    std::u32string joined;
    auto lineFrom = [&](std::u32string_view head) -> std::u32string_view {
        if (later.empty())
            return head;
        joined.assign(head);
        for (auto part = later.rbegin(); part != later.rend(); ++part)
            joined.append(*part);
        later.clear();
        return joined;
    };
    bool stopped = false;
    forEachChunkReverse(0, end, [&](const char32_t* data, std::size_t size) {
        std::size_t lineEndInChunk = size;
        for (std::size_t i = size; i-- > 0;) {
            if (data[i] != U'\n')
                continue;
            const std::uint64_t lineStart = position - (size - i) + 1;
            if (!fn(line, lineStart, lineFrom(std::u32string_view(data + i + 1, lineEndInChunk - i - 1)))) {
                stopped = true;
                return false;
            }
            --line;
            lineEndInChunk = i;
        }
        if (lineEndInChunk > 0)
            later.emplace_back(data, lineEndInChunk);
        position -= size;
        return true;
    });
    if (!stopped)
        fn(line, std::uint64_t{0}, lineFrom({}));
}

} // namespace scrivel_native
