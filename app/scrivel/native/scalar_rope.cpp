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

constexpr std::size_t feedWords = ScalarRope::leafCapacity / 64;
static_assert(ScalarRope::leafCapacity % 64 == 0);

// A leaf stores its scalars in the narrowest width that holds all of them:
// one byte each while every scalar is below 0x100 (source code nearly always),
// two below 0x10000, four otherwise. The storage follows the header in the same
// allocation. A new leaf has room for a few more scalars than it holds; the
// first edit that needs more room or a wider scalar moves it to a leaf with
// room for leafCapacity, which later edits rewrite in place.
struct RopeLeaf final : RopeNode {
    std::uint16_t width = 1; // bytes per scalar: 1, 2 or 4
    std::uint16_t capacity = 0; // scalars the storage has room for
    // Bit i is set when scalar i is a line feed: line lookups inside a leaf read
    // these words instead of the scalars.
    std::uint64_t feedBits[feedWords];

    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this + 1); }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(this + 1); }
};
static_assert(sizeof(RopeLeaf) % alignof(char32_t) == 0 && ScalarRope::leafCapacity <= 0xFFFF);

struct RopeBranch final : RopeNode {
    // The left child's counts, kept here so that a descent decides its way
    // from this node alone and touches one child per level.
    std::uint64_t leftChars = 0;
    std::uint64_t leftLineFeeds = 0;
    RopeNodeRef left;
    RopeNodeRef right;
};

RopeLeaf* asLeaf(RopeNode* node) { return static_cast<RopeLeaf*>(node); }
const RopeLeaf* asLeaf(const RopeNode* node) { return static_cast<const RopeLeaf*>(node); }

RopeLeaf* allocateLeaf(std::uint32_t width, std::size_t capacity)
{
    void* memory = ::operator new(sizeof(RopeLeaf) + capacity * width);
    auto* leaf = new (memory) RopeLeaf;
    leaf->width = static_cast<std::uint16_t>(width);
    leaf->capacity = static_cast<std::uint16_t>(capacity);
    return leaf;
}

void destroyLeaf(RopeLeaf* leaf)
{
    leaf->~RopeLeaf();
    ::operator delete(leaf);
}

// The narrowest leaf width that holds every scalar of the text.
std::uint32_t widthFor(const char32_t* data, std::size_t size)
{
    char32_t all = 0;
    for (std::size_t i = 0; i < size; ++i)
        all |= data[i];
    return all < 0x100 ? 1 : all < 0x10000 ? 2 : 4;
}

void storeScalars(RopeLeaf* leaf, std::size_t at, const char32_t* data, std::size_t size)
{
    switch (leaf->width) {
    case 1: {
        unsigned char* out = leaf->bytes() + at;
        for (std::size_t i = 0; i < size; ++i)
            out[i] = static_cast<unsigned char>(data[i]);
        break;
    }
    case 2: {
        auto* out = reinterpret_cast<char16_t*>(leaf->bytes()) + at;
        for (std::size_t i = 0; i < size; ++i)
            out[i] = static_cast<char16_t>(data[i]);
        break;
    }
    default:
        // An empty insert may come with no buffer at all; memcpy must not see it.
        if (size != 0)
            std::memcpy(reinterpret_cast<char32_t*>(leaf->bytes()) + at, data, size * sizeof(char32_t));
        break;
    }
}

void loadScalars(const RopeLeaf* leaf, std::size_t at, std::size_t size, char32_t* out)
{
    switch (leaf->width) {
    case 1: {
        const unsigned char* in = leaf->bytes() + at;
        for (std::size_t i = 0; i < size; ++i)
            out[i] = in[i];
        break;
    }
    case 2: {
        const auto* in = reinterpret_cast<const char16_t*>(leaf->bytes()) + at;
        for (std::size_t i = 0; i < size; ++i)
            out[i] = in[i];
        break;
    }
    default:
        if (size != 0)
            std::memcpy(out, reinterpret_cast<const char32_t*>(leaf->bytes()) + at, size * sizeof(char32_t));
        break;
    }
}

// The leaf's scalars [at, at + size) as char32_t: its own storage when that is
// four bytes wide, otherwise widened into `buffer` (room for leafCapacity).
const char32_t* scalarsOf(const RopeLeaf* leaf, std::size_t at, std::size_t size, char32_t* buffer)
{
    if (leaf->width == 4)
        return reinterpret_cast<const char32_t*>(leaf->bytes()) + at;
    loadScalars(leaf, at, size, buffer);
    return buffer;
}

