#include "diff_test_support.h"

#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <string>

using difftest::kinds;
using difftest::tableOps;

namespace {

const DiffOpStrategy strategies[] = {DiffOpStrategy::automatic, DiffOpStrategy::distanceLayers,
                                      DiffOpStrategy::bitParallel};

const char* nameOf(DiffOpStrategy strategy)
{
    switch (strategy) {
    case DiffOpStrategy::automatic:
        return "automatic";
    case DiffOpStrategy::distanceLayers:
        return "distanceLayers";
    case DiffOpStrategy::bitParallel:
        return "bitParallel";
    }
    return "?";
}

std::vector<int> idsOf(const std::string& letters)
{
    std::vector<int> ids;
    for (const char c : letters)
        ids.push_back(c - 'a');
    return ids;
}

} // namespace

// Scripts worth knowing by heart; each strategy must give them.
TEST(DiffOps, KnownScripts)
{
    struct Case {
        const char* oldLines;
        const char* newLines;
        const char* script;
    };
    const Case cases[] = {
        {"", "", ""},
        {"abc", "abc", "==="},
        {"", "ab", "++"},
        {"ab", "", "--"},
        // A replaced line: removal before insertion.
        {"a", "b", "-+"},
        {"ab", "cd", "--++"},
        // The walk keeps the first equal line it meets, not the last: trimming
        // the common suffix first would give "-++=".
        {"xa", "yaa", "-+=+"},
        {"abcab", "cbab", "--=+==" },
        {"aab", "ab", "=-="},
        // A new line the old text lacks waits while the walk removes an old
        // line that has an equal partner later.
        {"aa", "ya", "-+="},
        {"xaa", "ya", "--+="},
        {"abc", "def", "---+++"},
    };
    for (const Case& c : cases) {
        for (const DiffOpStrategy strategy : strategies) {
            SCOPED_TRACE(std::string(c.oldLines) + " -> " + c.newLines + " with " + nameOf(strategy));
            const auto ops = diffOps(idsOf(c.oldLines), idsOf(c.newLines), strategy);
            EXPECT_EQ(kinds(ops), kinds(tableOps(idsOf(c.oldLines), idsOf(c.newLines))));
            EXPECT_EQ(kinds(ops), c.script);
        }
    }
}

// Every strategy gives exactly the table walk's script, ties included, on
// random pairs of texts over a few line values.
TEST(DiffOps, EqualsTableWalkOnRandomTexts)
{
    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.value());
    for (int round = 0; round < 3000; ++round) {
        const int alphabet = std::uniform_int_distribution<int>(1, 5)(random);
        const int maxLength = round % 10 == 0 ? 200 : 30; // long ones cross 64-bit words
        auto oldIds = difftest::randomIds(random, std::uniform_int_distribution<int>(0, maxLength)(random), alphabet);
        if (round % 10 == 5) {
            // Long runs of old lines that the new text lacks: carries of the
            // bit-parallel columns then run across whole words.
            oldIds = difftest::randomIds(random, std::uniform_int_distribution<int>(100, 400)(random), 40);
            for (int& id : oldIds)
                id = id < alphabet ? id : alphabet;
        }
        // Half of the pairs are near copies, half unrelated texts.
        const auto newIds = round % 2 == 0
            ? difftest::mutated(random, oldIds, std::uniform_int_distribution<int>(0, 8)(random), alphabet)
            : difftest::randomIds(random, std::uniform_int_distribution<int>(0, maxLength)(random), alphabet);
        const auto expected = tableOps(oldIds, newIds);
        for (const DiffOpStrategy strategy : strategies) {
            const auto ops = diffOps(oldIds, newIds, strategy);
            ASSERT_EQ(ops, expected) << "round " << round << " with " << nameOf(strategy) << "\n  got      "
                                     << kinds(ops) << "\n  expected " << kinds(expected);
        }
    }
}

// Long distances: the distance-layer walk then keeps fewer layers and
// recomputes longer stretches; the bit-parallel walk spans many words.
TEST(DiffOps, EqualsTableWalkOnLargeDistances)
{
    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.value());
    // 30 values in 2,500 lines against a short new text: more frequent values
    // than the bit-parallel walk keeps match masks for, so both kinds of
    // column step meet.
    for (const auto& [alphabet, newLength] : {std::pair{2, 2300}, std::pair{4, 2300}, std::pair{30, 40}}) {
        const auto oldIds = difftest::randomIds(random, 2500, alphabet);
        const auto newIds = difftest::randomIds(random, newLength, alphabet);
        const auto expected = tableOps(oldIds, newIds);
        for (const DiffOpStrategy strategy : strategies) {
            const auto ops = diffOps(oldIds, newIds, strategy);
            EXPECT_TRUE(ops == expected) << "alphabet " << alphabet << " with " << nameOf(strategy);
        }
    }
}

