/*
 * Stores line entries in a treap ordered by position: a line's index is not kept anywhere but
 * follows from the number of nodes before it. Nodes sit in one vector and link to each other by
 * slot, with -1 for none, and slots of removed lines are reused through a free list. Insertion and
 * removal cut the tree with split and join it again with merge, while bulk assignment builds it in
 * one pass. Changes end by refreshing counts and height sums from the bottom up, and the viewport
 * query relies on these to skip whole subtrees. There is no locking, so callers must keep changes
 * and queries apart.
 */
#include "kernels/text_store/line_layout_tree.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace scrivel_native {

namespace {

// NaN, infinities, zero and negative heights fail. The subtree sums and the single-line heights
// both use this test and must keep agreeing, or the tops computed from them would drift apart.
bool usableHeight(float height)
{
    return std::isfinite(height) && height > 0;
}

[[noreturn]] void throwIndex(std::size_t index, std::size_t size)
{
    throw std::out_of_range("line index " + std::to_string(index) + " is out of range (" + std::to_string(size)
        + " lines)");
}

} // namespace

LineLayoutTree::LineLayoutTree() = default;

// A well-mixed hash of the slot stands in for a random priority: slots are
// handed out in line order, and the mix leaves no trace of that order in the
// priorities, so the treap keeps its expected depth; a fixed function keeps
// the tree's shape, and so its timing, the same on every run.
std::uint32_t LineLayoutTree::priorityOf(std::int32_t node)
{
    std::uint64_t z = static_cast<std::uint64_t>(node) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // Two slots may share a priority after the cut to 32 bits. That affects just the tree's shape,
    // since the line order never depends on priorities.
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

std::size_t LineLayoutTree::size() const
{
    return countOf(m_root);
}

void LineLayoutTree::clear()
{
    m_nodes.clear();
    // The free list has to go with the nodes, as the slots it names no longer exist.
    m_free.clear();
    m_root = -1;
}

std::int32_t LineLayoutTree::allocate(const LayoutEntry& entry)
{
    std::int32_t index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
        // Starts the slot again without children, since refresh() below reads its links.
        m_nodes[index] = Node();
    } else {
        if (m_nodes.size() >= static_cast<std::size_t>(INT32_MAX))
            throw std::length_error("layout map is full");
        index = static_cast<std::int32_t>(m_nodes.size());
        m_nodes.emplace_back();
    }
    // Taken after the vector has grown, because growth can move the nodes and leave an earlier
    // reference dangling.
    Node& node = m_nodes[index];
    node.entry = entry;
    refresh(index);
    return index;
}

// The node must already be cut out of the tree. Its slot stays in the vector, so the vector's size
// can exceed the number of lines.
void LineLayoutTree::release(std::int32_t node)
{
    m_free.push_back(node);
}

// Relies on both children being up to date, so changes must be refreshed from the bottom up. A
// visible line of height 20 with one hidden child and one child of height NaN gets count 3,
// heightSum 20 and fallbackCount 1.
void LineLayoutTree::refresh(std::int32_t index)
{
    Node& node = m_nodes[index];
    node.count = 1 + countOf(node.left) + countOf(node.right);
    node.heightSum = 0;
    node.fallbackCount = 0;
    if (!node.entry.hidden) {
        if (usableHeight(node.entry.height))
            node.heightSum = node.entry.height;
        else
            node.fallbackCount = 1;
    }
    for (std::int32_t child : {node.left, node.right}) {
        if (child >= 0) {
            node.heightSum += m_nodes[child].heightSum;
            node.fallbackCount += m_nodes[child].fallbackCount;
        }
    }
}

// Counting the fallback lines apart lets the line height change between queries without touching
// the tree: a sum of 20 with one such line is 38 at a fallback of 18.
double LineLayoutTree::heightOf(std::int32_t node, double fallback) const
{
    return node < 0 ? 0.0 : m_nodes[node].heightSum + m_nodes[node].fallbackCount * fallback;
}

double LineLayoutTree::ownHeight(std::int32_t index, double fallback) const
{
    const LayoutEntry& entry = m_nodes[index].entry;
    if (entry.hidden)
        return 0.0;
    return usableHeight(entry.height) ? double(entry.height) : fallback;
}