char32_t scalarAt(const RopeLeaf* leaf, std::size_t at)
{
    switch (leaf->width) {
    case 1:
        return leaf->bytes()[at];
    case 2:
        return reinterpret_cast<const char16_t*>(leaf->bytes())[at];
    default:
        return reinterpret_cast<const char32_t*>(leaf->bytes())[at];
    }
}
RopeBranch* asBranch(RopeNode* node) { return static_cast<RopeBranch*>(node); }

// Line feeds of inserted or removed text, four scalars at a time where the
// processor offers it.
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

// Builds the line-feed bits of the scalars (bits past their size stay clear).
void indexLineFeeds(const char32_t* scalars, std::size_t size, std::uint64_t (&feedBits)[feedWords])
{
    for (std::size_t word = 0; word < feedWords; ++word) {
        const std::size_t base = word * 64;
        const std::size_t limit = size > base ? std::min<std::size_t>(64, size - base) : 0;
        const char32_t* data = scalars + base;
        std::uint64_t bits = 0;
        std::size_t i = 0;
#if defined(__SSE2__)
        // Sixteen scalars per step: four compares packed down to one byte mask.
        const __m128i lineFeed = _mm_set1_epi32(U'\n');
        auto compare = [&](std::size_t at) {
            return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), lineFeed);
        };
        for (; i + 16 <= limit; i += 16) {
            const __m128i low = _mm_packs_epi32(compare(i), compare(i + 4));
            const __m128i high = _mm_packs_epi32(compare(i + 8), compare(i + 12));
            bits |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_packs_epi16(low, high)))) << i;
        }
#endif
        for (; i < limit; ++i)
            bits |= std::uint64_t(data[i] == U'\n') << i;
        feedBits[word] = bits;
    }
}

// Updates the line-feed bits after the scalars [from, from + removed) were
// replaced by `inserted`: the bits of what followed move along, and only the
// new scalars are looked at.
void moveLineFeeds(
    RopeLeaf* leaf, std::size_t oldSize, std::size_t from, std::size_t removed, std::u32string_view inserted)
{
    std::uint64_t old[feedWords];
    std::memcpy(old, leaf->feedBits, sizeof(old));
    // 64 bits of the old map from a position on; bits past the old size are clear.
    auto oldBitsAt = [&old](std::size_t position) -> std::uint64_t {
        const std::size_t word = position / 64;
        const std::size_t shift = position % 64;
        if (word >= feedWords)
            return 0;
        std::uint64_t bits = old[word] >> shift;
        if (shift != 0 && word + 1 < feedWords)
            bits |= old[word + 1] << (64 - shift);
        return bits;
    };
    const std::size_t target = from + inserted.size(); // where the moved scalars start now
    const std::size_t source = from + removed;          // where they started
    // Words past both sizes are clear before and after.
    const std::size_t words = std::min(feedWords, (std::max<std::size_t>(oldSize, leaf->chars) + 63) / 64);
    for (std::size_t word = from / 64; word < words; ++word) {
        const std::size_t base = word * 64;
        std::uint64_t bits = base < from ? old[word] & ((std::uint64_t(1) << (from - base)) - 1) : 0;
        if (base >= target)
            bits |= oldBitsAt(base - target + source);
        else if (base + 64 > target)
            bits |= oldBitsAt(source) << (target - base);
        leaf->feedBits[word] = bits;
    }
    for (std::size_t i = 0; i < inserted.size(); ++i) {
        if (inserted[i] == U'\n')
            leaf->feedBits[(from + i) / 64] |= std::uint64_t(1) << ((from + i) % 64);
    }
}

// Without a population-count instruction in the baseline instruction set the
// library call is slower than counting in place.
unsigned bitCount(std::uint64_t bits)
{
    bits -= (bits >> 1) & 0x5555555555555555ull;
    bits = (bits & 0x3333333333333333ull) + ((bits >> 2) & 0x3333333333333333ull);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return unsigned((bits * 0x0101010101010101ull) >> 56);
}

