#pragma once
// The edit script of the line diff.
//
// The script is, step for step, the one that the classic table walk gives:
// with L(i, j) the length of the longest common subsequence of old[i..] and
// new[j..], walk from (0, 0); equal lines are kept, otherwise the walk inserts
// new[j] when L(i + 1, j) < L(i, j + 1) and removes old[i] in every other case
// (so on a tie the removal comes first); what is left at the end is removed,
// then inserted. Callers and tests rely on that exact script, not just on some
// longest common subsequence. The one exception is a pair of texts whose exact
// walk would cost more than about 50 ms of work (hundreds of thousands of lines
// with tens of thousands of edits): there the automatic choice cuts the texts
// at runs of equal lines that each text has once and walks each piece exactly,
// which gives a correct script, as short as the table walk's wherever the runs
// lie on a shortest script.
//
// The table itself has (n + 1) x (m + 1) cells, far too many for large files,
// so it is never built: memory stays below O((n + m) + D^1.5) (D = lines inserted
// plus removed) for the distance-layer walk and O(sqrt(m) * n / 64) words for the
// bit-parallel walk. See diff_ops.cpp.

#include <cstdint>
#include <span>
#include <vector>

enum class DiffOpKind : std::uint8_t {
    equal,
    insert,
    // The deletion of an old line.
    remove,
};

// One step of the edit script. `oldIndex` and `newIndex` are the walk's position
// before the step (0-based): the old line of an `equal` or `remove` step and the
// new line of an `equal` or `insert` step.
struct DiffOp {
    DiffOpKind kind = DiffOpKind::equal;
    int oldIndex = 0;
    int newIndex = 0;

    bool operator==(const DiffOp&) const = default;
};

// How the script is computed; every strategy gives the same script (but for
// the cut above, which only `automatic` makes). `automatic` picks by cost; the
// others exist so tests can hold each one to the table walk.
enum class DiffOpStrategy {
    automatic,
    // Distance layers from the end of both texts: fast when the texts are alike.
    distanceLayers,
    // Bit-parallel columns of the table: fast when they have little in common.
    bitParallel,
};

// Lines are given as ids: equal lines have equal ids, and ids are small
// non-negative integers (at most the number of distinct lines).
std::vector<DiffOp> diffOps(std::span<const int> oldIds, std::span<const int> newIds,
                            DiffOpStrategy strategy = DiffOpStrategy::automatic);

// The same script as its steps' kinds alone, a byte a step instead of twelve:
// each step's positions are the old lines before it that were kept or removed
// and the new lines before it that were kept or inserted.
std::vector<DiffOpKind> diffKinds(std::span<const int> oldIds, std::span<const int> newIds,
                                  DiffOpStrategy strategy = DiffOpStrategy::automatic);
// The same for ids that fit in two bytes or one: a caller whose texts have few
// distinct lines keeps its ids at that width, and the script is the one of the
// same ids as ints.
std::vector<DiffOpKind> diffKinds(std::span<const std::uint16_t> oldIds, std::span<const std::uint16_t> newIds,
                                  DiffOpStrategy strategy = DiffOpStrategy::automatic);
std::vector<DiffOpKind> diffKinds(std::span<const std::uint8_t> oldIds, std::span<const std::uint8_t> newIds,
                                  DiffOpStrategy strategy = DiffOpStrategy::automatic);

// The most bytes the engine's working storage (layers, columns, counts; not the
// script it returns) held at once during the last diffOps or diffKinds call on
// this thread. Tests hold it to a bound far below a table of n x m cells.
std::size_t diffOpsPeakWorkingBytes();

// The work the last diffOps or diffKinds call on this thread did, in each
// route's own unit: steps of the distance layers (a diagonal of a layer, or a
// line slid over) and word steps of the bit-parallel walk (a word of a column
// computed). Tests hold
// the automatic choice to the cheaper route by this count, not by the clock.
struct DiffOpsWork {
    // What a step of the layers costs in word steps, about (the automatic
    // choice weighs the two routes by it).
    static constexpr std::int64_t wordStepsPerLayerStep = 10;

    std::int64_t layerSteps = 0;
    std::int64_t wordSteps = 0;

    // Both routes' work in word steps.
    std::int64_t total() const { return layerSteps * wordStepsPerLayerStep + wordSteps; }
};
DiffOpsWork diffOpsLastWork();
