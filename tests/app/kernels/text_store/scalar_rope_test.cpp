// The rope against a plain std::u32string: random edit sequences from a few
// starting documents, every read compared after each edit, through the engine
// and through the bridge handle at once.

#include "core_test_support.h"

#include "kernels/text_store/editor_core_bridge.h"
#include "kernels/text_store/scalar_rope.h"
#include "kernels/text_store/scalar_text.h"

#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using scrivel_native::ScalarRope;

constexpr char32_t astralScalar = U'\U0001F600'; // outside the Basic Multilingual Plane

QString toQ(std::u32string_view text)
{
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

std::vector<std::uint64_t> lineStarts(const std::u32string& text)
{
    std::vector<std::uint64_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'\n')
            starts.push_back(i + 1);
    }
    return starts;
}

std::u32string lineText(const std::u32string& text, const std::vector<std::uint64_t>& starts, std::size_t line)
{
    const std::uint64_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
    return text.substr(starts[line], end - starts[line]);
}

std::u32string randomText(std::mt19937& random, std::size_t size)
{
    static constexpr char32_t alphabet[] = {U'a', U'b', U'c', U'x', U'\n', U'\n', U' ', U'\u00E9', astralScalar, U'{'};
    std::u32string text;
    for (std::size_t i = 0; i < size; ++i)
        text.push_back(alphabet[random() % std::size(alphabet)]);
    return text;
}

std::size_t randomSize(std::mt19937& random)
{
    const unsigned roll = random() % 100;
    if (roll < 70)
        return random() % 6; // typing
    if (roll < 95)
        return random() % 200;
    return random() % 1500; // a paste that spans several leaves
}

void expectSameText(const ScalarRope& rope, const RopeBridge& bridge, const std::u32string& reference,
    std::mt19937& random)
{
    ASSERT_NO_THROW(rope.checkInvariants());
    const auto starts = lineStarts(reference);
    ASSERT_EQ(rope.length(), reference.size());
    ASSERT_EQ(rope.lineCount(), starts.size());
    ASSERT_EQ(bridge.lenChars(), reference.size());
    ASSERT_EQ(bridge.lenLines(), starts.size());
    ASSERT_EQ(bridge.getText(), toQ(reference));

    for (std::size_t line = 0; line < starts.size(); ++line) {
        ASSERT_EQ(rope.lineToChar(line), starts[line]) << "line " << line;
        ASSERT_EQ(bridge.lineToChar(line), starts[line]) << "line " << line;
        ASSERT_EQ(bridge.line(line), toQ(lineText(reference, starts, line))) << "line " << line;
    }
    ASSERT_EQ(rope.lineToChar(starts.size()), reference.size());

    std::vector<std::uint64_t> offsets{0, reference.size()};
    for (int i = 0; i < 40; ++i)
        offsets.push_back(random() % (reference.size() + 1));
    for (std::uint64_t offset : offsets) {
        const auto expectedLine = static_cast<std::uint64_t>(
            std::count(reference.begin(), reference.begin() + static_cast<std::ptrdiff_t>(offset), U'\n'));
        ASSERT_EQ(bridge.charToLine(offset), expectedLine) << "offset " << offset;
        if (offset < reference.size()) {
            ASSERT_EQ(rope.charAt(offset), reference[offset]) << "offset " << offset;
            ASSERT_EQ(bridge.charAt(offset), toQ(reference.substr(offset, 1))) << "offset " << offset;
        }
    }

    for (int i = 0; i < 4; ++i) {
        std::uint64_t start = random() % (reference.size() + 1);
        std::uint64_t end = random() % (reference.size() + 1);
        if (start > end)
            std::swap(start, end);
        ASSERT_EQ(bridge.slice(start, end), toQ(reference.substr(start, end - start))) << start << ".." << end;
    }

    const std::uint64_t first = random() % starts.size();
    const std::uint64_t last = first + random() % 8;
    QStringList expectedLines;
    for (std::uint64_t line = first; line < std::min<std::uint64_t>(last, starts.size()); ++line)
        expectedLines.append(toQ(lineText(reference, starts, line)));
    ASSERT_EQ(bridge.cachedLinesRange(first, last), expectedLines) << first << ".." << last;
}

struct StartCase {
    const char* name;
    std::u32string text;
};