// Line feeds among the leaf's scalars [from, to): only the words that range
// meets, so a typed or deleted character reads at most one or two.
std::uint64_t feedsBetween(const RopeLeaf* leaf, std::size_t from, std::size_t to)
{
    if (from >= to)
        return 0;
    const std::size_t first = from / 64;
    const std::size_t last = (to - 1) / 64;
    const std::uint64_t lowMask = ~std::uint64_t(0) << (from % 64);
    const std::uint64_t highMask = ~std::uint64_t(0) >> (63 - (to - 1) % 64);
    if (first == last)
        return bitCount(leaf->feedBits[first] & lowMask & highMask);
    std::uint64_t total = bitCount(leaf->feedBits[first] & lowMask) + bitCount(leaf->feedBits[last] & highMask);
    for (std::size_t word = first + 1; word < last; ++word)
        total += bitCount(leaf->feedBits[word]);
    return total;
}

// Line feeds among the leaf's first `count` scalars.
std::uint64_t feedsBefore(const RopeLeaf* leaf, std::size_t count)
{
    // Past the middle, the leaf's count less the feeds after: fewer words read.
    if (count > leaf->chars / 2 && count < leaf->chars)
        return leaf->lineFeeds - feedsBetween(leaf, count, leaf->chars);
    std::uint64_t total = 0;
    std::size_t word = 0;
    for (; (word + 1) * 64 <= count; ++word)
        total += bitCount(leaf->feedBits[word]);
    if (count % 64 != 0)
        total += bitCount(leaf->feedBits[word] & ((std::uint64_t(1) << (count % 64)) - 1));
    return total;
}

// Index of the leaf's nth (from 1) line feed, or its size when it has fewer.
std::size_t nthFeed(const RopeLeaf* leaf, std::uint64_t nth)
{
    if (nth > leaf->lineFeeds / 2 && nth <= leaf->lineFeeds) {
        // Past the middle, from the end: fewer words read.
        std::uint64_t after = leaf->lineFeeds - nth; // the leaf's feeds after the one wanted
        for (std::size_t word = (leaf->chars + 63) / 64; word-- > 0;) {
            std::uint64_t bits = leaf->feedBits[word];
            const unsigned found = bitCount(bits);
            if (found <= after) {
                after -= found;
                continue;
            }
            for (std::uint64_t skip = found - after - 1; skip != 0; --skip)
                bits &= bits - 1;
            return word * 64 + std::size_t(std::countr_zero(bits));
        }
        return leaf->chars;
    }
    for (std::size_t word = 0; word < feedWords; ++word) {
        std::uint64_t bits = leaf->feedBits[word];
        const unsigned found = bitCount(bits);
        if (found < nth) {
            nth -= found;
            continue;
        }
        for (; --nth != 0; bits &= bits - 1) {
        }
        return word * 64 + std::size_t(std::countr_zero(bits));
    }
    return leaf->chars;
}

RopeNodeRef makeLeaf(const char32_t* data, std::size_t size)
{
    // A little room past the scalars lets the first few edits of a leaf stay
    // in place (typing spread over a loaded file would otherwise move each leaf
    // it touches).
    auto* leaf = allocateLeaf(widthFor(data, size), std::min<std::size_t>(size + 32, ScalarRope::leafCapacity));
    storeScalars(leaf, 0, data, size);
    leaf->chars = size;
    indexLineFeeds(data, size, leaf->feedBits);
    leaf->lineFeeds = feedsBefore(leaf, size);
    return RopeNodeRef(leaf);
}

// A leaf of leafFill UTF-16 units, none of them a surrogate, so that each is
// one scalar; null when a surrogate is among them. One pass finds the width,
// another the line feeds and (for a narrow leaf) the bytes.
RopeNodeRef makeLeafFromUtf16(const char16_t* data)
{
    constexpr std::size_t size = ScalarRope::leafFill;
    static_assert(size % 64 == 0, "whole words of line-feed bits");
    char16_t all = 0;
    bool surrogate = false;
#if defined(__SSE2__)
    __m128i orAll = _mm_setzero_si128();
    __m128i surrogates = _mm_setzero_si128();
    const __m128i high5 = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogateBase = _mm_set1_epi16(static_cast<short>(0xD800));
    for (std::size_t i = 0; i < size; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        orAll = _mm_or_si128(orAll, units);
        surrogates = _mm_or_si128(surrogates, _mm_cmpeq_epi16(_mm_and_si128(units, high5), surrogateBase));
    }
    surrogate = _mm_movemask_epi8(surrogates) != 0;
    alignas(16) char16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), orAll);
    for (const char16_t lane : lanes)
        all |= lane;
