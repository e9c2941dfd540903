#include "kernels/diff/diff_ops.h"

// Why the script equals the table walk without the table.
//
// Write E(i, j) = (n - i) + (m - j) - 2 L(i, j): the number of insertions plus
// removals that turn old[i..] into new[j..]. At a cell of unequal lines the walk
// compares L(i + 1, j) with L(i, j + 1); both continuations have the same number
// of lines left, so it removes exactly when E(i + 1, j) <= E(i, j + 1). One of the
// two is E(i, j) - 1 and the other E(i, j) - 1 or E(i, j) + 1, so the walk removes
// exactly when E(i + 1, j) = E(i, j) - 1. Every step keeps the walk on a shortest
// script, so at the walk's k-th insertion or removal E is D - k (D = E(0, 0)).
//
// 1. Common prefix. Equal lines are always kept, so the walk's first steps are
//    the common prefix; it is skipped. (A common suffix is NOT skipped: the walk
//    may match a suffix line earlier, e.g. old "x a", new "y a a" gives remove x,
//    insert y, equal a, insert a - trimming the suffix would move the insertion.)
//
// 2. Distance layers. On every diagonal k = j - i, E never grows along the
//    diagonal, so "E <= d" holds on a tail of it, which starts at the row
//    R_d(k). The rows R_d come from R_{d-1} by one insertion or removal and then
//    a slide back over equal lines (the greedy furthest-reach step, run from the
//    end of both texts). The walk's test "E(i + 1, j) <= e - 1" is then
//    R_{e-1}(k - 1) <= i + 1. Layers are computed from 0 up to D, but the walk
//    needs them from D - 1 down, so every s-th layer is kept (s about sqrt(D))
//    and the layers between two kept ones are computed again when the walk gets
//    there. For any B >= D only the diagonals |k| <= B - d of layer d matter: a
//    cell of a shortest script at distance e from the end lies on a diagonal
//    |k| <= D - e, and a diagonal beyond the bound never feeds one inside it,
//    so the values kept are exact. The first run, which looks for D, keeps those
//    for B a little above the lower bound on D below (and doubles B when a layer
//    runs dry before reaching the start); the second run uses B = D. Time is
//    about D^2 / 2 steps plus the slides, memory O(D^1.5).
//
// 3. Bit-parallel. For texts with little in common D is close to n + m and the
//    layers are slow; there the table's columns are computed 64 cells per word
//    (the vertical differences of L as bits, one column per new line, from the
//    end), every s-th column kept (s about sqrt(m)) and the columns between
//    computed again as the walk needs them. At unequal lines L(i, j) is the
//    larger of L(i + 1, j) and L(i, j + 1), so the walk inserts exactly when the
//    bit of row i in column j says L(i + 1, j) = L(i, j) - 1. A column only
//    takes matches in the words that meet the band of diagonals a shortest
//    script can use for a bound B on D (see setBand); a B below D shows in the
//    distance the columns give, and the next try uses that distance. Time
//    O(m (B + 64) / 64) words per try, memory O(sqrt(m) n / 64).
//
// `automatic` takes the layers unless a lower bound on D (the lines of each
// value that one text has more of than the other) already makes them dearer than
// the bit-parallel walk, and gives up on the layers for the bit-parallel walk
// when their work passes a share of what that walk costs with a band as wide as
// the distance the layers have ruled out; the walk's first band starts there.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Every container of the engine's working storage allocates through this
// allocator, which keeps the bytes held now and their peak for this thread.
thread_local std::size_t g_heldBytes = 0;
thread_local std::size_t g_peakBytes = 0;
// The work of the last diffOps call on this thread.
thread_local DiffOpsWork g_work;

