#include "kernels/text_store/scalar_rope.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__linux__)
#include <sys/mman.h>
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

// Inner nodes hold up to maxFanout children, all of one height, with the running
// totals of their scalars and line feeds in arrays of their own: a descent
// reads a few adjacent cache lines per level and picks its child by
// comparisons alone, and a million-line text is five nodes deep. Unused slots
// of the totals hold the largest value, so the comparisons need no bound.
constexpr std::size_t maxFanout = 16;
// Every inner node but the root holds at least this many children.
constexpr std::size_t minFanout = maxFanout / 2;

struct RopeInner final : RopeNode {
    std::uint32_t count = 0;
    alignas(64) std::uint64_t charEnds[maxFanout];
    std::uint64_t feedEnds[maxFanout];
    RopeNodeRef children[maxFanout];
};

RopeLeaf* asLeaf(RopeNode* node) { return static_cast<RopeLeaf*>(node); }
const RopeLeaf* asLeaf(const RopeNode* node) { return static_cast<const RopeLeaf*>(node); }

// Leaves live in 2 MB blocks that the kernel may back with huge pages: a large
// file's leaves then take a few TLB entries instead of thousands, so a lookup's
// one cold read (the leaf) does not wait for a page-table walk as well, and
// loading faults in a block at a time. A freed slot goes to a list per size (in
// steps of a cache line) and is reused; blocks stay for the life of the
// process. Leaves are freed on whichever thread drops the last snapshot, so
// the pool takes a lock. The first block is a small one of ordinary pages: a
// huge page's first touch clears all of its 2 MB, which the start's editor
// self-check (a few leaves) would otherwise pay before the first frame, as
// would a process that only ever holds a small file or two. Sanitizer builds
// keep the ordinary allocator, so that they still see a leaf used after it was
// freed.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
class LeafPool {
public:
    static constexpr std::size_t grain = 64;
    static constexpr std::size_t blockSize = std::size_t(2) << 20;
    static constexpr std::size_t firstBlockSize = std::size_t(256) << 10;

    void* allocate(std::size_t bytes)
    {
        const std::size_t size = roundUp(bytes);
        const std::lock_guard lock(m_mutex);
        if (FreeSlot* slot = m_free[size / grain]) {
            m_free[size / grain] = slot->next;
            return slot;
        }
        if (std::size_t(m_end - m_next) < size)
            newBlock();
        void* slot = m_next;
        m_next += size;
        return slot;
    }

    void release(void* memory, std::size_t bytes)
    {
        const std::size_t size = roundUp(bytes);
        auto* slot = static_cast<FreeSlot*>(memory);
        const std::lock_guard lock(m_mutex);
        slot->next = m_free[size / grain];
        m_free[size / grain] = slot;
    }

private:
    struct FreeSlot {
        FreeSlot* next;
    };
    static constexpr std::size_t largest = sizeof(RopeLeaf) + ScalarRope::leafCapacity * sizeof(char32_t);

    static std::size_t roundUp(std::size_t bytes) { return (bytes + grain - 1) / grain * grain; }