// Every line of one text is in the other, so nothing bounds the distance from
// below, yet the lines moved far from their diagonal: the bit-parallel walk's
// first band misses the common lines and must widen to the distance it found.
TEST(DiffOps, EqualsTableWalkWhenLinesMoveFarFromTheirPlace)
{
    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.value());
    for (const auto& [moved, kept] : {std::pair{100, 300}, std::pair{700, 900}, std::pair{5, 400}}) {
        const auto head = difftest::randomIds(random, moved, 40);
        const auto tail = difftest::randomIds(random, kept, 40);
        std::vector<int> oldIds = head;
        oldIds.insert(oldIds.end(), tail.begin(), tail.end());
        std::vector<int> newIds = tail;
        newIds.insert(newIds.end(), head.begin(), head.end());
        const auto expected = tableOps(oldIds, newIds);
        for (const DiffOpStrategy strategy : strategies) {
            const auto ops = diffOps(oldIds, newIds, strategy);
            EXPECT_TRUE(ops == expected) << moved << " lines moved past " << kept << " with " << nameOf(strategy);
        }
    }
}

// Memory is never quadratic: on texts of 20,000 and 24,000 lines, alike or
// unrelated, every strategy's working storage stays below what a table of one
// bit per cell would take divided by eight (n x m / 64 bytes), counted through
// the engine's own allocations.
TEST(DiffOps, WorkingMemoryStaysFarBelowATable)
{
    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.value());
    const auto base = difftest::randomIds(random, 20000, 6);
    struct Case {
        const char* name;
        std::vector<int> oldIds;
        std::vector<int> newIds;
        // The layers alone on texts this far apart would take minutes.
        bool layersAlone;
    };
    const Case cases[] = {
        {"alike", base, difftest::mutated(random, base, 4000, 6), true},
        {"unrelated, many values", difftest::randomIds(random, 20000, 500), difftest::randomIds(random, 24000, 500),
         false},
        {"unrelated, few values", difftest::randomIds(random, 20000, 3), difftest::randomIds(random, 24000, 3), false},
    };
    for (const Case& c : cases) {
        const std::size_t tableBytes = c.oldIds.size() * c.newIds.size() / 8;
        for (const DiffOpStrategy strategy : strategies) {
            if (strategy == DiffOpStrategy::distanceLayers && !c.layersAlone)
                continue;
            SCOPED_TRACE(std::string(c.name) + " with " + nameOf(strategy));
            const auto ops = diffOps(c.oldIds, c.newIds, strategy);
            EXPECT_GE(ops.size(), std::max(c.oldIds.size(), c.newIds.size()));
            const std::size_t peak = diffOpsPeakWorkingBytes();
            EXPECT_GT(peak, 0u);
            EXPECT_LT(peak, tableBytes / 8) << "peak " << peak << " bytes";
        }
    }
}

// Too large for the table: the two walks hold each other to the same script,
// and the script turns the old text into the new one.
TEST(DiffOps, WalksAgreeOnLargeTexts)
{
    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.value());
    const auto oldIds = difftest::randomIds(random, 20000, 6);
    const auto newIds = difftest::mutated(random, oldIds, 3000, 6);
    const auto layers = diffOps(oldIds, newIds, DiffOpStrategy::distanceLayers);
    const auto bits = diffOps(oldIds, newIds, DiffOpStrategy::bitParallel);
    ASSERT_TRUE(layers == bits);
    std::vector<int> rebuilt;
    for (const DiffOp& op : layers) {
        if (op.kind == DiffOpKind::equal)
            rebuilt.push_back(oldIds[static_cast<std::size_t>(op.oldIndex)]);
        else if (op.kind == DiffOpKind::insert)
            rebuilt.push_back(newIds[static_cast<std::size_t>(op.newIndex)]);
    }
    EXPECT_EQ(rebuilt, newIds);
}

