#pragma once
// Per-line layout entries in document order, kept in an implicit treap whose
// nodes carry the subtree's line count and summed height. Inserting, removing
// or replacing an entry is O(log n); finding the line at a y position is
// O(log n) and walking on from it costs one step per line.
//
// Heights: a hidden line (inside a fold) takes no space; a visible line whose
// stored height is not a positive finite number takes the line height passed
// to the query, so one bad entry cannot shift or collapse the whole layout.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scrivel_native {

struct LayoutEntry {
    std::uint64_t length = 0;
    float height = 0;
    bool hidden = false;
};

struct LayoutLine {
    std::uint64_t index = 0;
    double height = 0; // the space the line takes in this frame
    std::uint64_t length = 0;
};

struct LayoutWindow {
    std::uint64_t firstLine = 0;
    double firstLineTop = 0;
    std::vector<LayoutLine> lines; // from firstLine on; empty only for an empty map
};

class LineLayoutTree {
public:
    LineLayoutTree();

    std::size_t size() const;
    void clear();
    // Each of these throws std::out_of_range for an index outside the entries
    // (insert accepts the size, appending).
    void insert(std::size_t index, const LayoutEntry& entry);
    // Replaces every entry by these, in O(n) (n inserts at the end cost
    // O(n log n) and dominate opening a large file).
    void assign(const std::vector<LayoutEntry>& entries);
    void update(std::size_t index, const LayoutEntry& entry);
    void remove(std::size_t index);
    LayoutEntry at(std::size_t index) const;

    // The lines from the first whose bottom edge lies below viewportTop to the
    // first one after it whose bottom edge reaches viewportBottom (or the last
    // line). A viewport past the end gives the last line.
    LayoutWindow window(double viewportTop, double viewportBottom, double lineHeight) const;

private:
    // 40 bytes a line. A node's treap priority is not stored: it is a hash
    // of the node's slot (priorityOf).
    struct Node {
        std::int32_t left = -1;
        std::int32_t right = -1;
        std::uint32_t count = 1;
        // Summed heights of the subtree's visible lines with a usable height, and
        // the number of visible lines that take the fallback height instead
        // (next to count, where the entry's alignment would leave a gap).
        std::uint32_t fallbackCount = 0;
        LayoutEntry entry;
        double heightSum = 0;
    };

    static std::uint32_t priorityOf(std::int32_t node);
    std::int32_t allocate(const LayoutEntry& entry);
    void release(std::int32_t node);
    void refresh(std::int32_t node);
    void refreshSubtree(std::int32_t node); // children first
    std::uint32_t countOf(std::int32_t node) const { return node < 0 ? 0 : m_nodes[node].count; }
    double heightOf(std::int32_t node, double fallback) const;
    double ownHeight(std::int32_t node, double fallback) const;
    std::int32_t merge(std::int32_t left, std::int32_t right);
    void split(std::int32_t node, std::size_t leftCount, std::int32_t& left, std::int32_t& right);
    std::int32_t find(std::size_t index) const;
    void updateAt(std::int32_t node, std::size_t index, const LayoutEntry& entry);

    std::vector<Node> m_nodes;
    std::vector<std::int32_t> m_free;
    std::int32_t m_root = -1;
};

} // namespace scrivel_native
