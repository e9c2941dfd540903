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
//
// 4. Shared lines. Both walks run on the lines that both texts have only; the
//    script of the whole texts is read off theirs (see SharedLines).
//
// 5. Pieces. For `automatic`, a pair whose exact walk would cost more than
//    exactWorkCap is cut at a chain of runs of equal lines and the pieces are
//    walked one by one (see Solver::solve): the time then grows with the
//    length of the texts rather than with its product by the distance.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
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

// Line ids come as ints or, from a caller with few distinct lines, as one or
// two bytes each; every walk below takes them in their own width.
template <class Id>
using Ids = std::span<const Id>;

// The script is kept as its steps' kinds alone, a byte each: the positions
// follow from the kinds before, and pieces are appended in order.
using Kinds = std::vector<DiffOpKind>;

// The end of every walk: the old lines left are removed, then the new lines
// left inserted.
void appendRest(Kinds& ops, int x, int y, int n, int m)
{
    ops.insert(ops.end(), static_cast<std::size_t>(std::max(0, n - x)), DiffOpKind::remove);
    ops.insert(ops.end(), static_cast<std::size_t>(std::max(0, m - y)), DiffOpKind::insert);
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
    // The most the layers may spend whatever the distance.
    std::int64_t most = std::numeric_limits<std::int64_t>::max();

    std::int64_t at(std::int64_t d) const
    {
        if (perBandWord < 0)
            return most;
        return std::min(most, perBandWord * std::min(words, d / 64 + 2));
    }
};

template <class Id>
class LayerWalk {
public:
    LayerWalk(Ids<Id> a, Ids<Id> b)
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

    // Finds the distance and keeps the layers the walk needs; false when the
    // work passed `budget` before the distance was known. `lowerBound` is a
    // lower bound on the distance.
    bool run(LayerBudget budget, std::int64_t lowerBound)
    {
        // The first run keeps only diagonals |k| <= bound - d, which is exact
        // whenever the distance is at most `bound` (see the top of the file)
        // and takes about half the unbounded steps. A bound too small shows as
        // a layer with no diagonal left; then the bound doubles.
        const std::int64_t most = std::int64_t(m_n) + m_m;
        std::int64_t bound = std::min(most, lowerBound + lowerBound / 8 + 8);
        for (;;) {
            m_distance = search(static_cast<int>(bound), budget, m_kept);
            if (m_distance >= 0)
                break;
            if (m_work > budget.at(m_passed) || bound == most)
                return false;
            bound = std::min(most, bound * 2);
        }
        m_stretchStart = m_distance;
        m_keptIndex = m_kept.size();
        return true;
    }

    // The distance from the start to the end, once run() found it.
    int distance() const { return m_distance; }

    // Whether L(x + 1, y) < L(x, y) at a cell (x, y) of a shortest script at
    // distance e >= 1 from the end: E(x + 1, y) is then e + 1, not e - 1. The
    // calls come with e never growing, as a walk from the start makes them.
    bool drops(int x, int y, int e)
    {
        const int d = e - 1;
        while (d < m_stretchStart)
            load(--m_keptIndex);
        return m_stretch[static_cast<std::size_t>(d - m_stretchStart)].at(y - x - 1) > x + 1;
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
        const Id* a = m_a.data() + x;
        const Id* b = m_b.data() + (x + k);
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

    // Loads the layers from the kept layer `index` up to the next kept one.
    void load(std::size_t index)
    {
        const int end = m_stretchStart;
        m_stretchStart = m_kept[index].first;
        m_stretch.resize(static_cast<std::size_t>(end - m_stretchStart));
        m_stretch[0] = std::move(m_kept[index].second);
        for (int d = m_stretchStart + 1; d < end; ++d) {
            const auto at = static_cast<std::size_t>(d - m_stretchStart);
            computeLayer(m_stretch[at - 1], d, m_distance - d, m_stretch[at]);
        }
    }

    Ids<Id> m_a;
    Ids<Id> m_b;
    int m_n;
    int m_m;
    int m_delta;
    std::int64_t m_work = 0;
    std::int64_t m_passed = 0;
    int m_distance = -1;
    // Every few layers of the search, and the layers from one kept layer to
    // the next as the walk needs them.
    Vector<std::pair<int, Layer>> m_kept;
    std::size_t m_keptIndex = 0;
    Vector<Layer> m_stretch;
    int m_stretchStart = 0;
};

// ---------------------------------------------------------------- bit-parallel

// Bit t of a column stands for old row n - 1 - t; column c is the table column
// of new line m - c (the columns are built from the end of the new text). A zero
// bit marks a row where L grows by one: L(i, m - c) is the number of zero bits
// among the low n - i bits of column c.
template <class Id>
class BitParallelWalk {
public:
    BitParallelWalk(Ids<Id> a, Ids<Id> b, int symbolCount)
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