#else
    for (std::size_t i = 0; i < size; ++i) {
        all |= data[i];
        surrogate |= (data[i] & 0xF800) == 0xD800;
    }
#endif
    if (surrogate)
        return {};
    const std::uint32_t width = all < 0x100 ? 1 : 2;
    auto* leaf = allocateLeaf(width, std::min<std::size_t>(size + 32, ScalarRope::leafCapacity));
    std::uint64_t feeds = 0;
    for (std::size_t base = 0; base < size; base += 64) {
        const char16_t* in = data + base;
        std::uint64_t bits = 0;
#if defined(__SSE2__)
        const __m128i lineFeed = _mm_set1_epi16(u'\n');
        for (std::size_t j = 0; j < 64; j += 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j + 8));
            const __m128i packed = _mm_packs_epi16(_mm_cmpeq_epi16(low, lineFeed), _mm_cmpeq_epi16(high, lineFeed));
            bits |= std::uint64_t(unsigned(_mm_movemask_epi8(packed))) << j;
            if (width == 1) // every unit is below 0x100, so the saturating pack keeps it
                _mm_storeu_si128(reinterpret_cast<__m128i*>(leaf->bytes() + base + j), _mm_packus_epi16(low, high));
        }
#else
        for (std::size_t j = 0; j < 64; ++j) {
            bits |= std::uint64_t(in[j] == u'\n') << j;
            if (width == 1)
                leaf->bytes()[base + j] = static_cast<unsigned char>(in[j]);
        }
#endif
        leaf->feedBits[base / 64] = bits;
        feeds += bitCount(bits);
    }
    for (std::size_t word = size / 64; word < feedWords; ++word)
        leaf->feedBits[word] = 0;
    if (width == 2)
        std::memcpy(leaf->bytes(), data, size * sizeof(char16_t));
    leaf->chars = size;
    leaf->lineFeeds = feeds;
    return RopeNodeRef(leaf);
}

// A leaf of the scalars [at, at + size) of another one.
RopeNodeRef makeLeaf(const RopeLeaf* source, std::size_t at, std::size_t size)
{
    char32_t buffer[ScalarRope::leafCapacity];
    return makeLeaf(scalarsOf(source, at, size, buffer), size);
}