// Expects the lines of left to come before those of right. The root with the higher priority stays
// on top, and the other tree is merged into its inner side, which keeps the line order.
std::int32_t LineLayoutTree::merge(std::int32_t left, std::int32_t right)
{
    if (left < 0)
        return right;
    if (right < 0)
        return left;
    if (priorityOf(left) > priorityOf(right)) {
        const std::int32_t merged = merge(m_nodes[left].right, right);
        m_nodes[left].right = merged;
        refresh(left);
        return left;
    }
    const std::int32_t merged = merge(left, m_nodes[right].left);
    m_nodes[right].left = merged;
    refresh(right);
    return right;
}

// Puts the first leftCount lines in left and the others in right. With 3 lines in the node's left
// subtree, a leftCount of 5 keeps those and the node itself on the left and takes 5 - 3 - 1 = 1
// more from the right subtree; a leftCount of 3 sends the node to the right.
void LineLayoutTree::split(std::int32_t node, std::size_t leftCount, std::int32_t& left, std::int32_t& right)
{
    if (node < 0) {
        left = right = -1;
        return;
    }
    const std::size_t before = countOf(m_nodes[node].left);
    if (leftCount <= before) {
        std::int32_t innerRight;
        split(m_nodes[node].left, leftCount, left, innerRight);
        m_nodes[node].left = innerRight;
        refresh(node);
        right = node;
    } else {
        std::int32_t innerLeft;
        split(m_nodes[node].right, leftCount - before - 1, innerLeft, right);
        m_nodes[node].right = innerLeft;
        refresh(node);
        left = node;
    }
}

std::int32_t LineLayoutTree::find(std::size_t index) const
{
    std::int32_t node = m_root;
    while (node >= 0) {
        const std::size_t before = countOf(m_nodes[node].left);
        if (index < before) {
            node = m_nodes[node].left;
        } else if (index == before) {
            return node;
        } else {
            // Skips the left subtree and this node: index 5 with 3 lines before the node becomes
            // index 1 on the right.
            index -= before + 1;
            node = m_nodes[node].right;
        }
    }
    return -1;
}

void LineLayoutTree::insert(std::size_t index, const LayoutEntry& entry)
{
    if (index > size())
        throwIndex(index, size());
    // Allocated before the tree is cut, so a failure here leaves the lines as they were.
    const std::int32_t node = allocate(entry);
    std::int32_t left;
    std::int32_t right;
    split(m_root, index, left, right);
    m_root = merge(merge(left, node), right);
}

void LineLayoutTree::assign(const std::vector<LayoutEntry>& entries)
{
    // Also restarts the slots at 0, so during the build a node's slot equals its line index.
    clear();
    if (entries.size() >= static_cast<std::size_t>(INT32_MAX))
        throw std::length_error("layout map is full");
    m_nodes.reserve(entries.size());
    // The treap of these entries in order, built along its right spine: each
    // new node takes the spine's nodes of lower priority as its left subtree.
    // The priorities are the slots' as for inserts, so the shape is one that
    // inserts could have made.
    std::vector<std::int32_t> spine;
    for (const LayoutEntry& entry : entries) {
        const auto index = static_cast<std::int32_t>(m_nodes.size());
        m_nodes.emplace_back();
        Node& node = m_nodes.back();
        node.entry = entry;
        const std::uint32_t priority = priorityOf(index);
        std::int32_t below = -1;
        while (!spine.empty() && priorityOf(spine.back()) < priority) {
            below = spine.back();
            spine.pop_back();
        }
        node.left = below;
        // Replaces the link to the popped nodes, which now hang to the left of the new one.
        if (!spine.empty())
            m_nodes[spine.back()].right = index;
        spine.push_back(index);
    }
    m_root = spine.empty() ? -1 : spine.front();
    // Counts and sums wait until here because the links keep changing during the build.
    refreshSubtree(m_root);
}

void LineLayoutTree::refreshSubtree(std::int32_t node)
{
    if (node < 0)
        return;
    refreshSubtree(m_nodes[node].left);
    refreshSubtree(m_nodes[node].right);
    refresh(node);
}