template <class T>
struct CountingAllocator {
    using value_type = T;
    CountingAllocator() = default;
    template <class U>
    CountingAllocator(const CountingAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t count)
    {
        g_heldBytes += count * sizeof(T);
        g_peakBytes = std::max(g_peakBytes, g_heldBytes);
        return std::allocator<T>().allocate(count);
    }
    void deallocate(T* pointer, std::size_t count) noexcept
    {
        g_heldBytes -= count * sizeof(T);
        std::allocator<T>().deallocate(pointer, count);
    }
    template <class U>
    bool operator==(const CountingAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <class T>
using Vector = std::vector<T, CountingAllocator<T>>;

// The share of the bit-parallel walk's estimated word steps that the automatic
// choice lets the layers spend (in layer work units) before it gives up on
// them; see diffOps.
constexpr std::int64_t layerStepsPerWordStep = DiffOpsWork::wordStepsPerLayerStep;

// Values with at least this many lines in the old text get a match mask of
// their own in the bit-parallel walk.
constexpr int denseMaskOccurrences = 16;

// Far beyond every row, and still far from overflow when one is subtracted.
constexpr int unreached = std::numeric_limits<int>::max() / 2;

using Ids = std::span<const int>;

void appendRest(std::vector<DiffOp>& ops, int x, int y, int n, int m, int offset)
{
    for (; x < n; ++x)
        ops.push_back({DiffOpKind::remove, x + offset, y + offset});
    for (; y < m; ++y)
        ops.push_back({DiffOpKind::insert, x + offset, y + offset});
}

// ---------------------------------------------------------------- layers

// One distance layer: the first row R_d(k) of the tail "E <= d" on the
// diagonals kLo, kLo + 2, ... (one parity per layer).
struct Layer {
    int kLo = 0;
    Vector<int> rows;

    int at(int k) const
    {
        if (k < kLo || ((k - kLo) & 1))
            return unreached;
        const std::size_t t = static_cast<std::size_t>(k - kLo) >> 1;
        return t < rows.size() ? rows[t] : unreached;
    }
};

// The work the layers may spend before `automatic` gives up on them: a share
// of what the bit-parallel walk would cost with a band as wide as the layer
// reached, so the allowance grows with the distance the layers have ruled out.
struct LayerBudget {
    std::int64_t perBandWord = -1; // -1: no limit
    std::int64_t words = 1; // the words of a whole column

    std::int64_t at(std::int64_t d) const
    {
        if (perBandWord < 0)
            return std::numeric_limits<std::int64_t>::max();
        return perBandWord * std::min(words, d / 64 + 2);
    }
};

class LayerWalk {
public:
    LayerWalk(Ids a, Ids b)
        : m_a(a)
        , m_b(b)
        , m_n(static_cast<int>(a.size()))
        , m_m(static_cast<int>(b.size()))
        , m_delta(m_m - m_n)
    {
    }

    // A distance the search has shown to be below the true one.
    std::int64_t passed() const { return m_passed; }
    // The steps spent so far, searches and walk.
    std::int64_t work() const { return m_work; }

    // Appends the script; false (and nothing appended) when the work passed
    // `budget` before the distance was known. `lowerBound` is a lower bound on
    // the distance.
    bool run(LayerBudget budget, std::int64_t lowerBound, std::vector<DiffOp>& ops, int offset)
    {
        // The first run keeps only diagonals |k| <= bound - d, which is exact
        // whenever the distance is at most `bound` (see the top of the file)
        // and takes about half the unbounded steps. A bound too small shows as
        // a layer with no diagonal left; then the bound doubles.
        const std::int64_t most = std::int64_t(m_n) + m_m;
        std::int64_t bound = std::min(most, lowerBound + lowerBound / 8 + 8);
        Vector<std::pair<int, Layer>> kept;
        int distance = -1;
        for (;;) {
            distance = search(static_cast<int>(bound), budget, kept);
            if (distance >= 0)
                break;
            if (m_work > budget.at(m_passed) || bound == most)
                return false;
            bound = std::min(most, bound * 2);
        }
        walk(distance, kept, ops, offset);
        return true;
    }

private:
    // The distance, keeping every interval-th layer in `kept`; -1 when the
    // distance is above `bound` or the work passed `budget`.
    int search(int bound, LayerBudget budget, Vector<std::pair<int, Layer>>& kept)
    {
        kept.clear();
        // Layer 0: the end of both texts and the equal lines before it.
        Layer previous;
        previous.kLo = m_delta;
        previous.rows.push_back(slide(m_n, m_delta));
        if (previous.at(0) == 0)
            return 0;
        kept.emplace_back(0, previous);
        Layer current;
        int interval = 16;
        for (int d = 1;; ++d) {
            computeLayer(previous, d, bound - d, current);
            if (current.rows.empty())
                return -1;
            if (current.at(0) == 0)
                return d;
            // Layer d is exact when the distance is at most the bound, and then
            // it reached the start only at the distance; so the distance is
            // above d either way.
            m_passed = std::max<std::int64_t>(m_passed, d);
            if (m_work > budget.at(d))
                return -1;
            if (d % interval == 0)
                kept.emplace_back(d, current);
            // Keep about sqrt(d) layers apart, so kept layers and one
            // recomputed stretch both stay O(d^1.5).
            if (std::int64_t(interval) * interval * 4 < d) {
                interval *= 2;
                std::erase_if(kept, [interval](const auto& entry) { return entry.first % interval != 0; });
            }
            std::swap(previous, current);
        }
    }

    int slide(int x, int k) const
    {
        const int* a = m_a.data() + x;
        const int* b = m_b.data() + (x + k);
        const int steps = std::min(x, x + k);
        int s = 0;
        while (s < steps && a[-1 - s] == b[-1 - s])
            ++s;
        return x - s;
    }

    // Layer d from layer d - 1, on the diagonals |k| <= limit only.
    void computeLayer(const Layer& previous, int d, int limit, Layer& out)
    {
        out.rows.clear();
        if (limit < 0)
            return;
        int lo = m_delta - d;
        int hi = m_delta + d;
        const int lowLimit = std::max(-m_n, -limit);
        const int highLimit = std::min(m_m, limit);
        if (lo < lowLimit) {
            const int gap = lowLimit - lo;
            lo += gap + (gap & 1);
        }
        if (hi > highLimit) {
            const int gap = hi - highLimit;
            hi -= gap + (gap & 1);
        }
        out.kLo = lo;
        if (lo > hi)
            return;
        const int count = (hi - lo) / 2 + 1;
        out.rows.resize(static_cast<std::size_t>(count));
        int* rows = out.rows.data();
        const int* from = previous.rows.data();
        const auto fromCount = static_cast<unsigned>(previous.rows.size());
        // Index in `previous` of diagonal lo - 1 (the same parity as its kLo).
        const int base = (lo - 1 - previous.kLo) / 2;
        for (int t = 0; t < count; ++t) {
            const int k = lo + 2 * t;
            const int low = k < 0 ? -k : 0;
            const unsigned left = static_cast<unsigned>(base + t);
            const unsigned right = left + 1;
            // A removal of old[x] leads from (x, x + k) to diagonal k - 1, an
            // insertion of new[x + k] to diagonal k + 1. (unreached stays out
            // of range through both.)
            int viaRemove = std::max((left < fromCount ? from[left] : unreached) - 1, low);
            viaRemove = viaRemove <= std::min(m_n - 1, m_m - k) ? viaRemove : unreached;
            int viaInsert = std::max(right < fromCount ? from[right] : unreached, low);
            viaInsert = viaInsert <= std::min(m_n, m_m - k - 1) ? viaInsert : unreached;
            int best = std::min(viaRemove, viaInsert);
            if (best != unreached) {
                const int row = slide(best, k);
                m_work += best - row;
                best = row;
            }
            rows[t] = best;
        }
        m_work += count;
    }

    void walk(int distance, Vector<std::pair<int, Layer>>& kept, std::vector<DiffOp>& ops, int offset)
    {
        Vector<Layer> stretch;
        int stretchStart = distance;
        std::size_t keptIndex = kept.size();
        // Loads the layers from the kept layer `index` up to the next kept one.
        const auto load = [&](std::size_t index) {
            const int end = stretchStart;
            stretchStart = kept[index].first;
            stretch.resize(static_cast<std::size_t>(end - stretchStart));
            stretch[0] = std::move(kept[index].second);
            for (int d = stretchStart + 1; d < end; ++d) {
                const auto at = static_cast<std::size_t>(d - stretchStart);
                computeLayer(stretch[at - 1], d, distance - d, stretch[at]);
            }
        };

        int x = 0;
        int y = 0;
        int e = distance;
        while (x < m_n && y < m_m) {
            if (m_a[x] == m_b[y]) {
                ops.push_back({DiffOpKind::equal, x + offset, y + offset});
                ++x;
                ++y;
                continue;
            }
            const int d = e - 1;
            while (d < stretchStart)
                load(--keptIndex);
            const int row = stretch[static_cast<std::size_t>(d - stretchStart)].at(y - x - 1);
            if (row <= x + 1) {
                ops.push_back({DiffOpKind::remove, x + offset, y + offset});
                ++x;
            } else {
                ops.push_back({DiffOpKind::insert, x + offset, y + offset});
                ++y;
            }
            --e;
        }
        appendRest(ops, x, y, m_n, m_m, offset);
    }

    Ids m_a;
    Ids m_b;
    int m_n;
    int m_m;
    int m_delta;
    std::int64_t m_work = 0;
    std::int64_t m_passed = 0;
};

// ---------------------------------------------------------------- bit-parallel

// Bit t of a column stands for old row n - 1 - t; column c is the table column
// of new line m - c (the columns are built from the end of the new text). A zero
// bit marks a row where L grows by one: L(i, m - c) is the number of zero bits
// among the low n - i bits of column c.
class BitParallelWalk {
public:
    BitParallelWalk(Ids a, Ids b, int symbolCount)
        : m_a(a)
        , m_b(b)
        , m_n(static_cast<int>(a.size()))
        , m_m(static_cast<int>(b.size()))
        , m_words(static_cast<std::size_t>((m_n + 63) / 64))
        , m_scratch(m_words, 0)
    {
        // The bit positions of each line value in the old text, ascending.
        m_start.assign(static_cast<std::size_t>(symbolCount) + 1, 0);
        for (const int id : a)
            ++m_start[static_cast<std::size_t>(id) + 1];
        for (std::size_t s = 1; s < m_start.size(); ++s)
            m_start[s] += m_start[s - 1];
        m_positions.resize(a.size());
        Vector<int> fill(m_start.begin(), m_start.end() - 1);
        for (int x = m_n - 1; x >= 0; --x)
            m_positions[static_cast<std::size_t>(fill[static_cast<std::size_t>(m_a[x])]++)] = m_n - 1 - x;
        m_interval = std::max(1, static_cast<int>(std::ceil(std::sqrt(double(m_m) + 1.0))));

        // Match masks of the most frequent values, built once: a value's bits
        // otherwise cost two scattered writes per occurrence in every column of
        // that value, which dominates when few values fill the text. The masks
        // share the kept columns' memory bound (interval columns of words).
        Vector<int> bySize;
        for (int id = 0; id < symbolCount; ++id) {
            if (occurrences(id) >= denseMaskOccurrences)
                bySize.push_back(id);
        }
        std::sort(bySize.begin(), bySize.end(), [this](int l, int r) { return occurrences(l) > occurrences(r); });
        const std::size_t maskBudget = static_cast<std::size_t>(m_interval);
        if (!bySize.empty()) {
            const std::size_t count = std::min(bySize.size(), maskBudget);
            m_maskOf.assign(static_cast<std::size_t>(symbolCount), -1);
            m_masks.assign(count * m_words, 0);
            for (std::size_t k = 0; k < count; ++k) {
                const int id = bySize[k];
                m_maskOf[static_cast<std::size_t>(id)] = static_cast<int>(k);
                std::uint64_t* mask = m_masks.data() + k * m_words;
                for (int i = m_start[static_cast<std::size_t>(id)]; i < m_start[static_cast<std::size_t>(id) + 1]; ++i) {
                    const int p = m_positions[static_cast<std::size_t>(i)];
                    mask[static_cast<std::size_t>(p >> 6)] |= std::uint64_t(1) << (p & 63);
                }
            }
        }
    }

    // Appends the script. `bound` is a first guess at the distance; only the
    // rows near each column's band take part (see setBand), and a guess below
    // the distance shows as a larger distance found, which the next try uses.
    void run(std::int64_t bound, std::vector<DiffOp>& ops, int offset)
    {
        const std::int64_t most = std::int64_t(m_n) + m_m;
        bound = std::clamp<std::int64_t>(bound, 1, most);
        for (;;) {
            const std::int64_t found = computeColumns(bound);
            if (found <= bound)
                break;
            // The distance found is a script's length, so it bounds the
            // distance from above: the next try is the last. A narrow band
            // mostly finds the distance itself, since edits keep near their
            // diagonal; when it does not, this try costs what the whole
            // table's columns would.
            bound = found;
        }

        // At unequal lines L(x, y) is the larger of L(x + 1, y) and L(x, y + 1),
        // so the walk's test L(x + 1, y) < L(x, y + 1) holds exactly when L drops
        // from row x to row x + 1 in column y: one bit decides each step, and
        // no count of a column's bits is needed.
        int x = 0;
        int y = 0;
        while (x < m_n && y < m_m) {
            if (m_a[x] == m_b[y]) {
                ops.push_back({DiffOpKind::equal, x + offset, y + offset});
                ++x;
                ++y;
                continue;
            }
            ensure(m_m - y - 1);
            if (zeroBit(m_m - y, x)) {
                ops.push_back({DiffOpKind::insert, x + offset, y + offset});
                ++y;
            } else {
                ops.push_back({DiffOpKind::remove, x + offset, y + offset});
                ++x;
            }
        }
        appendRest(ops, x, y, m_n, m_m, offset);
    }

    // The words of columns computed so far, passes and walk.
    std::int64_t wordSteps() const { return m_wordSteps; }

private:
    // Every interval-th column for the band of `bound`, from the end of the new
    // text; returns the distance that these columns give, which is the true one
    // whenever it is at most `bound` and larger than `bound` otherwise.
    std::int64_t computeColumns(std::int64_t bound)
    {
        setBand(bound);
        Vector<std::uint64_t> column(m_words, ~std::uint64_t(0));
        m_kept.assign((static_cast<std::size_t>(m_m / m_interval) + 1) * m_words, 0);
        std::copy(column.begin(), column.end(), m_kept.begin());
        for (int c = 1; c <= m_m; ++c) {
            advance(column.data(), c);
            if (c % m_interval == 0)
                std::copy(column.begin(), column.end(), m_kept.begin() + std::ptrdiff_t(c / m_interval) * std::ptrdiff_t(m_words));
        }
        m_block = -1;
        // L(0, 0) is the number of zero bits among the n rows of the last column.
        std::int64_t common = 0;
        for (std::size_t w = 0; w < m_words; ++w) {
            const int rows = std::min(64, m_n - int(w) * 64);
            const std::uint64_t live = rows == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << rows) - 1;
            common += std::popcount(~column[w] & live);
        }
        return std::int64_t(m_n) + m_m - 2 * common;
    }

    // The band of a distance bound B. A cell (i, j) on a shortest script lies
    // at least |k| steps (k = j - i) from the start and |delta - k| from the end,
    // so |k| + |delta - k| <= D: the diagonals from (delta - D) / 2 to
    // (delta + D) / 2. Matches are taken only in the words of each column that
    // meet those diagonals (at least one word, and never fewer as columns go
    // on); elsewhere the columns keep what they were. The columns then hold the
    // table of the matches taken, which is nowhere above the true table and
    // equals it on every shortest script that stays inside the band, which all
    // do when B >= D. So the walk, which only ever stands on such cells and
    // compares a neighbour on one with a neighbour that is on one or below it,
    // takes the table walk's steps.
    void setBand(std::int64_t bound)
    {
        const std::int64_t delta = std::int64_t(m_m) - m_n;
        m_kMin = (delta - bound) / 2 - 1;
        m_kMax = (delta + bound) / 2 + 1;
    }

    // The words of column c (new line m - c) that take matches.
    std::pair<std::size_t, std::size_t> bandWords(int c) const
    {
        // Row i is bit n - 1 - i, and the band's rows are j - kMax .. j - kMin.
        const std::int64_t j = m_m - c;
        const std::int64_t top = std::int64_t(m_n) - 1;
        const std::int64_t low = std::clamp<std::int64_t>(top - j + m_kMin, 0, top);
        const std::int64_t high = std::clamp<std::int64_t>(top - j + m_kMax, 0, top);
        return {static_cast<std::size_t>(low >> 6), static_cast<std::size_t>(high >> 6)};
    }

    // One column further: column c from column c - 1 in place.
    void advance(std::uint64_t* v, int c)
    {
        const int id = m_b[m_m - c];
        const int* first = m_positions.data() + m_start[static_cast<std::size_t>(id)];
        const int* last = m_positions.data() + m_start[static_cast<std::size_t>(id) + 1];
        if (first == last)
            return; // the line is not in the old text: the column stays as it is
        const auto [bandLow, bandHigh] = bandWords(c);
        const std::size_t firstWord = std::max(static_cast<std::size_t>(first[0] >> 6), bandLow);
        const std::size_t lastWord = std::min(static_cast<std::size_t>(last[-1] >> 6), bandHigh);
        if (firstWord > lastWord)
            return;
        if (!m_maskOf.empty() && m_maskOf[static_cast<std::size_t>(id)] >= 0) {
            const std::uint64_t* mask = m_masks.data() + std::size_t(m_maskOf[static_cast<std::size_t>(id)]) * m_words;
            addMatches(v, mask, firstWord, lastWord, bandHigh);
            return;
        }
        // Only the occurrences inside the band's words; they are in ascending order.
        const int* from = std::lower_bound(first, last, int(firstWord * 64));
        const int* to = std::lower_bound(from, last, int((lastWord + 1) * 64));
        for (const int* p = from; p != to; ++p)
            m_scratch[static_cast<std::size_t>(*p >> 6)] |= std::uint64_t(1) << (*p & 63);
        addMatches(v, m_scratch.data(), firstWord, lastWord, bandHigh);
        for (const int* p = from; p != to; ++p)
            m_scratch[static_cast<std::size_t>(*p >> 6)] = 0;
    }

    // The column step over the words of one value's match bits, which lie
    // between firstWord and lastWord; the carry may run on past them up to
    // topWord. The words above it never took a match, so they are all ones
    // still, and a carry leaves them so.
    void addMatches(std::uint64_t* v, const std::uint64_t* matches, std::size_t firstWord, std::size_t lastWord,
                    std::size_t topWord)
    {
        std::size_t w = firstWord;
        const std::size_t start = w;
#if defined(__x86_64__)
        // One add-with-carry per word instead of two comparisons, four words
        // a step so that the carry stays in the flags from one word to the
        // next instead of being saved and restored around each.
        unsigned char flag = 0;
        for (; w + 3 <= lastWord; w += 4) {
            const std::uint64_t v0 = v[w];
            const std::uint64_t v1 = v[w + 1];
            const std::uint64_t v2 = v[w + 2];
            const std::uint64_t v3 = v[w + 3];
            const std::uint64_t m0 = v0 & matches[w];
            const std::uint64_t m1 = v1 & matches[w + 1];
            const std::uint64_t m2 = v2 & matches[w + 2];
            const std::uint64_t m3 = v3 & matches[w + 3];
            unsigned long long t0;
            unsigned long long t1;
            unsigned long long t2;
            unsigned long long t3;
            flag = _addcarry_u64(flag, v0, m0, &t0);
            flag = _addcarry_u64(flag, v1, m1, &t1);
            flag = _addcarry_u64(flag, v2, m2, &t2);
            flag = _addcarry_u64(flag, v3, m3, &t3);
            // V - U is V ^ U as well, since U lies inside V.
            v[w] = t0 | (v0 ^ m0);
            v[w + 1] = t1 | (v1 ^ m1);
            v[w + 2] = t2 | (v2 ^ m2);
            v[w + 3] = t3 | (v3 ^ m3);
        }
        for (; w <= lastWord; ++w) {
            const std::uint64_t value = v[w];
            const std::uint64_t match = value & matches[w];
            unsigned long long total;
            flag = _addcarry_u64(flag, value, match, &total);
            // (V + U) | (V - U), and V - U is V & ~U because U lies inside V.
            v[w] = total | (value & ~match);
        }
        std::uint64_t carry = flag;
#else
        std::uint64_t carry = 0;
        for (; w <= lastWord; ++w) {
            const std::uint64_t value = v[w];
            const std::uint64_t match = value & matches[w];
            const std::uint64_t sum = value + match;
            const std::uint64_t total = sum + carry;
            carry = std::uint64_t(sum < value) | std::uint64_t(total < sum);
            // (V + U) | (V - U), and V - U is V & ~U because U lies inside V.
            v[w] = total | (value & ~match);
        }
#endif
        // Past the last match only the carry changes the column.
        for (; carry != 0 && w <= topWord; ++w) {
            const std::uint64_t total = v[w] + 1;
            carry = std::uint64_t(total == 0);
            v[w] = total | v[w];
        }
        m_wordSteps += std::int64_t(w - start);
    }

    int occurrences(int id) const
    {
        return m_start[static_cast<std::size_t>(id) + 1] - m_start[static_cast<std::size_t>(id)];
    }

    // Makes columns c and c + 1 available.
    void ensure(int c)
    {
        const int block = c / m_interval;
        if (block == m_block)
            return;
        m_block = block;
        m_blockStart = block * m_interval;
        const int end = std::min(m_blockStart + m_interval, m_m);
        m_stretch.resize(static_cast<std::size_t>(end - m_blockStart + 1) * m_words);
        const auto kept = m_kept.begin() + std::ptrdiff_t(block) * std::ptrdiff_t(m_words);
        std::copy(kept, kept + std::ptrdiff_t(m_words), m_stretch.begin());
        // A column after the kept one holds only its band's words: the walk
        // reads nothing else, and the next column needs nothing else from it.
        std::size_t valid = m_words - 1; // the highest word held by the column before
        for (int col = m_blockStart + 1; col <= end; ++col) {
            std::uint64_t* target = m_stretch.data() + std::size_t(col - m_blockStart) * m_words;
            const auto [low, high] = bandWords(col);
            std::copy(target - m_words + low, target - m_words + std::min(high, valid) + 1, target + low);
            for (std::size_t w = valid + 1; w <= high; ++w)
                target[w] = ~std::uint64_t(0);
            m_wordSteps += std::int64_t(high - low + 1);
            valid = high;
            advance(target, col);
        }
    }

    const std::uint64_t* column(int c) const { return m_stretch.data() + std::size_t(c - m_blockStart) * m_words; }

    // 1 when L(x, m - c) = L(x + 1, m - c) + 1.
    int zeroBit(int c, int x) const
    {
        const int t = m_n - 1 - x;
        return int(((column(c)[t >> 6] >> (t & 63)) & 1) == 0);
    }

    Ids m_a;
    Ids m_b;
    int m_n;
    int m_m;
    std::size_t m_words;
    Vector<std::uint64_t> m_scratch;
    Vector<int> m_start;
    Vector<int> m_positions;
    int m_interval = 1;
    Vector<std::uint64_t> m_kept;
    Vector<std::uint64_t> m_stretch;
    int m_block = -1;
    int m_blockStart = 0;
    std::int64_t m_kMin = 0; // the band's diagonals; see setBand
    std::int64_t m_kMax = 0;
    Vector<int> m_maskOf; // mask index per value, -1 without one; empty when none has one
    Vector<std::uint64_t> m_masks;
    std::int64_t m_wordSteps = 0;
};

} // namespace