// Appends (or, with `front`, prepends) a leaf's scalars to the text.
void takeScalars(const RopeNode* node, std::u32string& text, bool front = false)
{
    char32_t buffer[ScalarRope::leafCapacity];
    const char32_t* scalars = scalarsOf(asLeaf(node), 0, node->chars, buffer);
    if (front)
        text.insert(0, scalars, node->chars);
    else
        text.append(scalars, node->chars);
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
    if (node->height == 0) {
        const RopeLeaf* source = asLeaf(node);
        RopeLeaf* leaf = allocateLeaf(source->width, source->capacity);
        leaf->chars = source->chars;
        leaf->lineFeeds = source->lineFeeds;
        std::memcpy(leaf->feedBits, source->feedBits, sizeof(leaf->feedBits));
        std::memcpy(leaf->bytes(), source->bytes(), source->chars * source->width);
        return RopeNodeRef(leaf);
    }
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
        return {makeLeaf(leaf, 0, at), makeLeaf(leaf, at, leaf->chars - at)};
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

struct Joined {
    RopeNodeRef node;
    std::uint32_t height = 0;
    std::uint64_t chars = 0;
    std::uint64_t lineFeeds = 0;
};

// A balanced tree of the leaves [first, last), its counts taken from `counts`.
Joined joinLeaves(std::vector<RopeNodeRef>& leaves, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& counts,
    std::size_t first, std::size_t last)
{
    if (last - first == 1)
        return {std::move(leaves[first]), 0, counts[first].first, counts[first].second};
    const std::size_t middle = first + (last - first) / 2;
    Joined left = joinLeaves(leaves, counts, first, middle);
    Joined right = joinLeaves(leaves, counts, middle, last);
    auto* branch = new RopeBranch;
    branch->height = 1 + std::max(left.height, right.height);
    branch->chars = left.chars + right.chars;
    branch->lineFeeds = left.lineFeeds + right.lineFeeds;
    branch->leftChars = left.chars;
    branch->leftLineFeeds = left.lineFeeds;
    branch->left = std::move(left.node);
    branch->right = std::move(right.node);
    return {RopeNodeRef(branch), branch->height, branch->chars, branch->lineFeeds};
}

bool visit(RopeNode* node, std::uint64_t base, std::uint64_t start, std::uint64_t end, bool reverse,
    bool (*fn)(void*, const char32_t*, std::size_t), void* context)
{
    if (node->height == 0) {
        const std::uint64_t from = std::max(start, base) - base;
        const std::uint64_t to = std::min(end, base + node->chars) - base;
        if (from >= to)
            return true;
        char32_t buffer[ScalarRope::leafCapacity];
        return fn(context, scalarsOf(asLeaf(node), from, to - from, buffer), to - from);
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
        if (node->chars == 0 || node->chars > ScalarRope::leafCapacity)
            throw std::logic_error("leaf size out of bounds: " + std::to_string(node->chars));
        if (!isRoot && node->chars < ScalarRope::leafMinimum)
            throw std::logic_error("short leaf inside a tree: " + std::to_string(node->chars));
        const RopeLeaf* leaf = asLeaf(node);
        if (leaf->width != 1 && leaf->width != 2 && leaf->width != 4)
            throw std::logic_error("leaf width is not 1, 2 or 4: " + std::to_string(leaf->width));
        if (node->chars > leaf->capacity)
            throw std::logic_error("leaf holds more than its storage");
        char32_t buffer[ScalarRope::leafCapacity];
        const char32_t* scalars = scalarsOf(leaf, 0, node->chars, buffer);
        if (node->lineFeeds != countLineFeeds(scalars, node->chars))
            throw std::logic_error("leaf line-feed count is stale");
        std::uint64_t fresh[feedWords];
        indexLineFeeds(scalars, node->chars, fresh);
        if (std::memcmp(fresh, leaf->feedBits, sizeof(fresh)) != 0)
            throw std::logic_error("leaf line-feed bits are stale");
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
            destroyLeaf(asLeaf(m_node));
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

void ScalarRope::Builder::pushLeaf(RopeNodeRef leaf)
{
    m_leafCounts.emplace_back(leaf->chars, leaf->lineFeeds);
    m_leaves.push_back(std::move(leaf));
}

void ScalarRope::Builder::pushPending(char32_t scalar)
{
    m_pending.push_back(scalar);
    if (m_pending.size() == leafFill) {
        pushLeaf(makeLeaf(m_pending.data(), m_pending.size()));
        m_pending.clear();
    }
}

void ScalarRope::Builder::flushHighSurrogate()
{
    if (m_highSurrogate != 0) {
        m_highSurrogate = 0;
        pushPending(0xFFFD);
    }
}

void ScalarRope::Builder::appendUtf16(std::u16string_view text)
{
    const std::size_t leaves = m_leaves.size() + text.size() / leafFill + 1;
    m_leaves.reserve(leaves);
    m_leafCounts.reserve(leaves);
    std::size_t i = 0;
    if (m_highSurrogate != 0 && !text.empty() && text[0] >= 0xDC00 && text[0] <= 0xDFFF) {
        pushPending(0x10000 + ((char32_t(m_highSurrogate) - 0xD800) << 10) + (char32_t(text[0]) - 0xDC00));
        m_highSurrogate = 0;
        i = 1;
    } else if (!text.empty()) {
        flushHighSurrogate();
    }
    while (i < text.size()) {
        // Whole leaves straight from the units while no surrogate is among them.
        if (m_pending.empty() && text.size() - i >= leafFill) {
            if (RopeNodeRef leaf = makeLeafFromUtf16(text.data() + i)) {
                pushLeaf(std::move(leaf));
                i += leafFill;
                continue;
            }
        }
        const char16_t unit = text[i++];
        if (unit < 0xD800 || unit > 0xDFFF) {
            pushPending(unit);
        } else if (unit > 0xDBFF) {
            pushPending(0xFFFD);
        } else if (i == text.size()) {
            m_highSurrogate = unit;
        } else if (text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
            pushPending(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i]) - 0xDC00));
            ++i;
        } else {
            pushPending(0xFFFD);
        }
    }
}