// The automatic choice never falls back to the slow route: on texts with
// little in common (unrelated files of 5,800 and 8,300 lines of about 870
// distinct lines) the layers would take about D^2 / 2 steps, so it gives up on
// them after a share of the bit-parallel walk's cost; on texts a few edits
// apart it keeps to the layers. Counted in each route's steps, not in time.
TEST(DiffOps, AutomaticChoiceCostsAboutWhatTheCheaperRouteDoes)
{
    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.value());
    const auto base = difftest::randomIds(random, 20000, 870);
    struct Case {
        const char* name;
        std::vector<int> oldIds;
        std::vector<int> newIds;
        DiffOpStrategy cheaper;
    };
    const Case cases[] = {
        {"unrelated", difftest::randomIds(random, 5800, 870), difftest::randomIds(random, 8300, 870),
         DiffOpStrategy::bitParallel},
        {"a few edits apart", base, difftest::mutated(random, base, 50, 870), DiffOpStrategy::distanceLayers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = diffOps(c.oldIds, c.newIds, c.cheaper);
        const DiffOpsWork cheaper = diffOpsLastWork();
        const auto ops = diffOps(c.oldIds, c.newIds, DiffOpStrategy::automatic);
        const DiffOpsWork automatic = diffOpsLastWork();
        EXPECT_TRUE(ops == expected);
        ASSERT_GT(cheaper.total(), 0);
        EXPECT_LE(automatic.total(), cheaper.total() * 3 / 2)
            << "automatic: " << automatic.layerSteps << " layer steps, " << automatic.wordSteps
            << " word steps; alone: " << cheaper.layerSteps << " layer steps, " << cheaper.wordSteps << " word steps";
    }
}

// Lines that only one text has: runs of them at the start, the end and between
// shared lines, on both sides; all lines such, none such, and repeated shared
// values. Every strategy gives the table walk's script, ties included.
TEST(DiffOps, EqualsTableWalkWithLinesOnlyOneTextHas)
{
    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.value());
    // Each line becomes, with the given chance in percent, a value of its own
    // that no other line of either text has.
    int fresh = 1000;
    const auto withOwnLines = [&](std::vector<int> ids, int percent) {
        for (int& id : ids) {
            if (std::uniform_int_distribution<int>(0, 99)(random) < percent)
                id = fresh++;
        }
        return ids;
    };
    struct Case {
        const char* name;
        int alphabet;
        int oldPercent;
        int newPercent;
        bool nearCopy;
    };
    const Case cases[] = {
        {"near copies, own lines on both sides", 4, 20, 20, true},
        {"near copies, own lines in the new text", 3, 0, 40, true},
        {"near copies, own lines in the old text", 3, 40, 0, true},
        {"unrelated, own lines on both sides", 5, 30, 30, false},
        {"every line its own", 3, 100, 100, false},
        {"one repeated value and own lines", 1, 25, 25, false},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 300; ++round) {
            const int length = std::uniform_int_distribution<int>(0, round % 10 == 0 ? 300 : 40)(random);
            const auto base = difftest::randomIds(random, length, c.alphabet);
            const auto other = c.nearCopy ? difftest::mutated(random, base, std::uniform_int_distribution<int>(0, 8)(random), c.alphabet)
                                          : difftest::randomIds(random, length, c.alphabet);
            const auto oldIds = withOwnLines(base, c.oldPercent);
            const auto newIds = withOwnLines(other, c.newPercent);
            const auto expected = tableOps(oldIds, newIds);
            for (const DiffOpStrategy strategy : strategies) {
                const auto ops = diffOps(oldIds, newIds, strategy);
                ASSERT_EQ(ops, expected) << c.name << ", round " << round << " with " << nameOf(strategy)
                                         << "\n  got      " << kinds(ops) << "\n  expected " << kinds(expected);
            }
        }
    }
}

namespace {

// The new text that a script builds from the old one, and its insertions plus
// removals; the positions of every step are checked on the way.
std::pair<std::vector<int>, std::size_t> applied(const std::vector<DiffOp>& ops, const std::vector<int>& oldIds,
                                                 const std::vector<int>& newIds)
{
    std::vector<int> rebuilt;
    std::size_t edits = 0;
    int x = 0;
    int y = 0;
    for (const DiffOp& op : ops) {
        EXPECT_EQ(op.oldIndex, x);
        EXPECT_EQ(op.newIndex, y);
        if (op.oldIndex != x || op.newIndex != y)
            break;
        if (op.kind == DiffOpKind::equal) {
            EXPECT_EQ(oldIds[static_cast<std::size_t>(x)], newIds[static_cast<std::size_t>(y)]);
            rebuilt.push_back(oldIds[static_cast<std::size_t>(x++)]);
            ++y;
        } else if (op.kind == DiffOpKind::insert) {
            rebuilt.push_back(newIds[static_cast<std::size_t>(y++)]);
            ++edits;
        } else {
            ++x;
            ++edits;
        }
    }
    EXPECT_EQ(x, int(oldIds.size()));
    return {rebuilt, edits};
}

} // namespace

