#include "scrivel/native/scalar_rope.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scrivel_native {

struct RopeNode {
    std::atomic<std::uint32_t> refs{0};
    std::uint32_t height = 0; // 0 for a leaf
    std::uint64_t chars = 0;
    std::uint64_t lineFeeds = 0;
};

namespace {

struct RopeLeaf final : RopeNode {
    char32_t data[ScalarRope::kLeafCapacity];
};

struct RopeBranch final : RopeNode {
    // The left child's counts, kept here so that a descent decides its way
    // from this node alone and touches one child per level.
    std::uint64_t leftChars = 0;
    std::uint64_t leftLineFeeds = 0;
    RopeNodeRef left;
    RopeNodeRef right;
};

RopeLeaf* asLeaf(RopeNode* node) { return static_cast<RopeLeaf*>(node); }
RopeBranch* asBranch(RopeNode* node) { return static_cast<RopeBranch*>(node); }

// Leaf scans sit on every line lookup, so they compare four scalars at a time
// where the processor offers it.
std::uint64_t countLineFeeds(const char32_t* data, std::size_t size)
{
    std::size_t i = 0;
    std::uint64_t count = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi32(U'\n');
    while (i + 4 <= size) {
        // Lanes count up to 2^31 - 1 each; fold them into the total before that.
        const std::size_t stop = std::min(size - size % 4, i + (std::size_t(1) << 32));
        __m128i lanes = _mm_setzero_si128();
        for (; i < stop; i += 4) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            lanes = _mm_sub_epi32(lanes, _mm_cmpeq_epi32(block, lineFeed));
        }
        alignas(16) std::uint32_t parts[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(parts), lanes);
        count += std::uint64_t(parts[0]) + parts[1] + parts[2] + parts[3];
    }
#endif
    for (; i < size; ++i)
        count += data[i] == U'\n';
    return count;
}

// Index of the nth (from 1) line feed of data, or size when there are fewer.
std::size_t findLineFeed(const char32_t* data, std::size_t size, std::uint64_t nth)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi32(U'\n');
    for (; i + 4 <= size; i += 4) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        unsigned mask = unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(block, lineFeed))));
        if (mask == 0)
            continue;
        const auto found = unsigned(std::popcount(mask));
        if (found < nth) {
            nth -= found;
            continue;
        }
        for (;; mask &= mask - 1) {
            if (--nth == 0)
                return i + std::size_t(std::countr_zero(mask));
        }
    }
#endif
    for (; i < size; ++i) {
        if (data[i] == U'\n' && --nth == 0)
            return i;
    }
    return size;
}

RopeNodeRef makeLeaf(const char32_t* data, std::size_t size)
{
    auto* leaf = new RopeLeaf;
    std::memcpy(leaf->data, data, size * sizeof(char32_t));
    leaf->chars = size;
    leaf->lineFeeds = countLineFeeds(data, size);
    return RopeNodeRef(leaf);
}

RopeNodeRef makeBranch(RopeNodeRef left, RopeNodeRef right)
{
    auto* branch = new RopeBranch;
    branch->height = 1 + std::max(left->height, right->height);
    branch->chars = left->chars + right->chars;
    branch->lineFeeds = left->lineFeeds + right->lineFeeds;
    branch->leftChars = left->chars;
    branch->leftLineFeeds = left->lineFeeds;
    branch->left = std::move(left);
    branch->right = std::move(right);
    return RopeNodeRef(branch);
}

RopeNodeRef cloneNode(RopeNode* node)
{
    if (node->height == 0)
        return makeLeaf(asLeaf(node)->data, node->chars);
    auto* source = asBranch(node);
    auto* branch = new RopeBranch;
    branch->height = source->height;
    branch->chars = source->chars;
    branch->lineFeeds = source->lineFeeds;
    branch->leftChars = source->leftChars;
    branch->leftLineFeeds = source->leftLineFeeds;
    branch->left = source->left;
    branch->right = source->right;
    return RopeNodeRef(branch);
}

// Joins two AVL trees whose heights differ by at most two.
RopeNodeRef balance(RopeNodeRef a, RopeNodeRef b)
{
    if (a->height > b->height + 1) {
        auto* heavy = asBranch(a.get());
        if (heavy->left->height >= heavy->right->height)
            return makeBranch(heavy->left, makeBranch(heavy->right, std::move(b)));
        auto* inner = asBranch(heavy->right.get());
        return makeBranch(makeBranch(heavy->left, inner->left), makeBranch(inner->right, std::move(b)));
    }
    if (b->height > a->height + 1) {
        auto* heavy = asBranch(b.get());
        if (heavy->right->height >= heavy->left->height)
            return makeBranch(makeBranch(std::move(a), heavy->left), heavy->right);
        auto* inner = asBranch(heavy->left.get());
        return makeBranch(makeBranch(std::move(a), inner->left), makeBranch(inner->right, heavy->right));
    }
    return makeBranch(std::move(a), std::move(b));
}