    // Computes the kept columns. `bound` is a first guess at the distance;
    // only the rows near each column's band take part (see setBand), and a
    // guess below the distance shows as a larger distance found, which the
    // next try uses. False when that next try would cost more than
    // `costCap` word steps: then run() may be called again with a larger cap.
    bool run(std::int64_t bound, std::int64_t costCap = std::numeric_limits<std::int64_t>::max())
    {
        const std::int64_t most = std::int64_t(m_n) + m_m;
        bound = std::clamp<std::int64_t>(std::max(bound, m_tried), 1, most);
        for (;;) {
            const std::int64_t found = computeColumns(bound);
            if (found <= bound) {
                m_distance = static_cast<int>(found);
                return true;
            }
            m_tried = found;
            if (cost(found) > costCap)
                return false;
            // The distance found is a script's length, so it bounds the
            // distance from above: the next try is the last. A narrow band
            // mostly finds the distance itself, since edits keep near their
            // diagonal; when it does not, this try costs what the whole
            // table's columns would.
            bound = found;
        }
    }

    int distance() const { return m_distance; }

    // About what the columns for a distance bound and the walk over them cost,
    // in word steps.
    std::int64_t cost(std::int64_t bound) const { return costOf(m_n, m_m, bound); }
    // The same for n old and m new lines, before any walk is made.
    static std::int64_t costOf(std::int64_t n, std::int64_t m, std::int64_t bound)
    {
        return 2 * m * std::min((n + 63) / 64, bound / 64 + 2);
    }