    void newBlock()
    {
        if (!m_hadBlock) {
            m_hadBlock = true;
            void* memory = mmap(nullptr, firstBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (memory == MAP_FAILED)
                throw std::bad_alloc();
            m_next = static_cast<char*>(memory);
            m_end = m_next + firstBlockSize;
            return;
        }
        // Twice the size, then the unaligned ends given back: huge pages need
        // a block aligned to its size.
        void* memory = mmap(nullptr, 2 * blockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(memory);
        const std::uintptr_t aligned = (start + blockSize - 1) & ~(blockSize - 1);
        if (aligned != start)
            munmap(memory, aligned - start);
        munmap(reinterpret_cast<void*>(aligned + blockSize), start + blockSize - aligned);
        madvise(reinterpret_cast<void*>(aligned), blockSize, MADV_HUGEPAGE);
        m_next = reinterpret_cast<char*>(aligned);
        m_end = m_next + blockSize;
    }

    std::mutex m_mutex;
    FreeSlot* m_free[largest / grain + 2] = {};
    char* m_next = nullptr;
    char* m_end = nullptr;
    bool m_hadBlock = false;
};

// Never destroyed: leaves of ropes held in other static objects may be freed
// after this file's statics are gone.
LeafPool& leafPool()
{
    static LeafPool* const pool = new LeafPool;
    return *pool;
}

void* leafMemory(std::size_t bytes)
{
    return leafPool().allocate(bytes);
}

void freeLeafMemory(void* memory, std::size_t bytes)
{
    leafPool().release(memory, bytes);
}
#else
void* leafMemory(std::size_t bytes)
{
    return ::operator new(bytes);
}

void freeLeafMemory(void* memory, std::size_t)
{
    ::operator delete(memory);
}
#endif

std::size_t leafBytes(std::uint32_t width, std::size_t capacity)
{
    return sizeof(RopeLeaf) + capacity * width;
}

RopeLeaf* allocateLeaf(std::uint32_t width, std::size_t capacity)
{
    void* memory = leafMemory(leafBytes(width, capacity));
    auto* leaf = new (memory) RopeLeaf;
    leaf->width = static_cast<std::uint16_t>(width);
    leaf->capacity = static_cast<std::uint16_t>(capacity);
    return leaf;
}

void destroyLeaf(RopeLeaf* leaf)
{
    const std::size_t bytes = leafBytes(leaf->width, leaf->capacity);
    leaf->~RopeLeaf();
    freeLeafMemory(leaf, bytes);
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

RopeInner* asInner(RopeNode* node) { return static_cast<RopeInner*>(node); }
const RopeInner* asInner(const RopeNode* node) { return static_cast<const RopeInner*>(node); }

// Running totals at most `value`: the index of the child holding offset
// `value` (the count itself past the last child).
std::size_t countEndsAtMost(const std::uint64_t (&ends)[maxFanout], std::uint64_t value)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < maxFanout; ++i)
        n += ends[i] <= value;
    return n;
}

// Running totals below `value`: the index of the first child whose total
// reaches it.
std::size_t countEndsBelow(const std::uint64_t (&ends)[maxFanout], std::uint64_t value)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < maxFanout; ++i)
        n += ends[i] < value;
    return n;
}

std::uint64_t totalBefore(const std::uint64_t (&ends)[maxFanout], std::size_t child)
{
    return child == 0 ? 0 : ends[child - 1];
}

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

// Line feeds among the leaf's first `count` scalars. A descent passes the
// leaf's counts, which its parent holds, so that the leaf's header need not
// arrive from memory before the words are read.
std::uint64_t feedsBefore(const RopeLeaf* leaf, std::size_t count, std::size_t chars, std::uint64_t lineFeeds)
{
    // Past the middle, the leaf's count less the feeds after: fewer words read.
    if (count > chars / 2 && count < chars)
        return lineFeeds - feedsBetween(leaf, count, chars);
    std::uint64_t total = 0;
    std::size_t word = 0;
    for (; (word + 1) * 64 <= count; ++word)
        total += bitCount(leaf->feedBits[word]);
    if (count % 64 != 0)
        total += bitCount(leaf->feedBits[word] & ((std::uint64_t(1) << (count % 64)) - 1));
    return total;
}

std::uint64_t feedsBefore(const RopeLeaf* leaf, std::size_t count)
{
    return feedsBefore(leaf, count, leaf->chars, leaf->lineFeeds);
}