// Pairs whose exact walk costs more than the automatic choice spends on one:
// it cuts them at runs of shared lines and walks the pieces. The script still
// turns the old text into the new one, is hardly longer than a shortest one,
// and costs a fraction of the exact walk's word steps. Cases: many edits over
// few values; a long text with a few edits and many lines of its own, where
// cutting finds nothing to gain; a moved block, which puts runs out of order.
TEST(DiffOps, AutomaticCutsCostlyPairsIntoCorrectScripts)
{
    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.value());
    struct Case {
        const char* name;
        std::vector<int> oldIds;
        std::vector<int> newIds;
        bool cheaper; // whether the cut must cost less than the exact walk
    };
    std::vector<Case> cases;
    {
        const auto base = difftest::randomIds(random, 120000, 40);
        cases.push_back({"many edits over few values", base, difftest::mutated(random, base, 25000, 40), true});
    }
    {
        std::vector<int> base = difftest::randomIds(random, 150000, 30);
        for (std::size_t i = 0; i < base.size(); i += 3)
            base[i] = 100 + int(i);
        auto edited = difftest::mutated(random, base, 30000, 30);
        std::vector<int> moved(edited.begin() + 60000, edited.begin() + 90000);
        edited.erase(edited.begin() + 60000, edited.begin() + 90000);
        edited.insert(edited.begin() + 10000, moved.begin(), moved.end());
        cases.push_back({"a moved block and lines of their own", base, edited, true});
    }
    {
        std::vector<int> base(200000);
        for (std::size_t i = 0; i < base.size(); ++i)
            base[i] = i % 4 == 0 ? int(i % 7) : 100 + int(i);
        cases.push_back({"a few edits", base, difftest::mutated(random, base, 20, 7), false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto exact = diffOps(c.oldIds, c.newIds, DiffOpStrategy::bitParallel);
        const DiffOpsWork exactWork = diffOpsLastWork();
        const auto ops = diffOps(c.oldIds, c.newIds, DiffOpStrategy::automatic);
        const DiffOpsWork work = diffOpsLastWork();
        const auto [rebuilt, edits] = applied(ops, c.oldIds, c.newIds);
        EXPECT_TRUE(rebuilt == c.newIds);
        const std::size_t shortest = applied(exact, c.oldIds, c.newIds).second;
        EXPECT_LE(edits, shortest + shortest / 100) << "shortest " << shortest;
        if (c.cheaper) {
            EXPECT_LT(work.total() * 4, exactWork.total())
                << "automatic " << work.total() << " word steps, exact " << exactWork.total();
        }
    }
}

// Ids of two bytes or one are the same lines as ints: each width gives the
// int script, on small pairs with every strategy, on hundreds of values, and
// on a pair that the automatic choice cuts into pieces.
TEST(DiffOps, NarrowIdsGiveTheScriptOfTheSameIdsAsInts)
{
    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.value());
    struct Case {
        std::string name;
        std::vector<int> oldIds;
        std::vector<int> newIds;
        bool everyStrategy;
    };
    std::vector<Case> cases;
    for (int round = 0; round < 40; ++round) {
        const int alphabet = 2 + round % 5;
        const auto base = difftest::randomIds(random, round * 3 % 61, alphabet);
        cases.push_back({"small pair " + std::to_string(round), base, difftest::mutated(random, base, 1 + round % 9, alphabet),
                         true});
    }
    {
        const auto base = difftest::randomIds(random, 20000, 3000);
        cases.push_back({"hundreds of values", base, difftest::mutated(random, base, 2000, 3000), true});
    }
    {
        const auto base = difftest::randomIds(random, 120000, 40);
        cases.push_back({"cut into pieces", base, difftest::mutated(random, base, 25000, 40), false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int most = std::max(c.oldIds.empty() ? 0 : *std::max_element(c.oldIds.begin(), c.oldIds.end()),
                                  c.newIds.empty() ? 0 : *std::max_element(c.newIds.begin(), c.newIds.end()));
        const std::vector<std::uint16_t> oldShorts(c.oldIds.begin(), c.oldIds.end());
        const std::vector<std::uint16_t> newShorts(c.newIds.begin(), c.newIds.end());
        const std::vector<std::uint8_t> oldBytes(c.oldIds.begin(), c.oldIds.end());
        const std::vector<std::uint8_t> newBytes(c.newIds.begin(), c.newIds.end());
        for (const DiffOpStrategy strategy : strategies) {
            if (!c.everyStrategy && strategy != DiffOpStrategy::automatic)
                continue;
            SCOPED_TRACE(nameOf(strategy));
            const auto expected = diffKinds(c.oldIds, c.newIds, strategy);
            EXPECT_TRUE(diffKinds(oldShorts, newShorts, strategy) == expected);
            if (most < 256) {
                EXPECT_TRUE(diffKinds(oldBytes, newBytes, strategy) == expected);
            }
        }
    }
}