void LineLayoutTree::update(std::size_t index, const LayoutEntry& entry)
{
    if (index >= size())
        throwIndex(index, size());
    // updateAt() follows links without testing for -1, so it depends on the range check above.
    updateAt(m_root, index, entry);
}

void LineLayoutTree::updateAt(std::int32_t node, std::size_t index, const LayoutEntry& entry)
{
    const std::size_t before = countOf(m_nodes[node].left);
    if (index < before)
        updateAt(m_nodes[node].left, index, entry);
    else if (index > before)
        updateAt(m_nodes[node].right, index - before - 1, entry);
    else
        m_nodes[node].entry = entry;
    // Runs on the way back up, so the ancestors' sums take in the new height. The shape stays the
    // same.
    refresh(node);
}

void LineLayoutTree::remove(std::size_t index)
{
    if (index >= size())
        throwIndex(index, size());
    std::int32_t left;
    std::int32_t rest;
    std::int32_t middle;
    std::int32_t right;
    // The two cuts isolate one line: first the lines before it, then the line itself from the
    // rest. Later lines move down by one without being rewritten.
    split(m_root, index, left, rest);
    split(rest, 1, middle, right);
    release(middle);
    m_root = merge(left, right);
}

LayoutEntry LineLayoutTree::at(std::size_t index) const
{
    const std::int32_t node = find(index);
    if (node < 0)
        throwIndex(index, size());
    return m_nodes[node].entry;
}

LayoutWindow LineLayoutTree::window(double viewportTop, double viewportBottom, double lineHeight) const
{
    LayoutWindow result;
    if (m_root < 0)
        return result;
    const double fallback = std::isfinite(lineHeight) && lineHeight > 0 ? lineHeight : 0.0;
    // Comparisons with NaN are false, so a NaN top would send the search past the end, and a NaN
    // bottom would make the walk list the whole rest of the map.
    if (std::isnan(viewportTop))
        viewportTop = 0;
    if (std::isnan(viewportBottom))
        viewportBottom = viewportTop;

    // Descend to the first line whose bottom edge lies below the viewport top,
    // remembering the nodes still to be visited in order after it.
    std::vector<std::int32_t> pending;
    std::int32_t node = m_root;
    std::int32_t found = -1;
    double top = 0;
    std::uint64_t index = 0;
    while (node >= 0) {
        const Node& current = m_nodes[node];
        const double leftHeight = heightOf(current.left, fallback);
        const double bottom = top + leftHeight + ownHeight(node, fallback);
        // The test for a left child matters for a negative viewportTop, where even an empty left
        // side lies below it. Only nodes left behind by a step to the left are remembered, as
        // those passed by a step to the right come before the result.
        if (top + leftHeight > viewportTop && current.left >= 0) {
            pending.push_back(node);
            node = current.left;
        } else if (bottom > viewportTop) {
            found = node;
            top += leftHeight;
            index += countOf(current.left);
            break;
        } else {
            top = bottom;
            index += countOf(current.left) + 1;
            node = current.right;
        }
    }
    if (found < 0) {
        // Past the end: the last line.
        pending.clear();
        node = m_root;
        index = 0;
        while (m_nodes[node].right >= 0) {
            index += countOf(m_nodes[node].left) + 1;
            node = m_nodes[node].right;
        }
        found = node;
        index += countOf(m_nodes[node].left);
        // Total height less the last line's own: with three lines of 20, 60 - 20 = 40.
        top = heightOf(m_root, fallback) - ownHeight(node, fallback);
    }

    result.firstLine = index;
    result.firstLineTop = top;
    node = found;
    for (;;) {
        const double height = ownHeight(node, fallback);
        result.lines.push_back({index, height, m_nodes[node].entry.length});
        top += height;
        // Tested after the line is added, so even an empty or inverted viewport gives one line.
        if (top >= viewportBottom)
            break;
        // In-order successor.
        if (m_nodes[node].right >= 0) {
            node = m_nodes[node].right;
            while (m_nodes[node].left >= 0) {
                pending.push_back(node);
                node = m_nodes[node].left;
            }
        } else if (!pending.empty()) {
            node = pending.back();
            pending.pop_back();
        } else {
            break;
        }
        ++index;
    }
    return result;
}

} // namespace scrivel_native