void ScalarRope::Builder::append(std::u32string_view text)
{
    if (!text.empty())
        flushHighSurrogate();
    while (!text.empty()) {
        if (m_pending.empty() && text.size() >= leafFill) {
            pushLeaf(makeLeaf(text.data(), leafFill));
            text.remove_prefix(leafFill);
            continue;
        }
        const std::size_t take = std::min(text.size(), leafFill - m_pending.size());
        m_pending.append(text.substr(0, take));
        text.remove_prefix(take);
        if (m_pending.size() == leafFill) {
            pushLeaf(makeLeaf(m_pending.data(), m_pending.size()));
            m_pending.clear();
        }
    }
}

ScalarRope ScalarRope::Builder::finish()
{
    flushHighSurrogate();
    if (!m_pending.empty()) {
        // A short last piece joins the leaf before it, and the two are
        // shared out evenly (each then holds at least leafFill / 2).
        if (m_pending.size() < leafMinimum && !m_leaves.empty()) {
            const RopeNodeRef last = std::move(m_leaves.back());
            m_leaves.pop_back();
            m_leafCounts.pop_back();
            takeScalars(last.get(), m_pending, true);
            const std::size_t half = m_pending.size() / 2;
            pushLeaf(makeLeaf(m_pending.data(), half));
            m_pending.erase(0, half);
        }
        pushLeaf(makeLeaf(m_pending.data(), m_pending.size()));
        m_pending.clear();
    }
    if (m_leaves.empty())
        return ScalarRope();
    RopeNodeRef root = joinLeaves(m_leaves, m_leafCounts, 0, m_leaves.size()).node;
    m_leaves.clear();
    m_leafCounts.clear();
    return ScalarRope(std::move(root));
}

ScalarRope ScalarRope::fromText(std::u32string_view text)
{
    Builder builder;
    builder.append(text);
    return builder.finish();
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
    return scalarAt(asLeaf(node), offset);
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
    const std::size_t at = nthFeed(asLeaf(node), remaining);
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
    return line + feedsBefore(asLeaf(node), offset);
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
    if (newSize > leafCapacity || (!rootIsLeaf && newSize < leafMinimum))
        return false;
    if (newSize == 0) {
        m_root = {};
        return true;
    }
    const std::uint32_t textWidth = widthFor(text.data(), text.size());
    const std::uint64_t feedsRemoved = feedsBetween(asLeaf(node), start - base, end - base);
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
    RopeLeaf* leaf = asLeaf(slot->get());
    const std::uint64_t from = start - base;
    const std::uint64_t oldSize = newSize + removed - text.size();
    if (newSize > leaf->capacity || textWidth > leaf->width) {
        // The slot holds the only reference now, so the old leaf goes with it.
        RopeLeaf* roomy = allocateLeaf(std::max<std::uint32_t>(leaf->width, textWidth), leafCapacity);
        char32_t buffer[leafCapacity];
        storeScalars(roomy, 0, scalarsOf(leaf, 0, oldSize, buffer), oldSize);
        roomy->chars = leaf->chars;
        roomy->lineFeeds = leaf->lineFeeds;
        std::memcpy(roomy->feedBits, leaf->feedBits, sizeof(roomy->feedBits));
        *slot = RopeNodeRef(roomy);
        leaf = roomy;
    }
    const std::size_t width = leaf->width;
    std::memmove(leaf->bytes() + (from + text.size()) * width, leaf->bytes() + (from + removed) * width,
        (oldSize - from - removed) * width);
    storeScalars(leaf, from, text.data(), text.size());
    moveLineFeeds(leaf, oldSize, from, removed, text);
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
        takeScalars(leaf.get(), middle);
    }
    middle.append(text);
    if (right) {
        right = popFirst(right, leaf);
        takeScalars(leaf.get(), middle);
    }
    while (middle.size() < leafMinimum && (left || right)) {
        if (left) {
            left = popLast(left, leaf);
            takeScalars(leaf.get(), middle, true);
        } else {
            right = popFirst(right, leaf);
            takeScalars(leaf.get(), middle);
        }
    }
    leaf = {};
    m_root = concat(concat(std::move(left), fromText(middle).m_root), std::move(right));
}

void ScalarRope::checkInvariants() const
{
    if (m_root)
        checkNode(m_root.get(), true);
}

} // namespace scrivel_native