std::size_t diffOpsPeakWorkingBytes()
{
    return g_peakBytes;
}

DiffOpsWork diffOpsLastWork()
{
    return g_work;
}

std::vector<DiffOp> diffOps(std::span<const int> oldIds, std::span<const int> newIds, DiffOpStrategy strategy)
{
    g_peakBytes = g_heldBytes;
    g_work = {};
    const int n = static_cast<int>(oldIds.size());
    const int m = static_cast<int>(newIds.size());
    std::vector<DiffOp> ops;
    ops.reserve(static_cast<std::size_t>(n) + static_cast<std::size_t>(m));

    int prefix = 0;
    while (prefix < n && prefix < m && oldIds[prefix] == newIds[prefix]) {
        ops.push_back({DiffOpKind::equal, prefix, prefix});
        ++prefix;
    }
    const Ids a = oldIds.subspan(static_cast<std::size_t>(prefix));
    const Ids b = newIds.subspan(static_cast<std::size_t>(prefix));
    if (a.empty() || b.empty()) {
        appendRest(ops, prefix, prefix, n, m, 0);
        return ops;
    }

    int symbolCount = 0;
    for (const int id : a)
        symbolCount = std::max(symbolCount, id + 1);
    for (const int id : b)
        symbolCount = std::max(symbolCount, id + 1);

    // D is at least the surplus lines of each value on either side.
    Vector<int> balance(static_cast<std::size_t>(symbolCount), 0);
    for (const int id : a)
        ++balance[static_cast<std::size_t>(id)];
    std::int64_t activeColumns = 0;
    for (const int id : b)
        activeColumns += balance[static_cast<std::size_t>(id)] > 0;
    for (const int id : b)
        --balance[static_cast<std::size_t>(id)];
    std::int64_t lowerBound = 0;
    for (const int surplus : balance)
        lowerBound += surplus < 0 ? -surplus : surplus;

    if (strategy != DiffOpStrategy::bitParallel) {
        LayerBudget budget;
        if (strategy == DiffOpStrategy::automatic) {
            // Word steps of the bit-parallel walk per word of its band: the
            // columns that change, twice (the walk itself reads one bit per
            // step). A unit of layer work (a diagonal of a layer, or a line
            // slid over) costs several word steps, so the layers get a share
            // of the walk's steps in their own units, and a failed attempt
            // costs a fraction of the walk that follows it.
            budget.perBandWord = (2 * activeColumns + 1) / layerStepsPerWordStep;
            budget.words = std::int64_t(a.size()) / 64 + 1;
        }
        // The layers take at least about lowerBound^2 / 4 steps.
        LayerWalk layers(a, b);
        const bool done =
            lowerBound * lowerBound / 4 <= budget.at(lowerBound) && layers.run(budget, lowerBound, ops, prefix);
        g_work.layerSteps = layers.work();
        if (done)
            return ops;
        lowerBound = std::max(lowerBound, layers.passed() + 1);
    }
    // A first band a little wider than the distance is known to be: too narrow
    // a band costs a pass, a wider one only its extra words.
    BitParallelWalk bits(a, b, symbolCount);
    bits.run(lowerBound + lowerBound / 4 + 64, ops, prefix);
    g_work.wordSteps = bits.wordSteps();
    return ops;
}