// Concatenation of two AVL trees in O(height difference).
RopeNodeRef concat(RopeNodeRef left, RopeNodeRef right)
{
    if (!left)
        return right;
    if (!right)
        return left;
    if (left->height > right->height + 1) {
        auto* branch = asBranch(left.get());
        return balance(branch->left, concat(branch->right, std::move(right)));
    }
    if (right->height > left->height + 1) {
        auto* branch = asBranch(right.get());
        return balance(concat(std::move(left), branch->left), branch->right);
    }
    return makeBranch(std::move(left), std::move(right));
}

// Splits at a scalar offset; a leaf cut in two gives two (possibly short) leaves
// that the caller merges away again.
std::pair<RopeNodeRef, RopeNodeRef> split(const RopeNodeRef& node, std::uint64_t at)
{
    if (!node || at == 0)
        return {RopeNodeRef(), node};
    if (at >= node->chars)
        return {node, RopeNodeRef()};
    if (node->height == 0) {
        auto* leaf = asLeaf(node.get());
        return {makeLeaf(leaf->data, at), makeLeaf(leaf->data + at, leaf->chars - at)};
    }
    auto* branch = asBranch(node.get());
    const std::uint64_t leftChars = branch->leftChars;
    if (at < leftChars) {
        auto [a, b] = split(branch->left, at);
        return {std::move(a), concat(std::move(b), branch->right)};
    }
    if (at == leftChars)
        return {branch->left, branch->right};
    auto [a, b] = split(branch->right, at - leftChars);
    return {concat(branch->left, std::move(a)), std::move(b)};
}

RopeNodeRef popLast(const RopeNodeRef& node, RopeNodeRef& leaf)
{
    if (node->height == 0) {
        leaf = node;
        return {};
    }
    auto* branch = asBranch(node.get());
    return concat(branch->left, popLast(branch->right, leaf));
}

RopeNodeRef popFirst(const RopeNodeRef& node, RopeNodeRef& leaf)
{
    if (node->height == 0) {
        leaf = node;
        return {};
    }
    auto* branch = asBranch(node.get());
    return concat(popFirst(branch->left, leaf), branch->right);
}

RopeNodeRef buildLeaves(const char32_t* data, const std::size_t* bounds, std::size_t first, std::size_t last)
{
    if (last - first == 1)
        return makeLeaf(data + bounds[first], bounds[last] - bounds[first]);
    const std::size_t middle = first + (last - first) / 2;
    return makeBranch(buildLeaves(data, bounds, first, middle), buildLeaves(data, bounds, middle, last));
}

// A balanced tree over the text, its leaves of near-equal size no larger than
// kLeafFill (and no smaller than half of it unless the text is shorter).
RopeNodeRef build(std::u32string_view text)
{
    if (text.empty())
        return {};
    const std::size_t count = (text.size() + ScalarRope::kLeafFill - 1) / ScalarRope::kLeafFill;
    std::vector<std::size_t> bounds(count + 1, 0);
    for (std::size_t i = 0; i <= count; ++i)
        bounds[i] = text.size() * i / count;
    return buildLeaves(text.data(), bounds.data(), 0, count);
}

bool visit(RopeNode* node, std::uint64_t base, std::uint64_t start, std::uint64_t end, bool reverse,
    bool (*fn)(void*, const char32_t*, std::size_t), void* context)
{
    if (node->height == 0) {
        const std::uint64_t from = std::max(start, base) - base;
        const std::uint64_t to = std::min(end, base + node->chars) - base;
        return from >= to || fn(context, asLeaf(node)->data + from, to - from);
    }
    auto* branch = asBranch(node);
    const std::uint64_t middle = base + branch->leftChars;
    const bool wantLeft = start < middle;
    const bool wantRight = end > middle;
    if (!reverse) {
        if (wantLeft && !visit(branch->left.get(), base, start, end, reverse, fn, context))
            return false;
        return !wantRight || visit(branch->right.get(), middle, start, end, reverse, fn, context);
    }
    if (wantRight && !visit(branch->right.get(), middle, start, end, reverse, fn, context))
        return false;
    return !wantLeft || visit(branch->left.get(), base, start, end, reverse, fn, context);
}