    // Whether L(x + 1, y) < L(x, y) at a cell (x, y) of a shortest script: the
    // bit of row x in column y. The calls come with y never shrinking.
    bool drops(int x, int y)
    {
        ensure(m_m - y - 1);
        return zeroBit(m_m - y, x) != 0;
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
        // A kept column holds only its band's words: the words above the band
        // are all ones (see addMatches), and nothing reads those below it.
        m_kept.clear();
        m_keptAt.clear();
        const auto keep = [&](int c) {
            const auto [low, high] = bandWords(c);
            m_keptAt.push_back(m_kept.size());
            m_kept.insert(m_kept.end(), column.begin() + std::ptrdiff_t(low), column.begin() + std::ptrdiff_t(high) + 1);
        };
        keep(0);
        for (int c = 1; c <= m_m; ++c) {
            advance(column.data(), c);
            if (c % m_interval == 0)
                keep(c);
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
        // A column holds only its band's words: the walk reads nothing else,
        // and the next column needs nothing else from it.
        const auto [keptLow, keptHigh] = bandWords(m_blockStart);
        const auto kept = m_kept.begin() + std::ptrdiff_t(m_keptAt[static_cast<std::size_t>(block)]);
        std::copy(kept, kept + std::ptrdiff_t(keptHigh - keptLow + 1), m_stretch.begin() + std::ptrdiff_t(keptLow));
        std::size_t valid = keptHigh; // the highest word held by the column before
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

    Ids<Id> m_a;
    Ids<Id> m_b;
    int m_n;
    int m_m;
    std::size_t m_words;
    Vector<std::uint64_t> m_scratch;
    Vector<int> m_start;
    Vector<int> m_positions;
    int m_interval = 1;
    // The band's words of every interval-th column, one after the other, and
    // where each column's words start.
    Vector<std::uint64_t> m_kept;
    Vector<std::size_t> m_keptAt;
    Vector<std::uint64_t> m_stretch;
    int m_block = -1;
    int m_blockStart = 0;
    std::int64_t m_kMin = 0; // the band's diagonals; see setBand
    std::int64_t m_kMax = 0;
    Vector<int> m_maskOf; // mask index per value, -1 without one; empty when none has one
    Vector<std::uint64_t> m_masks;
    std::int64_t m_wordSteps = 0;
    int m_distance = 0;
    // The bound that the next try takes at least: a distance found before.
    std::int64_t m_tried = 0;
};

// ---------------------------------------------------------------- shared lines

// The lines that both texts have, in order, with their places in the texts.
//
// A line of the old text that the new one lacks is never matched, so
// L(i, j) = L(i + 1, j) on its row and the walk removes it as soon as it gets
// there. A new line that the old text lacks leaves L as it is across its
// column, L(i, j) = L(i, j + 1), so at (i, j) the walk compares L(i + 1, j + 1)
// with L(i, j + 1): it inserts the line exactly when it would insert at the
// next column, that is when L drops from row i to row i + 1 there. Dropping
// both kinds of line leaves a smaller table whose cells are those of the
// whole table, so the walk over the whole texts can be read off the table of
// the shared lines alone (see writeScript). Texts alike but for edited lines
// lose most of their distance this way: the edited lines are new on one side.
template <class Id>
struct SharedLines {
    // `localOf` holds -1 for every id and is left so (by the time this is
    // gone); shared lines get ids of their own from 0, in order of first
    // appearance in the old text.
    //
    // When every line of both texts is shared, nothing is copied: the shared
    // lines are the texts themselves with their own ids (every walk only
    // compares ids or counts them per value, so which numbers they carry
    // does not matter), and `localOf` keeps the shared lines' own ids for
    // label() until release().
    SharedLines(Ids<Id> a, Ids<Id> b, Vector<int>& localOf)
        : m_a(a)
        , m_localOf(localOf)
    {
        int next = 0;
        for (const int id : a) {
            int& local = localOf[static_cast<std::size_t>(id)];
            if (local < 0)
                local = next++;
        }
        Vector<std::uint8_t> inNew(static_cast<std::size_t>(next), 0);
        for (const int id : b) {
            const int local = localOf[static_cast<std::size_t>(id)];
            if (local >= 0)
                inNew[static_cast<std::size_t>(local)] = 1;
        }
        // Room for exactly the shared lines: on large texts a list grown by
        // doubling would hold twice the memory while it moves.
        std::size_t oldCount = 0;
        std::size_t newCount = 0;
        for (const int id : a)
            oldCount += inNew[static_cast<std::size_t>(localOf[static_cast<std::size_t>(id)])];
        for (const int id : b)
            newCount += localOf[static_cast<std::size_t>(id)] >= 0;
        // The texts' own ids serve when there are not many more of them than
        // lines: the walks keep a count per id.
        m_whole = oldCount == a.size() && newCount == b.size() && localOf.size() <= a.size() + b.size();
        if (m_whole) {
            oldLines = a;
            newLines = b;
            symbolCount = static_cast<int>(localOf.size());
            return;
        }
        m_oldLines.reserve(oldCount);
        m_oldAt.reserve(oldCount);
        m_newLines.reserve(newCount);
        m_newAt.reserve(newCount);
        for (std::size_t x = 0; x < a.size(); ++x) {
            const int local = localOf[static_cast<std::size_t>(a[x])];
            if (inNew[static_cast<std::size_t>(local)]) {
                m_oldLines.push_back(static_cast<Id>(local));
                m_oldAt.push_back(static_cast<int>(x));
            }
        }
        for (std::size_t y = 0; y < b.size(); ++y) {
            const int local = localOf[static_cast<std::size_t>(b[y])];
            if (local >= 0) {
                m_newLines.push_back(static_cast<Id>(local));
                m_newAt.push_back(static_cast<int>(y));
            }
        }
        release();
        oldLines = Ids<Id>(m_oldLines.data(), m_oldLines.size());
        newLines = Ids<Id>(m_newLines.data(), m_newLines.size());
        symbolCount = next;
    }
    SharedLines(const SharedLines&) = delete;
    SharedLines& operator=(const SharedLines&) = delete;
    ~SharedLines() { release(); }

    // Whether every line of both texts is shared (then a shared line's place
    // is its place in the text).
    bool whole() const { return m_whole; }
    int oldAt(int x) const { return m_whole ? x : m_oldAt[static_cast<std::size_t>(x)]; }
    int newAt(int y) const { return m_whole ? y : m_newAt[static_cast<std::size_t>(y)]; }
    // The shared lines' own id of an id in oldLines or newLines, numbered from
    // 0 in order of first appearance in the old text; only before release().
    int label(int id) const { return m_whole ? m_localOf[static_cast<std::size_t>(id)] : id; }
    // Gives `localOf` back as it came.
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        for (const int id : m_a)
            m_localOf[static_cast<std::size_t>(id)] = -1;
    }

    Ids<Id> oldLines;
    Ids<Id> newLines;
    int symbolCount = 0;

private:
    Ids<Id> m_a;
    Vector<int>& m_localOf;
    bool m_whole = false;
    bool m_released = false;
    // The shared lines' own ids, fewer than the texts' ids: they fit in Id.
    Vector<Id> m_oldLines;
    Vector<Id> m_newLines;
    Vector<int> m_oldAt;
    Vector<int> m_newAt;
};

// The walk over a piece of n old and m new lines, from a walk over its shared
// lines that found their distance: drops(x, y, e) says whether L drops from
// shared row x to x + 1 in shared column y, a cell of a shortest script of the
// shared lines at distance e >= 1 from their end. At every cell the walk keeps
// equal lines, removes an old line that the new text lacks, and otherwise
// inserts exactly when L drops in the column of the next shared new line
// (the line itself, or the one that a lacking new line waits before); see
// SharedLines. Lacking lines move the walk on without moving it on the shared
// lines, so the shared cells it stands on stay on a shortest script.
template <class Id, class Drops>
void writeScript(Kinds& ops, const SharedLines<Id>& shared, int n, int m, int distance, Drops&& drops)
{
    const Id* sa = shared.oldLines.data();
    const Id* sb = shared.newLines.data();
    const auto sharedOld = static_cast<int>(shared.oldLines.size());
    const auto sharedNew = static_cast<int>(shared.newLines.size());
    // With every line shared, x and y stay i and j.
    const bool whole = shared.whole();
    int i = 0;
    int j = 0;
    int x = 0;
    int y = 0;
    int e = distance;
    while (i < n && j < m) {
        if (!whole && (x == sharedOld || shared.oldAt(x) != i)) {
            ops.push_back(DiffOpKind::remove);
            ++i;
            continue;
        }
        const bool waits = !whole && (y == sharedNew || shared.newAt(y) != j);
        if (!waits && sa[x] == sb[y]) {
            ops.push_back(DiffOpKind::equal);
            ++i;
            ++j;
            ++x;
            ++y;
            continue;
        }
        // At distance 0 the shared lines left are equal, and L drops on every
        // row; past the last shared new line it drops on none.
        if (y < sharedNew && (e == 0 || drops(x, y, e))) {
            ops.push_back(DiffOpKind::insert);
            ++j;
            if (!waits) {
                ++y;
                --e;
            }
        } else {
            ops.push_back(DiffOpKind::remove);
            ++i;
            ++x;
            --e;
        }
    }
    appendRest(ops, i, j, n, m);
}

// ---------------------------------------------------------------- pieces

// What the automatic choice lets one exact walk cost, in word steps (about
// 50 ms of work); a pair of texts dearer than that is cut into pieces first.
constexpr std::int64_t exactWorkCap = 50'000'000;

// Pieces are cut at runs of this many equal lines...
constexpr int runLines = 8;
// ...of which one in this many is looked at (those whose hash has its low bits
// zero, so the same runs on both sides)...
constexpr std::uint64_t runSampleMask = 7;
// ...at least this many shared old lines apart.
constexpr int pieceLines = 16384;

std::uint64_t mixed(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// Where a run of runLines lines starts, by the hash of its lines: the sampled
// runs of a text, ordered by hash.
// Twelve bytes, not sixteen: the hash is kept as two halves, so the run
// needs no padding.
struct Run {
    Run() = default;
    Run(std::uint64_t hash, int start)
        : keyLow(static_cast<std::uint32_t>(hash))
        , keyHigh(static_cast<std::uint32_t>(hash >> 32))
        , at(start)
    {
    }

    std::uint64_t key() const { return std::uint64_t(keyHigh) << 32 | keyLow; }
    bool operator<(const Run& other) const { return key() != other.key() ? key() < other.key() : at < other.at; }

    std::uint32_t keyLow = 0;
    std::uint32_t keyHigh = 0;
    int at = 0;
};
static_assert(sizeof(Run) == 12);

// Calls `run(hash, start)` for each sampled run of `ids`, in order. `ids` are
// hashed by their shared lines' own ids (see SharedLines::label).
template <class Id, class Found>
void forEachSampledRun(Ids<Id> ids, const SharedLines<Id>& shared, Found&& run)
{
    if (ids.size() < static_cast<std::size_t>(runLines))
        return;
    constexpr std::uint64_t base = 0x100000001B3ull;
    std::uint64_t top = 1; // base^(runLines - 1)
    for (int u = 1; u < runLines; ++u)
        top *= base;
    std::uint64_t h = 0;
    for (int u = 0; u < runLines; ++u)
        h = h * base + std::uint64_t(shared.label(ids[static_cast<std::size_t>(u)])) + 1;
    for (std::size_t t = 0;; ++t) {
        const std::uint64_t key = mixed(h);
        if ((key & runSampleMask) == 0)
            run(key, static_cast<int>(t));
        if (t + runLines >= ids.size())
            break;
        h = (h - (std::uint64_t(shared.label(ids[t])) + 1) * top) * base
            + std::uint64_t(shared.label(ids[t + runLines])) + 1;
    }
}

// Runs of equal lines that occur once in each text (among the sampled ones),
// the longest chain of them in order in both: pairs (old line, new line) of
// the runs' starts, ascending in both.
//
// Only the old text's runs are kept as a list; the new text's are looked up
// in it as they come, so that on texts of millions of lines one list of runs
// is held, not two, and the chain takes the place of the pairs it is read
// from.
template <class Id>
Vector<std::pair<int, int>> runChain(const SharedLines<Id>& shared)
{
    const Ids<Id> sa = shared.oldLines;
    const Ids<Id> sb = shared.newLines;
    Vector<std::pair<int, int>> pairs;
    {
        // The old text's runs, ordered by hash, but only those whose hash it
        // has once: no other run can make a pair. Room for an eighth of the
        // runs and some more: a list that outgrew its room would hold its old
        // and its new room at once while it moves, and room that no run takes
        // is never touched.
        Vector<Run> oldRuns;
        oldRuns.reserve(sa.size() / (runSampleMask + 1) + sa.size() / 64 + 16);
        forEachSampledRun(sa, shared, [&oldRuns](std::uint64_t key, int start) { oldRuns.emplace_back(key, start); });
        std::sort(oldRuns.begin(), oldRuns.end());
        std::size_t kept = 0;
        for (std::size_t p = 0; p < oldRuns.size();) {
            std::size_t end = p + 1;
            while (end < oldRuns.size() && oldRuns[end].key() == oldRuns[p].key())
                ++end;
            if (end - p == 1)
                oldRuns[kept++] = oldRuns[p];
            p = end;
        }
        oldRuns.resize(kept);
        // Per old run, the start of the new text's one run with its hash: -1
        // while it has none, -2 once it has more than one.
        constexpr int none = -1;
        constexpr int several = -2;
        Vector<int> partner(oldRuns.size(), none);
        forEachSampledRun(sb, shared, [&](std::uint64_t key, int start) {
            const auto at = std::lower_bound(oldRuns.begin(), oldRuns.end(), key,
                                             [](const Run& run, std::uint64_t k) { return run.key() < k; });
            if (at == oldRuns.end() || at->key() != key)
                return;
            int& found = partner[static_cast<std::size_t>(at - oldRuns.begin())];
            found = found == none ? start : several;
        });
        pairs.reserve(static_cast<std::size_t>(std::count_if(partner.begin(), partner.end(), [](int y) { return y >= 0; })));
        for (std::size_t p = 0; p < oldRuns.size(); ++p) {
            const int y = partner[p];
            if (y >= 0 && std::equal(sa.begin() + oldRuns[p].at, sa.begin() + oldRuns[p].at + runLines, sb.begin() + y))
                pairs.emplace_back(oldRuns[p].at, y);
        }
    }
    std::sort(pairs.begin(), pairs.end());
    // The longest chain ascending in the new text too: tails[k] is the pair
    // that ends the best chain of k + 1 pairs found so far, before[k] the
    // pair before pair k in its chain.
    Vector<int> before(pairs.size(), -1);
    int last = -1;
    {
        Vector<int> tails;
        for (std::size_t k = 0; k < pairs.size(); ++k) {
            const auto at = std::lower_bound(tails.begin(), tails.end(), pairs[k].second, [&pairs](int t, int y) {
                return pairs[static_cast<std::size_t>(t)].second < y;
            });
            if (at != tails.begin())
                before[k] = *(at - 1);
            if (at == tails.end())
                tails.push_back(static_cast<int>(k));
            else
                *at = static_cast<int>(k);
        }
        last = tails.empty() ? -1 : tails.back();
    }
    // The links turned to lead forwards, then the chain moved to the front of
    // the pairs: the t-th pair of the chain is pair t or a later one, so it
    // never lands on a pair still to be moved.
    int first = -1;
    for (int k = last; k >= 0;) {
        const int previous = before[static_cast<std::size_t>(k)];
        before[static_cast<std::size_t>(k)] = first;
        first = k;
        k = previous;
    }
    std::size_t length = 0;
    for (int k = first; k >= 0; k = before[static_cast<std::size_t>(k)])
        pairs[length++] = pairs[static_cast<std::size_t>(k)];
    pairs.resize(length);
    return pairs;
}

// The script of a pair of texts, appended piece after piece.
template <class Id>
class Solver {
public:
    Solver(int symbolCount, DiffOpStrategy strategy, Kinds& ops)
        : m_localOf(static_cast<std::size_t>(symbolCount), -1)
        , m_strategy(strategy)
        , m_ops(ops)
    {
    }

    // Appends the script of `a` against `b`. With `mayCut`, a pair whose exact
    // walk would cost more than exactWorkCap is cut first at runs of equal
    // lines that both texts have once, and each piece walked exactly: the
    // script is then a correct one, and as short as the table walk's when
    // the runs lie on a shortest script, which runs of edited texts do.
    void solve(Ids<Id> a, Ids<Id> b, bool mayCut)
    {
        const int n = static_cast<int>(a.size());
        const int m = static_cast<int>(b.size());
        SharedLines<Id> shared(a, b, m_localOf);
        if (shared.oldLines.empty()) {
            appendRest(m_ops, 0, 0, n, m);
            return;
        }
        const Ids<Id> sa = shared.oldLines;
        const Ids<Id> sb = shared.newLines;

        // D is at least the surplus lines of each value on either side.
        std::int64_t lowerBound = 0;
        {
            Vector<int> balance(static_cast<std::size_t>(shared.symbolCount), 0);
            for (const int id : sa)
                ++balance[static_cast<std::size_t>(id)];
            for (const int id : sb)
                --balance[static_cast<std::size_t>(id)];
            for (const int surplus : balance)
                lowerBound += surplus < 0 ? -surplus : surplus;
        }
        // Every shared new line has a partner: every column changes.
        const auto activeColumns = static_cast<std::int64_t>(sb.size());
        const std::int64_t words = std::int64_t(sa.size()) / 64 + 1;

        if (m_strategy != DiffOpStrategy::bitParallel) {
            LayerBudget budget;
            if (m_strategy == DiffOpStrategy::automatic) {
                // Word steps of the bit-parallel walk per word of its band:
                // the columns that change, twice (the walk itself reads one bit
                // per step). A unit of layer work (a diagonal of a layer, or a
                // line slid over) costs several word steps, so the layers get a
                // share of the walk's steps in their own units, and a failed
                // attempt costs a fraction of the walk that follows it.
                budget.perBandWord = (2 * activeColumns + 1) / layerStepsPerWordStep;
                budget.words = words;
            }
            if (mayCut)
                budget.most = exactWorkCap / layerStepsPerWordStep;
            // The layers take at least about lowerBound^2 / 4 steps.
            LayerWalk<Id> layers(sa, sb);
            const bool done = lowerBound * lowerBound / 4 <= budget.at(lowerBound) && layers.run(budget, lowerBound);
            if (done)
                writeScript(m_ops, shared, n, m, layers.distance(),
                            [&layers](int x, int y, int e) { return layers.drops(x, y, e); });
            g_work.layerSteps += layers.work();
            if (done)
                return;
            lowerBound = std::max(lowerBound, layers.passed() + 1);
        }
        // A first band a little wider than the distance is known to be: too
        // narrow a band costs a pass, a wider one only its extra words.
        // A pair dearer than the cap is cut, also when the first band shows
        // that the distance needs a wider one that would be.
        const std::int64_t bound = lowerBound + lowerBound / 4 + 64;
        // A pair too dear for the first band is cut before a walk (and its
        // match masks and positions) is made for it.
        std::optional<BitParallelWalk<Id>> bits;
        bool ready = false;
        if (!mayCut || BitParallelWalk<Id>::costOf(std::int64_t(sa.size()), std::int64_t(sb.size()), bound) <= exactWorkCap) {
            bits.emplace(sa, sb, shared.symbolCount);
            ready = !mayCut ? bits->run(bound) : bits->run(bound, exactWorkCap);
        }
        if (!ready) {
            if (bits)
                g_work.wordSteps += bits->wordSteps();
            bits.reset();
            if (cut(shared, a, b))
                return;
            bits.emplace(sa, sb, shared.symbolCount);
            bits->run(bound);
        }
        writeScript(m_ops, shared, n, m, bits->distance(),
                    [&bits](int x, int y, int) { return bits->drops(x, y); });
        g_work.wordSteps += bits->wordSteps();
    }

private:
    // Cuts the pair into pieces at a chain of shared runs at least pieceLines
    // apart and solves each; false (nothing appended) when there is no cut.
    bool cut(SharedLines<Id>& shared, Ids<Id> a, Ids<Id> b)
    {
        Vector<std::pair<int, int>> cuts; // in lines of a and b
        {
            const Vector<std::pair<int, int>> chain = runChain(shared);
            int last = 0;
            const auto sharedOld = static_cast<int>(shared.oldLines.size());
            for (const auto& [x, y] : chain) {
                if (x - last < pieceLines || sharedOld - x < pieceLines / 2)
                    continue;
                cuts.emplace_back(shared.oldAt(x), shared.newAt(y));
                last = x;
            }
        }
        if (cuts.empty())
            return false;
        // The pieces take the ids' table for their own shared lines.
        shared.release();
        cuts.emplace_back(static_cast<int>(a.size()), static_cast<int>(b.size()));
        int oldFrom = 0;
        int newFrom = 0;
        for (const auto& [oldTo, newTo] : cuts) {
            const Ids<Id> pieceA = a.subspan(static_cast<std::size_t>(oldFrom), static_cast<std::size_t>(oldTo - oldFrom));
            const Ids<Id> pieceB = b.subspan(static_cast<std::size_t>(newFrom), static_cast<std::size_t>(newTo - newFrom));
            if (pieceA.empty() || pieceB.empty())
                appendRest(m_ops, 0, 0, int(pieceA.size()), int(pieceB.size()));
            else
                solve(pieceA, pieceB, false);
            oldFrom = oldTo;
            newFrom = newTo;
        }
        return true;
    }

    Vector<int> m_localOf;
    DiffOpStrategy m_strategy;
    Kinds& m_ops;
};

template <class Id>
Kinds kindsOf(Ids<Id> oldIds, Ids<Id> newIds, DiffOpStrategy strategy)
{
    g_peakBytes = g_heldBytes;
    g_work = {};
    const int n = static_cast<int>(oldIds.size());
    const int m = static_cast<int>(newIds.size());
    Kinds ops;
    ops.reserve(static_cast<std::size_t>(n) + static_cast<std::size_t>(m));

    int prefix = 0;
    while (prefix < n && prefix < m && oldIds[prefix] == newIds[prefix])
        ++prefix;
    ops.assign(static_cast<std::size_t>(prefix), DiffOpKind::equal);
    const Ids<Id> a = oldIds.subspan(static_cast<std::size_t>(prefix));
    const Ids<Id> b = newIds.subspan(static_cast<std::size_t>(prefix));
    if (a.empty() || b.empty()) {
        appendRest(ops, prefix, prefix, n, m);
        return ops;
    }

    int symbolCount = 0;
    for (const int id : a)
        symbolCount = std::max(symbolCount, id + 1);
    for (const int id : b)
        symbolCount = std::max(symbolCount, id + 1);
    Solver<Id> solver(symbolCount, strategy, ops);
    solver.solve(a, b, strategy == DiffOpStrategy::automatic);
    return ops;
}

} // namespace

std::size_t diffOpsPeakWorkingBytes()
{
    return g_peakBytes;
}

DiffOpsWork diffOpsLastWork()
{
    return g_work;
}

std::vector<DiffOpKind> diffKinds(std::span<const int> oldIds, std::span<const int> newIds, DiffOpStrategy strategy)
{
    return kindsOf(oldIds, newIds, strategy);
}

std::vector<DiffOpKind> diffKinds(std::span<const std::uint16_t> oldIds, std::span<const std::uint16_t> newIds,
                                  DiffOpStrategy strategy)
{
    return kindsOf(oldIds, newIds, strategy);
}

std::vector<DiffOpKind> diffKinds(std::span<const std::uint8_t> oldIds, std::span<const std::uint8_t> newIds,
                                  DiffOpStrategy strategy)
{
    return kindsOf(oldIds, newIds, strategy);
}

std::vector<DiffOp> diffOps(std::span<const int> oldIds, std::span<const int> newIds, DiffOpStrategy strategy)
{
    const std::vector<DiffOpKind> kinds = diffKinds(oldIds, newIds, strategy);
    std::vector<DiffOp> ops;
    ops.reserve(kinds.size());
    int oldIndex = 0;
    int newIndex = 0;
    for (const DiffOpKind kind : kinds) {
        ops.push_back({kind, oldIndex, newIndex});
        oldIndex += kind != DiffOpKind::insert;
        newIndex += kind != DiffOpKind::remove;
    }
    return ops;
}