// Index of the leaf's nth (from 1) line feed, or its size when it has fewer
// (the leaf's counts passed as for feedsBefore).
std::size_t nthFeed(const RopeLeaf* leaf, std::uint64_t nth, std::size_t chars, std::uint64_t lineFeeds)
{
    if (nth > lineFeeds / 2 && nth <= lineFeeds) {
        // Past the middle, from the end: fewer words read.
        std::uint64_t after = lineFeeds - nth; // the leaf's feeds after the one wanted
        for (std::size_t word = (chars + 63) / 64; word-- > 0;) {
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
        return chars;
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
    return chars;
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

// Whether a window of leafFill units or scalars that holds a wide one (at or
// above 0x100) is best one leaf: false when the builder, taking it scalar by
// scalar, would end a narrow leaf before its first wide scalar or a wide leaf
// well before its end.
template <class Unit>
bool keepsWideWindowWhole(const Unit* data)
{
    constexpr std::size_t size = ScalarRope::leafFill;
    std::size_t first = 0;
    while (first < size && data[first] < 0x100)
        ++first;
    if (first >= ScalarRope::leafMinimum)
        return false;
    std::size_t last = size;
    while (last > first && data[last - 1] < 0x100)
        --last;
    return size - last < ScalarRope::wideLeafTail;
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
    if (width == 2 && !keepsWideWindowWhole(data))
        return {};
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

// A full narrow leaf of leafFill ASCII bytes, copied as they are, with its
// line-feed bits found a 16-byte block at a time.
RopeNodeRef makeLeafFromAscii(const char* data)
{
    constexpr std::size_t size = ScalarRope::leafFill;
    static_assert(size % 64 == 0, "whole words of line-feed bits");
    auto* leaf = allocateLeaf(1, std::min<std::size_t>(size + 32, ScalarRope::leafCapacity));
    std::memcpy(leaf->bytes(), data, size);
    std::uint64_t feeds = 0;
    for (std::size_t base = 0; base < size; base += 64) {
        const char* in = data + base;
        std::uint64_t bits = 0;
#if defined(__SSE2__)
        const __m128i lineFeed = _mm_set1_epi8('\n');
        for (std::size_t j = 0; j < 64; j += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
            bits |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lineFeed)))) << j;
        }
#else
        for (std::size_t j = 0; j < 64; ++j)
            bits |= std::uint64_t(in[j] == '\n') << j;
#endif
        leaf->feedBits[base / 64] = bits;
        feeds += bitCount(bits);
    }
    for (std::size_t word = size / 64; word < feedWords; ++word)
        leaf->feedBits[word] = 0;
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

// A child with its counts, so that nodes are built without reading children
// that may have left the cache long ago.
struct Child {
    RopeNodeRef node;
    std::uint64_t chars = 0;
    std::uint64_t lineFeeds = 0;
};

Child wholeOf(RopeNodeRef node)
{
    const std::uint64_t chars = node->chars;
    const std::uint64_t lineFeeds = node->lineFeeds;
    return {std::move(node), chars, lineFeeds};
}

Child childOf(const RopeInner* inner, std::size_t i)
{
    return {inner->children[i], inner->charEnds[i] - totalBefore(inner->charEnds, i),
        inner->feedEnds[i] - totalBefore(inner->feedEnds, i)};
}

// Children gathered while nodes are merged or cut: room for two full nodes.
struct ChildList {
    Child items[2 * maxFanout];
    std::size_t size = 0;

    void push(Child child) { items[size++] = std::move(child); }
    void pushChildren(const RopeInner* inner, std::size_t from, std::size_t to)
    {
        for (std::size_t i = from; i < to; ++i)
            push(childOf(inner, i));
    }
};

// A node of the given height over the children (moved out of `children`).
RopeNodeRef makeInner(std::uint32_t height, Child* children, std::size_t count)
{
    auto* inner = new RopeInner;
    inner->height = height;
    inner->count = static_cast<std::uint32_t>(count);
    std::uint64_t chars = 0;
    std::uint64_t lineFeeds = 0;
    for (std::size_t i = 0; i < count; ++i) {
        chars += children[i].chars;
        lineFeeds += children[i].lineFeeds;
        inner->charEnds[i] = chars;
        inner->feedEnds[i] = lineFeeds;
        inner->children[i] = std::move(children[i].node);
    }
    for (std::size_t i = count; i < maxFanout; ++i) {
        inner->charEnds[i] = ~std::uint64_t(0);
        inner->feedEnds[i] = ~std::uint64_t(0);
    }
    inner->chars = chars;
    inner->lineFeeds = lineFeeds;
    return RopeNodeRef(inner);
}

// The children [from, to) of a node as one tree: none, the child itself, or a
// node of the same height (then at least two children: a valid root).
RopeNodeRef nodeOf(const RopeInner* inner, std::size_t from, std::size_t to)
{
    if (from == to)
        return {};
    if (to - from == 1)
        return inner->children[from];
    ChildList list;
    list.pushChildren(inner, from, to);
    return makeInner(inner->height, list.items, list.size);
}

// Puts the children into one node of the given height, or into two of about
// half each when they do not fit one (each then holds at least minFanout).
void packInto(std::uint32_t height, ChildList& list, ChildList& out)
{
    if (list.size <= maxFanout) {
        out.push(wholeOf(makeInner(height, list.items, list.size)));
        return;
    }
    const std::size_t half = list.size / 2;
    out.push(wholeOf(makeInner(height, list.items, half)));
    out.push(wholeOf(makeInner(height, list.items + half, list.size - half)));
}

// The one or two nodes of a height as a tree.
RopeNodeRef rootOf(std::uint32_t height, ChildList& nodes)
{
    if (nodes.size == 1)
        return std::move(nodes.items[0].node);
    return makeInner(height + 1, nodes.items, nodes.size);
}

// A tree as a child one level below an inner node: as it is when it has enough
// children (a leaf always has), else merged with its neighbour `other` (a
// child of that node, so full enough) on the given side.
void placeChild(RopeNodeRef tree, const Child& other, bool treeFirst, ChildList& list)
{
    if (tree->height == 0 || asInner(tree.get())->count >= minFanout) {
        if (treeFirst) {
            list.push(wholeOf(std::move(tree)));
            list.push(other);
        } else {
            list.push(other);
            list.push(wholeOf(std::move(tree)));
        }
        return;
    }
    const RopeInner* small = asInner(tree.get());
    const RopeInner* neighbour = asInner(other.node.get());
    ChildList merged;
    merged.pushChildren(treeFirst ? small : neighbour, 0, (treeFirst ? small : neighbour)->count);
    merged.pushChildren(treeFirst ? neighbour : small, 0, (treeFirst ? neighbour : small)->count);
    packInto(small->height, merged, list);
}

// Joins a lower tree to the right edge of a node: the one or two nodes of the
// node's height that result.
void appendBelow(const RopeInner* node, RopeNodeRef tail, ChildList& out)
{
    ChildList list;
    list.pushChildren(node, 0, node->count - 1);
    const Child last = childOf(node, node->count - 1);
    if (tail->height + 1 == node->height)
        placeChild(std::move(tail), last, false, list);
    else
        appendBelow(asInner(last.node.get()), std::move(tail), list);
    packInto(node->height, list, out);
}

// Joins a lower tree to the left edge of a node.
void prependBelow(const RopeInner* node, RopeNodeRef head, ChildList& out)
{
    ChildList list;
    const Child first = childOf(node, 0);
    if (head->height + 1 == node->height)
        placeChild(std::move(head), first, true, list);
    else
        prependBelow(asInner(first.node.get()), std::move(head), list);
    list.pushChildren(node, 1, node->count);
    packInto(node->height, list, out);
}

// Concatenation of two trees, each a valid root, in O(fanout x height).
RopeNodeRef concat(RopeNodeRef left, RopeNodeRef right)
{
    if (!left)
        return right;
    if (!right)
        return left;
    ChildList nodes;
    if (left->height == right->height) {
        if (left->height == 0) {
            nodes.push(wholeOf(std::move(left)));
            nodes.push(wholeOf(std::move(right)));
            return makeInner(1, nodes.items, nodes.size);
        }
        ChildList list;
        list.pushChildren(asInner(left.get()), 0, asInner(left.get())->count);
        list.pushChildren(asInner(right.get()), 0, asInner(right.get())->count);
        packInto(left->height, list, nodes);
        return rootOf(left->height, nodes);
    }
    if (left->height > right->height) {
        appendBelow(asInner(left.get()), std::move(right), nodes);
        return rootOf(left->height, nodes);
    }
    prependBelow(asInner(right.get()), std::move(left), nodes);
    return rootOf(right->height, nodes);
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
    const RopeInner* source = asInner(node);
    auto* inner = new RopeInner;
    inner->height = source->height;
    inner->chars = source->chars;
    inner->lineFeeds = source->lineFeeds;
    inner->count = source->count;
    std::memcpy(inner->charEnds, source->charEnds, sizeof(inner->charEnds));
    std::memcpy(inner->feedEnds, source->feedEnds, sizeof(inner->feedEnds));
    for (std::size_t i = 0; i < source->count; ++i)
        inner->children[i] = source->children[i];
    return RopeNodeRef(inner);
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
    const RopeInner* inner = asInner(node.get());
    const std::size_t i = countEndsAtMost(inner->charEnds, at);
    const std::uint64_t childStart = totalBefore(inner->charEnds, i);
    if (at == childStart)
        return {nodeOf(inner, 0, i), nodeOf(inner, i, inner->count)};
    auto [a, b] = split(inner->children[i], at - childStart);
    return {concat(nodeOf(inner, 0, i), std::move(a)), concat(std::move(b), nodeOf(inner, i + 1, inner->count))};
}

RopeNodeRef popLast(const RopeNodeRef& node, RopeNodeRef& leaf)
{
    if (node->height == 0) {
        leaf = node;
        return {};
    }
    const RopeInner* inner = asInner(node.get());
    RopeNodeRef rest = popLast(inner->children[inner->count - 1], leaf);
    return concat(nodeOf(inner, 0, inner->count - 1), std::move(rest));
}

RopeNodeRef popFirst(const RopeNodeRef& node, RopeNodeRef& leaf)
{
    if (node->height == 0) {
        leaf = node;
        return {};
    }
    const RopeInner* inner = asInner(node.get());
    RopeNodeRef rest = popFirst(inner->children[0], leaf);
    return concat(std::move(rest), nodeOf(inner, 1, inner->count));
}

// A tree of the leaves, built a level at a time from the counts kept beside
// them. Each level's nodes are as full as the count allows and share the
// children evenly, so every one holds at least minFanout.
RopeNodeRef joinLeaves(
    std::vector<RopeNodeRef>& leaves, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& counts)
{
    std::vector<Child> level(leaves.size());
    for (std::size_t i = 0; i < leaves.size(); ++i)
        level[i] = {std::move(leaves[i]), counts[i].first, counts[i].second};
    std::uint32_t height = 0;
    while (level.size() > 1) {
        ++height;
        const std::size_t groups = (level.size() + maxFanout - 1) / maxFanout;
        std::vector<Child> next;
        next.reserve(groups);
        std::size_t from = 0;
        for (std::size_t group = 0; group < groups; ++group) {
            const std::size_t to = level.size() * (group + 1) / groups;
            next.push_back(wholeOf(makeInner(height, level.data() + from, to - from)));
            from = to;
        }
        level = std::move(next);
    }
    return std::move(level[0].node);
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
    const RopeInner* inner = asInner(node);
    // The children that meet [start, end).
    const std::size_t first = start > base ? countEndsAtMost(inner->charEnds, start - base) : 0;
    const std::size_t last = std::min<std::size_t>(countEndsBelow(inner->charEnds, end - base), inner->count - 1);
    for (std::size_t k = first; k <= last; ++k) {
        const std::size_t i = reverse ? last - (k - first) : k;
        if (!visit(inner->children[i].get(), base + totalBefore(inner->charEnds, i), start, end, reverse, fn, context))
            return false;
    }
    return true;
}

bool visitStored(const RopeNode* node, std::uint64_t base, std::uint64_t start, std::uint64_t end,
    bool (*fn)(void*, const void*, unsigned, std::size_t), void* context)
{
    if (node->height == 0) {
        const std::uint64_t from = std::max(start, base) - base;
        const std::uint64_t to = std::min(end, base + node->chars) - base;
        if (from >= to)
            return true;
        const RopeLeaf* leaf = asLeaf(node);
        return fn(context, leaf->bytes() + from * leaf->width, leaf->width, to - from);
    }
    const RopeInner* inner = asInner(node);
    const std::size_t first = start > base ? countEndsAtMost(inner->charEnds, start - base) : 0;
    const std::size_t last = std::min<std::size_t>(countEndsBelow(inner->charEnds, end - base), inner->count - 1);
    for (std::size_t i = first; i <= last; ++i)
        if (!visitStored(inner->children[i].get(), base + totalBefore(inner->charEnds, i), start, end, fn, context))
            return false;
    return true;
}

// Whether `size` scalars stored `wa` and `wb` bytes wide are the same.
bool sameScalars(const void* a, unsigned wa, const void* b, unsigned wb, std::size_t size)
{
    if (wa == wb)
        return std::memcmp(a, b, size * wa) == 0;
    auto at = [](const void* data, unsigned width, std::size_t i) -> char32_t {
        if (width == 1)
            return static_cast<const unsigned char*>(data)[i];
        if (width == 2)
            return static_cast<const char16_t*>(data)[i];
        return static_cast<const char32_t*>(data)[i];
    };
    for (std::size_t i = 0; i < size; ++i)
        if (at(a, wa, i) != at(b, wb, i))
            return false;
    return true;
}

// Two subtrees of equal length, compared piece by piece: each stored piece of
// `a` against the pieces of `b` it lies over.
bool sameContent(const RopeNode* a, const RopeNode* b)
{
    struct Walk {
        const RopeNode* other;
        std::uint64_t at = 0; // offset of the current piece of `a`
        const unsigned char* data = nullptr;
        unsigned width = 0;
        std::size_t taken = 0; // scalars of the current piece compared so far
    } walk{b};
    return visitStored(a, 0, 0, a->chars,
        [](void* context, const void* data, unsigned width, std::size_t size) {
            auto& w = *static_cast<Walk*>(context);
            w.data = static_cast<const unsigned char*>(data);
            w.width = width;
            w.taken = 0;
            const bool same = visitStored(w.other, 0, w.at, w.at + size,
                [](void* inner, const void* otherData, unsigned otherWidth, std::size_t otherSize) {
                    auto& outer = *static_cast<Walk*>(inner);
                    if (!sameScalars(outer.data + outer.taken * outer.width, outer.width, otherData, otherWidth,
                            otherSize))
                        return false;
                    outer.taken += otherSize;
                    return true;
                },
                &w);
            w.at += size;
            return same;
        },
        &walk);
}

// Nodes of one rope that an edit did not touch are shared with its earlier
// snapshots: where both trees have the same shape, children that are one node
// are skipped, and only the rest is read.
bool sameNodes(const RopeNode* a, const RopeNode* b)
{
    if (a == b)
        return true;
    if (a->chars != b->chars || a->lineFeeds != b->lineFeeds)
        return false;
    if (a->height == 0 && b->height == 0) {
        const RopeLeaf* x = asLeaf(a);
        const RopeLeaf* y = asLeaf(b);
        return sameScalars(x->bytes(), x->width, y->bytes(), y->width, x->chars);
    }
    if (a->height == b->height) {
        const RopeInner* x = asInner(a);
        const RopeInner* y = asInner(b);
        if (x->count == y->count && std::equal(x->charEnds, x->charEnds + x->count, y->charEnds)) {
            for (std::size_t i = 0; i < x->count; ++i)
                if (!sameNodes(x->children[i].get(), y->children[i].get()))
                    return false;
            return true;
        }
    }
    return sameContent(a, b);
}

std::uint64_t storageBytesOf(const RopeNode* node)
{
    if (node->height == 0)
        return std::uint64_t(asLeaf(node)->capacity) * asLeaf(node)->width;
    const RopeInner* inner = asInner(node);
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < inner->count; ++i)
        bytes += storageBytesOf(inner->children[i].get());
    return bytes;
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
    const RopeInner* inner = asInner(node);
    if (inner->count > maxFanout || inner->count < (isRoot ? 2 : minFanout))
        throw std::logic_error("inner node with " + std::to_string(inner->count) + " children");
    std::uint64_t chars = 0;
    std::uint64_t lineFeeds = 0;
    for (std::size_t i = 0; i < maxFanout; ++i) {
        if (i >= inner->count) {
            if (inner->children[i] || inner->charEnds[i] != ~std::uint64_t(0)
                || inner->feedEnds[i] != ~std::uint64_t(0))
                throw std::logic_error("unused slot of an inner node in use");
            continue;
        }
        RopeNode* child = inner->children[i].get();
        if (!child)
            throw std::logic_error("inner node with a missing child");
        if (checkNode(child, false) + 1 != node->height)
            throw std::logic_error("leaves at different depths or a stale height");
        chars += child->chars;
        lineFeeds += child->lineFeeds;
        if (inner->charEnds[i] != chars || inner->feedEnds[i] != lineFeeds)
            throw std::logic_error("running totals of an inner node are stale");
    }
    if (node->chars != chars || node->lineFeeds != lineFeeds)
        throw std::logic_error("inner node counts are stale");
    return node->height;
}

