// The layout map: entry edits against a plain list, and the viewport frame at
// its borders.

#include "core_test_support.h"

#include "kernels/text_store/editor_core_bridge.h"
#include "kernels/text_store/line_layout_tree.h"

#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using scrivel_native::LayoutEntry;
using scrivel_native::LineLayoutTree;

// The height is kept as it was given and may be zero, negative or NaN; plainFrame decides what
// such a line measures.
struct Line {
    std::uint64_t length;
    float height;
    bool hidden;
};

// The frame computed line by line from the top.
ViewportFrame plainFrame(const std::vector<Line>& lines, double top, double bottom, double lineHeight)
{
    // No lines means the frame keeps its default values, so the map has to return those same
    // values once its last line is removed.
    ViewportFrame frame;
    if (lines.empty())
        return frame;
    // Hidden lines take no space, and a height that is not finite and positive falls back to the
    // default. With a default of 17, the heights 0, -3 and NaN count as 17 while 14 stays 14.
    auto heightOf = [&](const Line& line) {
        if (line.hidden)
            return 0.0;
        return std::isfinite(line.height) && line.height > 0 ? double(line.height) : lineHeight;
    };
    std::size_t first = 0;
    double y = 0;
    while (first < lines.size() && y + heightOf(lines[first]) <= top) {
        y += heightOf(lines[first]);
        ++first;
    }
    // The top lies below all the text, so the frame falls back to the last line, and taking off
    // that line's height turns the total into its upper edge. With a total of 540 and a last line
    // of 20 this gives 520.
    if (first == lines.size()) {
        first = lines.size() - 1;
        y -= heightOf(lines[first]);
    }
    frame.firstLine = int(first);
    frame.firstLineTop = y;
    // A line is added before the bottom is tested, so even a viewport of no height holds one line.
    // Hidden lines are listed too, with height 0.
    for (std::size_t i = first; i < lines.size(); ++i) {
        frame.lines.append({i, float(heightOf(lines[i])), lines[i].length});
        frame.lastLine = int(i);
        y += heightOf(lines[i]);
        if (y >= bottom)
            break;
    }
    return frame;
}

void expectSameFrame(const ViewportFrame& actual, const ViewportFrame& expected)
{
    ASSERT_EQ(actual.firstLine, expected.firstLine);
    ASSERT_EQ(actual.lastLine, expected.lastLine);
    // The map may add the heights up in another order than the plain loop, so the sums are
    // compared with a tolerance.
    ASSERT_NEAR(actual.firstLineTop, expected.firstLineTop, 1e-6);
    ASSERT_EQ(actual.lines.size(), expected.lines.size());
    for (qsizetype i = 0; i < actual.lines.size(); ++i) {
        ASSERT_EQ(actual.lines[i].lineIndex, expected.lines[i].lineIndex);
        ASSERT_FLOAT_EQ(actual.lines[i].height, expected.lines[i].height);
        ASSERT_EQ(actual.lines[i].length, expected.lines[i].length);
    }
}

// Applies each edit to the map, to the tree and to a plain vector, and takes the vector as the
// truth. Sizes, sampled entries and a random viewport are compared after every step, so a failure
// shows at the edit that caused it.
TEST(LayoutMapTest, MatchesPlainListOverRandomEdits)
{
    ensureEditorCoreStarted();
    const testsupport::RandomSeed seed;
    for (std::uint32_t round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round has its own generator, so its edits do not depend on how many numbers the
        // earlier rounds drew.
        std::mt19937 random(seed.derived(round));
        LayoutMap map;
        LineLayoutTree tree;
        std::vector<Line> lines;
        auto randomLine = [&] {
            // Three of the eight heights are unusable and exercise the fallback to the default
            // line height. The braces below evaluate from left to right, which fixes the order of
            // the draws.
            const float heights[] = {14, 14, 14, 28, 100, 0, -3, NAN};
            return Line{random() % 80, heights[random() % 8], random() % 6 == 0};
        };
        // Each round starts from lines given all at once (none in the first).
        std::vector<LayoutMap::Line> initial;
        std::vector<LayoutEntry> entries;
        for (std::uint32_t i = 0; i < round * 70; ++i) {
            lines.push_back(randomLine());
            initial.push_back({lines.back().length, lines.back().height, lines.back().hidden});
            entries.push_back({lines.back().length, lines.back().height, lines.back().hidden});
        }
        map.pushLine(1, 1, false); // replaced by the assignment
        map.assignLines(initial);
        tree.assign(entries);
        for (int step = 0; step < 600; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            // Of ten values, three append, three insert, two update and two remove, so the list
            // grows by about 240 lines over 600 steps. An empty list has to append, since the
            // other branches take a remainder by its size or need an existing line.
            const unsigned kind = random() % 10;
            const Line line = randomLine();
            if (kind < 3 || lines.empty()) {
                map.pushLine(line.length, line.height, line.hidden);
                tree.insert(tree.size(), {line.length, line.height, line.hidden});
                lines.push_back(line);
            } else if (kind < 6) {
                // The extra 1 makes the position after the last line a possible choice, as
                // insertion allows it.
                const std::size_t at = random() % (lines.size() + 1);
                map.insertLine(at, line.length, line.height, line.hidden);
                tree.insert(at, {line.length, line.height, line.hidden});
                lines.insert(lines.begin() + std::ptrdiff_t(at), line);
            } else if (kind < 8) {
                const std::size_t at = random() % lines.size();
                map.updateLine(at, line.length, line.height, line.hidden);
                tree.update(at, {line.length, line.height, line.hidden});
                lines[at] = line;
            } else {
                const std::size_t at = random() % lines.size();
                map.removeLine(at);
                tree.remove(at);
                lines.erase(lines.begin() + std::ptrdiff_t(at));
            }
            ASSERT_EQ(tree.size(), lines.size());
            // Steps of 1 to 7 check a sample of the entries. Heights are left to the frame
            // comparison, because NaN is not equal even to itself.
            for (std::size_t i = 0; i < lines.size(); i += 1 + random() % 7) {
                const LayoutEntry entry = tree.at(i);
                ASSERT_EQ(entry.length, lines[i].length);
                ASSERT_EQ(entry.hidden, lines[i].hidden);
            }
            // The top runs from -50 to 3949, which covers viewports above the first line and,
            // while the list is short, beyond the last. The bottom may equal the top.
            const double top = double(random() % 4000) - 50;
            const double bottom = top + double(random() % 600);
            expectSameFrame(map.buildViewportFrame(top, bottom, 17), plainFrame(lines, top, bottom, 17));
            // A fatal check inside expectSameFrame leaves only that helper, so without this the
            // steps would go on after a mismatch.
            if (HasFatalFailure())
                return;
        }
    }
}