TEST(ScalarRopeTest, MatchesPlainStringOverRandomEdits)
{
    ensureEditorCoreStarted();
    const testsupport::RandomSeed seed;
    std::mt19937 generator(seed.value());
    const std::vector<StartCase> starts = {
        {"empty", U""},
        {"single line feed", U"\n"},
        {"letter and trailing line feed", U"a\n"},
        {"lines of one character", U"x\ny\nz\n1"},
        {"outside the BMP", std::u32string{astralScalar, U'\n', astralScalar, U'x'}},
        {"several leaves", randomText(generator, 3000)},
    };
    for (const StartCase& start : starts) {
        for (std::uint32_t round = 1; round <= 4; ++round) {
            SCOPED_TRACE(std::string("start: ") + start.name + ", round " + std::to_string(round));
            std::mt19937 random(seed.derived(round));
            std::u32string reference = start.text;
            ScalarRope rope = ScalarRope::fromText(reference);
            RopeBridge bridge = RopeBridge::create(toQ(reference));
            expectSameText(rope, bridge, reference, random);
            if (HasFatalFailure())
                return;
            for (int step = 0; step < 150; ++step) {
                SCOPED_TRACE("step " + std::to_string(step));
                std::uint64_t from = random() % (reference.size() + 1);
                std::uint64_t to = std::min<std::uint64_t>(from + randomSize(random), reference.size());
                // Keep documents bounded: grow less once they are large.
                std::u32string text = randomText(random, reference.size() > 6000 ? 0 : randomSize(random));
                const unsigned kind = random() % 3;
                if (kind == 0)
                    to = from;
                else if (kind == 1)
                    text.clear();

                const ScalarRope before = rope;
                const std::u32string previous = reference;
                reference.replace(from, to - from, text);
                rope.replace(from, to, text);
                if (kind == 0)
                    bridge.insert(from, toQ(text));
                else if (kind == 1)
                    bridge.remove(from, to);
                else
                    bridge.replaceRangeAndUpdateSelection(from, to, toQ(text), false, 0, 0);

                // The copy taken before the edit still reads the old text.
                ASSERT_EQ(before.text(), previous);
                expectSameText(rope, bridge, reference, random);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// Leaves store ASCII and Latin-1 text narrow; an edit bringing a wider scalar
// into a leaf that has room for it must widen the leaf, not cut the scalar.
TEST(ScalarRopeTest, EditsKeepScalarsWiderThanTheirLeaf)
{
    std::u32string reference;
    for (int i = 0; i < 2000; ++i)
        reference.push_back(i % 40 == 39 ? U'\n' : U'a' + i % 26);
    ScalarRope rope = ScalarRope::fromText(reference);
    struct Edit {
        std::uint64_t from;
        std::uint64_t to;
        std::u32string text;
    };
    const std::vector<Edit> edits = {
        {700, 700, U"x"},                       // a full leaf splits; both halves have room
        {705, 705, U"\u03BB"},                  // two-byte scalar into a one-byte leaf
        {706, 706, std::u32string{astralScalar}},     // four-byte scalar into a two-byte leaf
        {3, 3, U"\u00E9\n"},                    // Latin-1 stays in a one-byte leaf
        {690, 720, U"\u03BB\n\u03BC"},           // replaces the wide scalars across the split
        {0, 1900, U"\n"},                        // shrinks to one leaf
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE("edit at " + std::to_string(edit.from));
        const ScalarRope before = rope;
        const std::u32string previous = reference;
        reference.replace(edit.from, edit.to - edit.from, edit.text);
        rope.replace(edit.from, edit.to, edit.text);
        ASSERT_NO_THROW(rope.checkInvariants());
        EXPECT_EQ(rope.text(), reference);
        EXPECT_EQ(before.text(), previous);
        for (std::uint64_t at = edit.from; at < std::min<std::uint64_t>(edit.from + 4, reference.size()); ++at)
            EXPECT_EQ(rope.charAt(at), reference[at]) << at;
        const auto starts = lineStarts(reference);
        ASSERT_EQ(rope.lineCount(), starts.size());
        for (std::size_t line = 0; line < starts.size(); ++line)
            ASSERT_EQ(rope.lineToChar(line), starts[line]) << line;
    }
}

// Documents of hundreds of leaves, three levels of inner nodes. Cutting out or
// pasting in whole subtrees leaves short nodes at several levels at once, on
// either side of the seam; they must merge with a neighbour or split again,
// and a snapshot must keep reading its own text.
TEST(ScalarRopeTest, WideEditsKeepTheTreeBalancedAtEveryLevel)
{
    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.value());
    const std::size_t big = 300 * ScalarRope::leafFill;
    const std::u32string document = randomText(random, big);

    auto expectSame = [&random](const ScalarRope& rope, const std::u32string& reference) {
        ASSERT_NO_THROW(rope.checkInvariants());
        ASSERT_EQ(rope.text(), reference);
        const auto starts = lineStarts(reference);
        ASSERT_EQ(rope.lineCount(), starts.size());
        for (std::size_t line = 0; line < starts.size(); ++line)
            ASSERT_EQ(rope.lineToChar(line), starts[line]) << "line " << line;
        for (int i = 0; i < 200; ++i) {
            const std::uint64_t offset = random() % (reference.size() + 1);
            const auto line = std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin() - 1;
            ASSERT_EQ(rope.charToLine(offset), std::uint64_t(line)) << "offset " << offset;
        }
    };

    // Positions are parts of the length at the time of the edit.
    struct Edit {
        const char* name;
        double from;
        double to;
        std::size_t inserted;
    };
    const Edit edits[] = {
        {"all but a little at both ends removed", 0.001, 0.999, 0},
        {"all but one end removed", 0, 0.998, 0},
        {"a text as large as the document pasted into the middle", 0.5, 0.5, big},
        {"the middle half replaced", 0.25, 0.75, big / 3},
        {"pasted at the start", 0, 0, big / 2},
        {"pasted at the end", 1, 1, big / 2},
        {"a leaf's worth pasted", 0.3, 0.3, ScalarRope::leafCapacity},
        {"everything removed", 0, 1, 0},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        std::u32string reference = document;
        ScalarRope rope = ScalarRope::fromText(reference);
        const ScalarRope before = rope;
        const auto from = std::uint64_t(edit.from * double(reference.size()));
        const auto to = std::uint64_t(edit.to * double(reference.size()));
        const std::u32string text = randomText(random, edit.inserted);
        reference.replace(from, to - from, text);
        rope.replace(from, to, text);
        expectSame(rope, reference);
        ASSERT_EQ(before.text(), document);
        if (HasFatalFailure())
            return;
    }

    // Then wide and narrow edits mixed on one document, each checked.
    std::u32string reference = document;
    ScalarRope rope = ScalarRope::fromText(reference);
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const std::uint64_t from = random() % (reference.size() + 1);
        const std::uint64_t span = step % 3 == 0 ? random() % (reference.size() + 1) : random() % 3000;
        const std::uint64_t to = std::min<std::uint64_t>(from + span, reference.size());
        const std::size_t inserted = step % 4 == 1 ? random() % big : random() % 2000;
        const std::u32string text = randomText(random, reference.size() > 2 * big ? 0 : inserted);
        const ScalarRope before = rope;
        const std::u32string previous = reference;
        reference.replace(from, to - from, text);
        rope.replace(from, to, text);
        expectSame(rope, reference);
        ASSERT_EQ(before.text(), previous);
        if (HasFatalFailure())
            return;
    }
}

// Loading reads UTF-16 units straight into leaves. Whole leaves of one- and
// two-byte units, surrogate pairs (across a leaf's end, and cut between the
// pieces handed over) and lone surrogates must give the scalars that a
// conversion of the whole text gives.
TEST(ScalarRopeTest, LoadsUtf16LikeAWholeConversion)
{
    constexpr std::size_t fill = ScalarRope::leafFill;
    std::u16string mixed;
    for (std::size_t i = 0; i < 2 * fill + 100; ++i)
        mixed.push_back(i % 50 == 49 ? u'\n' : char16_t(u'a' + i % 26));
    for (std::size_t i = 0; i < 2 * fill; ++i)
        mixed.push_back(i % 50 == 49 ? u'\n' : u'\u03BB');
    // A pair that the end of a leaf would cut, then pairs spread out.
    mixed.insert(fill - 1, u"\U0001F600");
    for (int i = 0; i < 600; ++i)
        mixed += i % 100 == 0 ? std::u16string(u"\U0001F600") : std::u16string(1, u'x');
    std::u16string lone = mixed.substr(0, 2 * fill + 50);
    lone[10] = 0xDC00; // a low surrogate alone
    lone[fill + 300] = 0xD800; // a high one before a letter
    lone.push_back(0xDBFF); // and one at the very end

    struct Case {
        const char* name;
        std::u16string text;
        std::size_t piece; // units per piece handed over; 0 for all at once
    };
    const Case cases[] = {
        {"mixed, at once", mixed, 0},
        {"mixed, in pieces that cut pairs", mixed, fill + 1},
        {"mixed, unit by unit", mixed, 1},
        {"lone surrogates", lone, 0},
        {"lone surrogates, in pieces", lone, fill / 2 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u32string expected = scrivel_native::toScalars(QStringView(c.text.data(), qsizetype(c.text.size())));
        ScalarRope::Builder builder;
        const std::size_t piece = c.piece == 0 ? c.text.size() : c.piece;
        for (std::size_t at = 0; at < c.text.size(); at += piece)
            builder.appendUtf16(std::u16string_view(c.text).substr(at, piece));
        const ScalarRope rope = builder.finish();
        ASSERT_NO_THROW(rope.checkInvariants());
        EXPECT_EQ(rope.text(), expected);
        const auto starts = lineStarts(expected);
        ASSERT_EQ(rope.lineCount(), starts.size());
        for (std::size_t line = 0; line < starts.size(); ++line)
            ASSERT_EQ(rope.lineToChar(line), starts[line]) << line;
    }
}

// A wide scalar now and then (one in a few thousand, as in source text with an
// odd accented word) widens a short leaf around it, not a full one: the
// storage stays close to a byte per scalar, however the text is handed over,
// and the text and lines read back unchanged.
TEST(ScalarRopeTest, SparseWideScalarsWidenOnlyAShortLeaf)
{
    std::u32string sparse;
    for (int line = 0; line < 4000; ++line) {
        sparse += U"    int value = compute(first, second);";
        if (line % 100 == 99)
            sparse += line % 200 == 99 ? U" // \u03C0" : U" // \U0001F600";
        sparse += U'\n';
    }
    const std::u16string units = QString::fromUcs4(sparse.data(), qsizetype(sparse.size())).toStdU16String();
    struct Case {
        const char* name;
        std::size_t piece; // units or scalars per piece handed over; 0 for all at once
        bool utf16;
    };
    for (const Case& c : {Case{"scalars at once", 0, false}, Case{"scalars in pieces", 333, false},
                          Case{"UTF-16 at once", 0, true}, Case{"UTF-16 in pieces", 333, true}}) {
        SCOPED_TRACE(c.name);
        ScalarRope::Builder builder;
        const std::size_t total = c.utf16 ? units.size() : sparse.size();
        const std::size_t piece = c.piece == 0 ? total : c.piece;
        for (std::size_t at = 0; at < total; at += piece) {
            if (c.utf16)
                builder.appendUtf16(std::u16string_view(units).substr(at, piece));
            else
                builder.append(std::u32string_view(sparse).substr(at, piece));
        }
        const ScalarRope rope = builder.finish();
        ASSERT_NO_THROW(rope.checkInvariants());
        EXPECT_EQ(rope.text(), sparse);
        EXPECT_EQ(rope.lineToChar(2500), lineStarts(sparse)[2500]);
        EXPECT_LT(double(rope.scalarStorageBytes()), 1.25 * double(sparse.size()));
    }
}

// Line walks in both directions hand over each line whole, however many
// leaves it spans, with its start offset, and end with the call that says stop.
TEST(ScalarRopeTest, LineWalksGiveWholeLinesInBothDirections)
{
    const testsupport::RandomSeed seed;
    std::mt19937 generator(seed.value());
    std::u32string longLine;
    for (std::size_t i = 0; i < 2 * ScalarRope::leafCapacity + 17; ++i)
        longLine.push_back(U'a' + i % 26);
    const std::vector<StartCase> texts = {
        {"empty", U""},
        {"only line feeds", U"\n\n\n"},
        {"a line longer than two leaves", U"a\n" + longLine + U"\nb"},
        {"long first and last lines", longLine + U"\n\n" + longLine},
        {"short lines over several leaves", randomText(generator, 3000)},
    };
    for (const StartCase& start : texts) {
        SCOPED_TRACE(start.name);
        const ScalarRope rope = ScalarRope::fromText(start.text);
        const auto starts = lineStarts(start.text);
        const std::uint64_t last = starts.size() - 1;
        auto walk = [&](std::uint64_t first, bool reverse, std::size_t stopAfter) {
            std::vector<std::uint64_t> seen;
            auto visit = [&](std::uint64_t line, std::uint64_t lineStart, std::u32string_view text) {
                EXPECT_EQ(lineStart, starts[line]) << "line " << line;
                EXPECT_EQ(std::u32string(text), lineText(start.text, starts, line)) << "line " << line;
                seen.push_back(line);
                return seen.size() < stopAfter;
            };
            if (reverse)
                rope.forEachLineReverse(first, visit);
            else
                rope.forEachLine(first, visit);
            return seen;
        };
        auto lines = [](std::uint64_t from, std::uint64_t to) {
            std::vector<std::uint64_t> range{from};
            while (range.back() != to)
                range.push_back(from < to ? range.back() + 1 : range.back() - 1);
            return range;
        };
        for (const std::uint64_t first : {std::uint64_t{0}, last / 2, last}) {
            SCOPED_TRACE("from line " + std::to_string(first));
            EXPECT_EQ(walk(first, false, SIZE_MAX), lines(first, last));
            EXPECT_EQ(walk(first, true, SIZE_MAX), lines(first, 0));
            EXPECT_EQ(walk(first, false, 2).size(), std::min<std::uint64_t>(2, last - first + 1));
            EXPECT_EQ(walk(first, true, 2).size(), std::min<std::uint64_t>(2, first + 1));
        }
        EXPECT_TRUE(walk(last + 1, false, SIZE_MAX).empty());
        EXPECT_TRUE(walk(last + 1, true, SIZE_MAX).empty());
    }
}

TEST(ScalarRopeTest, BorderCasesOfTheLineIndex)
{
    ensureEditorCoreStarted();
    struct Case {
        const char* name;
        QString text;
        std::uint64_t chars;
        std::uint64_t lines;
        std::uint64_t offset;
        std::uint64_t lineOfOffset;
        QString lastLine;
    };
    const QString emoji = QString::fromUcs4(&astralScalar, 1);
    const Case cases[] = {
        {"empty", "", 0, 1, 0, 0, ""},
        {"letter and line feed", "a\n", 2, 2, 2, 1, ""},
        {"outside the BMP", emoji + "b", 2, 1, 1, 0, emoji + "b"},
        // A lone surrogate is no scalar value and is stored as U+FFFD.
        {"lone surrogate", QString(QChar(0xD800)) + "b", 2, 1, 2, 0, QString(QChar(0xFFFD)) + "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RopeBridge rope = RopeBridge::create(c.text);
        EXPECT_EQ(rope.lenChars(), c.chars);
        EXPECT_EQ(rope.lenLines(), c.lines);
        EXPECT_EQ(rope.lineToChar(0), 0u);
        EXPECT_EQ(rope.charToLine(c.offset), c.lineOfOffset);
        EXPECT_EQ(rope.line(c.lines - 1), c.lastLine);
        EXPECT_EQ(rope.slice(0, 0), QString());
    }
    const RopeBridge rope = RopeBridge::create(emoji + "b");
    EXPECT_EQ(rope.charAt(0), emoji);
    EXPECT_EQ(rope.charAt(0).size(), 2);
    EXPECT_EQ(rope.charAt(1), "b");

    // Large texts are taken in blocks of 65,536 UTF-16 units; a pair across a
    // block border stays one scalar.
    const QString large = QString(65535, 'a') + emoji + "b";
    const RopeBridge split = RopeBridge::create(large);
    EXPECT_EQ(split.lenChars(), 65537u);
    EXPECT_EQ(split.charAt(65535), emoji);
    EXPECT_EQ(split.getText(), large);
}

TEST(ScalarRopeTest, ArgumentsOutsideTheTextFailAndChangeNothing)
{
    ensureEditorCoreStarted();
    RopeBridge rope = RopeBridge::create("ab\ncd");
    const std::function<void()> calls[] = {
        [&] { rope.line(2); },
        [&] { rope.lineToChar(3); },
        [&] { rope.charToLine(6); },
        [&] { rope.charAt(5); },
        [&] { rope.slice(4, 6); },
        [&] { rope.slice(3, 2); },
        [&] { rope.insert(6, "x"); },
        [&] { rope.remove(2, 9); },
        [&] { rope.replaceRangeAndUpdateSelection(1, 7, "x", true, 0, 0); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        EXPECT_THROW(calls[i](), std::out_of_range) << "call " << i;
        EXPECT_EQ(rope.getText(), "ab\ncd") << "call " << i;
    }
    EXPECT_EQ(rope.lineToChar(2), 5u); // the line count itself gives the length
    EXPECT_TRUE(rope.cachedLinesRange(5, 9).isEmpty());
}

} // namespace