std::uint32_t checkNode(RopeNode* node, bool isRoot)
{
    if (node->height == 0) {
        if (node->chars == 0 || node->chars > ScalarRope::kLeafCapacity)
            throw std::logic_error("leaf size out of bounds: " + std::to_string(node->chars));
        if (!isRoot && node->chars < ScalarRope::kLeafMinimum)
            throw std::logic_error("short leaf inside a tree: " + std::to_string(node->chars));
        if (node->lineFeeds != countLineFeeds(asLeaf(node)->data, node->chars))
            throw std::logic_error("leaf line-feed count is stale");
        return 0;
    }
    auto* branch = asBranch(node);
    if (!branch->left || !branch->right)
        throw std::logic_error("branch with a missing child");
    const std::uint32_t left = checkNode(branch->left.get(), false);
    const std::uint32_t right = checkNode(branch->right.get(), false);
    if ((left > right ? left - right : right - left) > 1)
        throw std::logic_error("branch out of balance");
    if (node->height != 1 + std::max(left, right))
        throw std::logic_error("branch height is stale");
    if (node->chars != branch->left->chars + branch->right->chars
        || node->lineFeeds != branch->left->lineFeeds + branch->right->lineFeeds
        || branch->leftChars != branch->left->chars || branch->leftLineFeeds != branch->left->lineFeeds)
        throw std::logic_error("branch counts are stale");
    return node->height;
}

[[noreturn]] void throwRange(const char* what, std::uint64_t value, std::uint64_t limit)
{
    throw std::out_of_range(std::string(what) + " " + std::to_string(value) + " is out of range (limit "
        + std::to_string(limit) + ")");
}

} // namespace

RopeNodeRef::RopeNodeRef(RopeNode* node) : m_node(node)
{
    if (m_node)
        m_node->refs.fetch_add(1, std::memory_order_relaxed);
}

RopeNodeRef::RopeNodeRef(const RopeNodeRef& other) : m_node(other.m_node)
{
    if (m_node)
        m_node->refs.fetch_add(1, std::memory_order_relaxed);
}

RopeNodeRef::~RopeNodeRef()
{
    if (m_node && m_node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (m_node->height == 0)
            delete asLeaf(m_node);
        else
            delete asBranch(m_node);
    }
}

bool RopeNodeRef::unique() const
{
    // Acquire pairs with the release of a snapshot dropped on another thread,
    // so its reads happen before any write made after this test.
    return m_node->refs.load(std::memory_order_acquire) == 1;
}

ScalarRope ScalarRope::fromText(std::u32string_view text)
{
    return ScalarRope(build(text));
}

std::uint64_t ScalarRope::length() const
{
    return m_root ? m_root->chars : 0;
}

std::uint64_t ScalarRope::lineFeedCount() const
{
    return m_root ? m_root->lineFeeds : 0;
}

char32_t ScalarRope::charAt(std::uint64_t offset) const
{
    if (offset >= length())
        throwRange("offset", offset, length());
    RopeNode* node = m_root.get();
    while (node->height != 0) {
        auto* branch = asBranch(node);
        if (offset < branch->leftChars) {
            node = branch->left.get();
        } else {
            offset -= branch->leftChars;
            node = branch->right.get();
        }
    }
    return asLeaf(node)->data[offset];
}

std::uint64_t ScalarRope::lineToChar(std::uint64_t line) const
{
    if (line == 0)
        return 0;
    const std::uint64_t feeds = lineFeedCount();
    if (line > feeds + 1)
        throwRange("line", line, feeds + 1);
    if (line == feeds + 1)
        return length();
    // The line starts after the line-th line feed.
    std::uint64_t remaining = line;
    std::uint64_t base = 0;
    RopeNode* node = m_root.get();
    while (node->height != 0) {
        auto* branch = asBranch(node);
        if (remaining <= branch->leftLineFeeds) {
            node = branch->left.get();
        } else {
            remaining -= branch->leftLineFeeds;
            base += branch->leftChars;
            node = branch->right.get();
        }
    }
    const std::size_t at = findLineFeed(asLeaf(node)->data, node->chars, remaining);
    if (at == node->chars)
        throw std::logic_error("line-feed index disagrees with the text");
    return base + at + 1;
}

std::uint64_t ScalarRope::charToLine(std::uint64_t offset) const
{
    if (offset > length())
        throwRange("offset", offset, length());
    if (!m_root)
        return 0;
    std::uint64_t line = 0;
    RopeNode* node = m_root.get();
    while (node->height != 0) {
        auto* branch = asBranch(node);
        if (offset < branch->leftChars) {
            node = branch->left.get();
        } else {
            line += branch->leftLineFeeds;
            offset -= branch->leftChars;
            node = branch->right.get();
        }
    }
    return line + countLineFeeds(asLeaf(node)->data, offset);
}

std::uint64_t ScalarRope::lineEnd(std::uint64_t line) const
{
    if (line >= lineCount())
        throwRange("line", line, lineCount() - 1);
    return line + 1 == lineCount() ? length() : lineToChar(line + 1) - 1;
}