// The priorities follow the slots, which a whole file's lines fill in order:
// if that order showed through, the treap would be a list as deep as the
// file, and the recursive edits below would run out of stack.
TEST(LayoutMapTest, AMillionLinesInOrderMakeAShallowTree)
{
    constexpr std::size_t count = 1'000'000;
    LineLayoutTree tree;
    tree.assign(std::vector<LayoutEntry>(count, LayoutEntry{1, 10.0f, false}));
    for (std::size_t i = 0; i < 1000; ++i) {
        // The stride shares no factor with the count, so the 1000 positions are all different and
        // spread over the whole tree. Inserting at a position and removing the one after it swaps
        // the entry in place, so no other index moves.
        const std::size_t at = (i * 7919) % count;
        tree.insert(at, LayoutEntry{2, 20.0f, false});
        tree.remove(at + 1);
    }
    for (std::size_t i = 0; i < 1000; ++i)
        tree.insert(tree.size(), LayoutEntry{3, 10.0f, false});
    ASSERT_EQ(tree.size(), count + 1000);
    EXPECT_EQ(tree.at(7919).length, 2u);
    // The heights add up to 10,020,000, far less than this top, so the window has to fall back to
    // the last of the 1,001,000 lines.
    const auto window = tree.window(1e12, 1e12 + 10, 10);
    EXPECT_EQ(window.firstLine, count + 999);
    EXPECT_EQ(tree.at(count + 999).length, 3u);
}

TEST(LayoutMapTest, InsertThenRemoveAtTheSameIndexRestoresTheMap)
{
    ensureEditorCoreStarted();
    LayoutMap map;
    // Line i has length i and height 10 + i, so an entry that ends up at the wrong index can be
    // recognised by either value.
    for (int i = 0; i < 8; ++i)
        map.pushLine(std::uint64_t(i), float(10 + i), false);
    const ViewportFrame before = map.buildViewportFrame(0, 1000, 10);

    map.insertLine(3, 99, 50, false);
    const ViewportFrame during = map.buildViewportFrame(0, 1000, 10);
    ASSERT_EQ(during.lines.size(), 9);
    EXPECT_EQ(during.lines[3].length, 99u);
    EXPECT_EQ(during.lines[4].length, 3u); // later entries moved up by one
    EXPECT_FLOAT_EQ(during.lines[4].height, 13);

    map.removeLine(3);
    expectSameFrame(map.buildViewportFrame(0, 1000, 10), before);
}

TEST(LayoutMapTest, FrameBounds)
{
    ensureEditorCoreStarted();
    // Lines 0-4 of height 20, line 5 of height 400, lines 6-7 of height 20.
    LayoutMap map;
    for (int i = 0; i < 8; ++i)
        map.pushLine(10, i == 5 ? 400.0f : 20.0f, false);
    struct Case {
        const char* name;
        double top, bottom;
        int first, last;
        double firstTop;
    };
    const Case cases[] = {
        {"top of the document", 0, 50, 0, 2, 0},
        {"above the document", -30, 10, 0, 0, 0},
        {"top on a line border", 40, 60, 2, 2, 40},
        {"bottom on a line border", 5, 40, 0, 1, 0},
        {"inside one tall line", 150, 300, 5, 5, 100},
        {"past the end", 5000, 5100, 7, 7, 520},
        {"bottom past the end", 490, 9000, 5, 7, 100},
        {"empty viewport", 30, 30, 1, 1, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewportFrame frame = map.buildViewportFrame(c.top, c.bottom, 20);
        EXPECT_EQ(frame.firstLine, c.first);
        EXPECT_EQ(frame.lastLine, c.last);
        EXPECT_DOUBLE_EQ(frame.firstLineTop, c.firstTop);
        EXPECT_EQ(frame.lines.size(), c.last - c.first + 1);
    }

    const ViewportFrame empty = LayoutMap().buildViewportFrame(0, 100, 20);
    EXPECT_EQ(empty.lastLine, -1);
    EXPECT_TRUE(empty.lines.isEmpty());
}

TEST(LayoutMapTest, BadIndexesFailAndChangeNothing)
{
    ensureEditorCoreStarted();
    LayoutMap map;
    map.pushLine(1, 10, false);
    EXPECT_THROW(map.insertLine(2, 1, 10, false), std::out_of_range);
    EXPECT_THROW(map.updateLine(1, 1, 10, false), std::out_of_range);
    EXPECT_THROW(map.removeLine(1), std::out_of_range);
    EXPECT_EQ(map.buildViewportFrame(0, 100, 10).lines.size(), 1);
}

} // namespace