// Where a descent from the root ends: the leaf, the scalars and line feeds
// before it, and its own counts (from its parent, so that reading them does
// not wait for the leaf to arrive from memory).
struct LeafPosition {
    const RopeLeaf* leaf = nullptr;
    std::uint64_t charsBefore = 0;
    std::uint64_t feedsBefore = 0;
    std::uint64_t chars = 0;
    std::uint64_t lineFeeds = 0;
};

// Every leaf is as deep as the root is high; pick(inner, position so far)
// chooses the child on each level.
template <class Pick>
LeafPosition descend(const RopeNode* root, Pick&& pick)
{
    LeafPosition at{nullptr, 0, 0, root->chars, root->lineFeeds};
    const RopeNode* node = root;
    for (std::uint32_t level = root->height; level != 0; --level) {
        const RopeInner* inner = asInner(node);
        const std::size_t i = pick(inner, at);
        const std::uint64_t charsBefore = totalBefore(inner->charEnds, i);
        const std::uint64_t feedsBefore = totalBefore(inner->feedEnds, i);
        at.charsBefore += charsBefore;
        at.feedsBefore += feedsBefore;
        at.chars = inner->charEnds[i] - charsBefore;
        at.lineFeeds = inner->feedEnds[i] - feedsBefore;
        node = inner->children[i].get();
    }
    at.leaf = asLeaf(node);
    return at;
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
            delete asInner(m_node);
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
    const bool wide = scalar >= 0x100;
    // A long narrow run before a wide scalar stays narrow in a leaf of its own.
    if (wide && !m_pendingWide && m_pending.size() >= leafMinimum)
        cutPending(m_pending.size());
    m_pending.push_back(scalar);
    if (wide) {
        m_pendingWide = true;
        m_lastWide = m_pending.size() - 1;
    }
    if (m_pending.size() == leafFill)
        cutPending(leafFill);
    else if (m_pendingWide && m_pending.size() - m_lastWide - 1 >= wideLeafTail)
        cutPending(std::max(leafMinimum, m_lastWide + 1));
}