std::u32string ScalarRope::slice(std::uint64_t start, std::uint64_t end) const
{
    checkRange(start, end);
    std::u32string out;
    out.reserve(end - start);
    forEachChunk(start, end, [&out](const char32_t* data, std::size_t size) {
        out.append(data, size);
        return true;
    });
    return out;
}

void ScalarRope::checkRange(std::uint64_t start, std::uint64_t end) const
{
    if (end > length())
        throwRange("end", end, length());
    if (start > end)
        throwRange("start", start, end);
}

bool ScalarRope::visitChunks(std::uint64_t start, std::uint64_t end, bool reverse, ChunkFn fn, void* context) const
{
    checkRange(start, end);
    if (start == end)
        return true;
    return visit(m_root.get(), 0, start, end, reverse, fn, context);
}

bool ScalarRope::tryEditInsideLeaf(std::uint64_t start, std::uint64_t end, std::u32string_view text)
{
    if (!m_root)
        return false;
    // First pass: find the one leaf holding [start, end] and check that the edit
    // keeps it within its size bounds.
    RopeNode* node = m_root.get();
    std::uint64_t base = 0;
    while (node->height != 0) {
        auto* branch = asBranch(node);
        const std::uint64_t middle = base + branch->leftChars;
        if (end <= middle) {
            node = branch->left.get();
        } else if (start >= middle) {
            base = middle;
            node = branch->right.get();
        } else {
            return false;
        }
    }
    const std::uint64_t removed = end - start;
    const std::uint64_t newSize = node->chars - removed + text.size();
    const bool rootIsLeaf = node == m_root.get();
    if (newSize > kLeafCapacity || (!rootIsLeaf && newSize < kLeafMinimum))
        return false;
    if (newSize == 0) {
        m_root = {};
        return true;
    }
    const std::uint64_t feedsRemoved = countLineFeeds(asLeaf(node)->data + (start - base), removed);
    const std::uint64_t feedsAdded = countLineFeeds(text.data(), text.size());

    // Second pass: walk the same path, copying the nodes a snapshot may share and
    // adjusting the counts on the way down.
    RopeNodeRef* slot = &m_root;
    base = 0;
    for (;;) {
        if (!slot->unique())
            *slot = cloneNode(slot->get());
        RopeNode* current = slot->get();
        current->chars = current->chars - removed + text.size();
        current->lineFeeds = current->lineFeeds - feedsRemoved + feedsAdded;
        if (current->height == 0)
            break;
        auto* branch = asBranch(current);
        const std::uint64_t middle = base + branch->leftChars;
        if (end <= middle) {
            branch->leftChars = branch->leftChars - removed + text.size();
            branch->leftLineFeeds = branch->leftLineFeeds - feedsRemoved + feedsAdded;
            slot = &branch->left;
        } else {
            base = middle;
            slot = &branch->right;
        }
    }
    char32_t* data = asLeaf(slot->get())->data;
    const std::uint64_t from = start - base;
    const std::uint64_t oldSize = newSize + removed - text.size();
    std::memmove(data + from + text.size(), data + from + removed, (oldSize - from - removed) * sizeof(char32_t));
    if (!text.empty())
        std::memcpy(data + from, text.data(), text.size() * sizeof(char32_t));
    return true;
}

void ScalarRope::replace(std::uint64_t start, std::uint64_t end, std::u32string_view text)
{
    checkRange(start, end);
    if (start == end && text.empty())
        return;
    if (tryEditInsideLeaf(start, end, text))
        return;

    auto [left, rest] = split(m_root, start);
    m_root = {};
    RopeNodeRef right = split(rest, end - start).second;
    rest = {};

    // The leaves around the seam are rebuilt together with the new text so that
    // no short leaf stays behind.
    std::u32string middle;
    RopeNodeRef leaf;
    if (left) {
        left = popLast(left, leaf);
        middle.append(asLeaf(leaf.get())->data, leaf->chars);
    }
    middle.append(text);
    if (right) {
        right = popFirst(right, leaf);
        middle.append(asLeaf(leaf.get())->data, leaf->chars);
    }
    while (middle.size() < kLeafMinimum && (left || right)) {
        if (left) {
            left = popLast(left, leaf);
            middle.insert(0, asLeaf(leaf.get())->data, leaf->chars);
        } else {
            right = popFirst(right, leaf);
            middle.append(asLeaf(leaf.get())->data, leaf->chars);
        }
    }
    leaf = {};
    m_root = concat(concat(std::move(left), build(middle)), std::move(right));
}

void ScalarRope::checkInvariants() const
{
    if (m_root)
        checkNode(m_root.get(), true);
}

} // namespace scrivel_native