void ScalarRope::Builder::cutPending(std::size_t size)
{
    pushLeaf(makeLeaf(m_pending.data(), size));
    m_pending.erase(0, size);
    m_pendingWide = false;
    for (std::size_t i = m_pending.size(); i-- > 0;) {
        if (m_pending[i] >= 0x100) {
            m_pendingWide = true;
            m_lastWide = i;
            break;
        }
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
    // Room for the leaves of this text, growing as push_back would, so that a
    // text handed over in many pieces is not copied once for every piece.
    const std::size_t leaves = m_leaves.size() + text.size() / leafFill + 1;
    if (leaves > m_leaves.capacity()) {
        m_leaves.reserve(std::max(leaves, 2 * m_leaves.capacity()));
        m_leafCounts.reserve(m_leaves.capacity());
    }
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

void ScalarRope::Builder::appendAscii(std::string_view text)
{
    if (text.empty())
        return;
    flushHighSurrogate();
    while (!text.empty()) {
        if (m_pending.empty() && text.size() >= leafFill) {
            pushLeaf(makeLeafFromAscii(text.data()));
            text.remove_prefix(leafFill);
            continue;
        }
        const std::size_t take = std::min(text.size(), leafFill - m_pending.size());
        for (const char byte : text.substr(0, take))
            pushPending(static_cast<unsigned char>(byte));
        text.remove_prefix(take);
    }
}

void ScalarRope::Builder::append(std::u32string_view text)
{
    if (!text.empty())
        flushHighSurrogate();
    while (!text.empty()) {
        if (m_pending.empty() && text.size() >= leafFill
            && (widthFor(text.data(), leafFill) == 1 || keepsWideWindowWhole(text.data()))) {
            pushLeaf(makeLeaf(text.data(), leafFill));
            text.remove_prefix(leafFill);
            continue;
        }
        const std::size_t take = std::min(text.size(), leafFill - m_pending.size());
        for (const char32_t scalar : text.substr(0, take))
            pushPending(scalar);
        text.remove_prefix(take);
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
    m_pendingWide = false;
    if (m_leaves.empty())
        return ScalarRope();
    RopeNodeRef root = joinLeaves(m_leaves, m_leafCounts);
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
    const LeafPosition at = descend(m_root.get(), [offset](const RopeInner* inner, const LeafPosition& above) {
        return countEndsAtMost(inner->charEnds, offset - above.charsBefore);
    });
    return scalarAt(at.leaf, offset - at.charsBefore);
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
    const LeafPosition at = descend(m_root.get(), [line](const RopeInner* inner, const LeafPosition& above) {
        return countEndsBelow(inner->feedEnds, line - above.feedsBefore);
    });
    const std::size_t inLeaf = nthFeed(at.leaf, line - at.feedsBefore, at.chars, at.lineFeeds);
    if (inLeaf == at.chars)
        throw std::logic_error("line-feed index disagrees with the text");
    return at.charsBefore + inLeaf + 1;
}

std::uint64_t ScalarRope::charToLine(std::uint64_t offset) const
{
    if (offset > length())
        throwRange("offset", offset, length());
    if (!m_root)
        return 0;
    const LeafPosition at = descend(m_root.get(), [offset](const RopeInner* inner, const LeafPosition& above) {
        // The length itself belongs to the last child.
        return std::min<std::size_t>(countEndsAtMost(inner->charEnds, offset - above.charsBefore), inner->count - 1);
    });
    return at.feedsBefore + feedsBefore(at.leaf, offset - at.charsBefore, at.chars, at.lineFeeds);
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

bool ScalarRope::visitStoredChunks(std::uint64_t start, std::uint64_t end, StoredChunkFn fn, void* context) const
{
    checkRange(start, end);
    if (start == end)
        return true;
    return visitStored(m_root.get(), 0, start, end, fn, context);
}

bool ScalarRope::tryEditInsideLeaf(std::uint64_t start, std::uint64_t end, std::u32string_view text)
{
    if (!m_root)
        return false;
    // First pass: find the one leaf holding [start, end] and check that the edit
    // keeps it within its size bounds. An edit at the border of two leaves goes
    // to the first.
    const RopeNode* node = m_root.get();
    std::uint64_t base = 0;
    for (std::uint32_t level = node->height; level != 0; --level) {
        const RopeInner* inner = asInner(node);
        const std::size_t i = countEndsBelow(inner->charEnds, end - base);
        const std::uint64_t childStart = base + totalBefore(inner->charEnds, i);
        if (start < childStart)
            return false;
        base = childStart;
        node = inner->children[i].get();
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
        RopeInner* inner = asInner(current);
        const std::size_t i = countEndsBelow(inner->charEnds, end - base);
        base += totalBefore(inner->charEnds, i);
        for (std::size_t j = i; j < inner->count; ++j) {
            inner->charEnds[j] = inner->charEnds[j] - removed + text.size();
            inner->feedEnds[j] = inner->feedEnds[j] - feedsRemoved + feedsAdded;
        }
        slot = &inner->children[i];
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

bool ScalarRope::sameText(const ScalarRope& other) const
{
    if (m_root.get() == other.m_root.get())
        return true;
    if (length() != other.length() || lineFeedCount() != other.lineFeedCount())
        return false;
    return sameNodes(m_root.get(), other.m_root.get());
}

std::uint64_t ScalarRope::scalarStorageBytes() const
{
    return m_root ? storageBytesOf(m_root.get()) : 0;
}

void ScalarRope::checkInvariants() const
{
    if (m_root)
        checkNode(m_root.get(), true);
}

} // namespace scrivel_native
