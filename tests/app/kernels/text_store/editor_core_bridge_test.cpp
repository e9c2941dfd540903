// The rope handle's selection and one-step replace, and the asynchronous fold
// computation running while the UI thread goes on editing.

#include "core_test_support.h"

#include "kernels/text_store/core_runtime.h"
#include "kernels/text_store/document_analyses.h"
#include "kernels/text_store/editor_core_bridge.h"
#include "kernels/text_store/scalar_text.h"

#include <gtest/gtest.h>

#include <future>

namespace {

TEST(RopeBridgeTest, NewRopeHasCollapsedCaretAtStartAndStoresSelectionUnchanged)
{
    ensureEditorCoreStarted();
    RopeBridge rope = RopeBridge::create("abc");
    EXPECT_EQ(rope.selection(), (SelectionState{0, 0}));
    // Stored as given, even beyond the text and reversed.
    rope.setSelection(9, 2);
    EXPECT_EQ(rope.selection(), (SelectionState{9, 2}));
}

// Line lengths are read from the leaves as stored: each width, lines cut by a
// leaf's edge, empty lines and the last line must count as the string does.
TEST(RopeBridgeTest, LineLengthsCountUtf16UnitsOverEveryLeafWidth)
{
    ensureEditorCoreStarted();
    QString mixed;
    for (int i = 0; i < 400; ++i) {
        mixed += QString(i % 97, QLatin1Char('a'));
        if (i % 50 == 7)
            mixed += QStringLiteral("\u20ac\u20ac"); // a two-byte leaf
        if (i % 80 == 3)
            mixed += QString::fromUcs4(U"\U0001F600"); // a four-byte leaf, two units
        mixed += i % 9 == 0 ? QStringLiteral("\n\n") : QStringLiteral("\n");
    }
    const QString texts[] = {QString(), QStringLiteral("abc"), QStringLiteral("a\n\nbc\n"),
        QString(5000, QLatin1Char('x')) + QStringLiteral("\ny"), mixed};
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(20).toStdString());
        const RopeBridge rope = RopeBridge::create(text);
        const QStringList lines = text.split(QLatin1Char('\n'));
        const std::uint64_t count = std::uint64_t(lines.size());
        ASSERT_EQ(rope.lenLines(), count);
        const std::pair<std::uint64_t, std::uint64_t> ranges[] = {
            {0, count}, {0, 1}, {count - 1, count}, {count / 3, count / 2 + 1}, {0, count + 5}};
        for (const auto& [start, end] : ranges) {
            std::vector<std::uint64_t> expected;
            for (std::uint64_t line = start; line < std::min(end, count); ++line)
                expected.push_back(std::uint64_t(lines[qsizetype(line)].size()));
            EXPECT_EQ(rope.lineLengthsUtf16(start, end), expected) << start << ".." << end;
        }
        EXPECT_TRUE(rope.lineLengthsUtf16(count, count + 1).empty());
    }
}

TEST(RopeBridgeTest, ReplaceRangeCarriesOrCollapsesTheSelection)
{
    ensureEditorCoreStarted();
    struct Case {
        std::uint64_t start, end;
        const char* text;
        bool preserve;
        SelectionState before;
        SelectionState after;
    };
    const Case cases[] = {
        // [2, 5) of a seven-letter document by two letters.
        {2, 5, "xy", false, {6, 6}, {4, 4}},
        {2, 5, "xy", true, {6, 6}, {5, 5}}, // after the range: moves by the change
        {2, 5, "xy", true, {1, 1}, {1, 1}}, // before: stays
        {2, 5, "xy", true, {5, 5}, {4, 4}}, // at the end: moves
        {2, 5, "xy", true, {2, 2}, {2, 2}}, // at the start: inside, keeps its place
        {2, 5, "xy", true, {3, 3}, {3, 3}}, // inside, within the new text
        {2, 5, "xy", true, {4, 4}, {4, 4}}, // inside, at the end of the new text
        {1, 6, "z", true, {4, 4}, {2, 2}},  // inside, beyond the shorter new text
        {2, 5, "xy", true, {1, 7}, {1, 6}}, // base and extent each carried
        {2, 5, "xy", true, {7, 1}, {6, 1}},
        {3, 3, "xy", true, {3, 3}, {5, 5}}, // insertion at the caret pushes it on
        {3, 3, "xy", false, {0, 7}, {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "[" << c.start << ", " << c.end << ") preserve " << c.preserve
                                        << " from " << c.before.base << "/" << c.before.extent);
        RopeBridge rope = RopeBridge::create("abcdefg");
        const SelectionState result = rope.replaceRangeAndUpdateSelection(
            c.start, c.end, c.text, c.preserve, c.before.base, c.before.extent);
        EXPECT_EQ(result, c.after);
        EXPECT_EQ(rope.selection(), c.after);
        EXPECT_EQ(rope.getText(), QString("abcdefg").replace(int(c.start), int(c.end - c.start), c.text));
    }
}

TEST(RopeBridgeTest, ReplaceCountsScalarsNotUtf16Units)
{
    ensureEditorCoreStarted();
    RopeBridge rope = RopeBridge::create("ab");
    const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
    EXPECT_EQ(rope.replaceRangeAndUpdateSelection(1, 1, emoji + emoji, false, 0, 0), (SelectionState{3, 3}));
    EXPECT_EQ(rope.lenChars(), 4u);
}

// The text comes back from leaves of each storage width (Latin-1, the rest of
// the basic plane, and scalars that need a UTF-16 pair), whole and in pieces
// that start and end inside them.
TEST(RopeBridgeTest, TextReadsBackFromLeavesOfEveryWidth)
{
    ensureEditorCoreStarted();
    const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
    QString text;
    for (int block = 0; block < 12; ++block) {
        const QString piece = block % 3 == 0 ? QStringLiteral("plain latin \u00e9 text\n")
                              : block % 3 == 1 ? QStringLiteral("\u20ac \u4e2d\u6587 wide\n")
                                               : QStringLiteral("pair ") + emoji + QStringLiteral(" x\n");
        text += piece.repeated(300);
    }
    RopeBridge rope = RopeBridge::create(text);
    EXPECT_EQ(rope.getText(), text);
    const std::u32string scalars = scrivel_native::toScalars(text);
    for (const std::uint64_t start : {0ull, 1ull, 4999ull, 7001ull, 12345ull}) {
        const std::uint64_t end = std::min<std::uint64_t>(scalars.size(), start + 9000);
        EXPECT_EQ(rope.slice(start, end), scrivel_native::fromScalars(std::u32string_view(scalars).substr(start, end - start)))
            << start;
    }
    EXPECT_EQ(rope.slice(3, 3), QString());
}

TEST(RopeBridgeTest, FoldsComputedWhileEditingDescribeTheTextOfTheCall)
{
    ensureEditorCoreStarted();
    QString original;
    for (int i = 0; i < 300; ++i)
        original += QString("fn f%1() {\n    if (x) {\n        y();\n    }\n}\n").arg(i);
    RopeBridge rope = RopeBridge::create(original);

    // Hold the core's worker so that the computation can only start after the
    // edits below.
    QThreadPool& worker = scrivel_native::requireRuntime().worker();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < worker.maxThreadCount(); ++i)
        worker.start([released] { released.wait(); });

    QFuture<QList<NativeFoldRange>> folds = foldsComputeAll(rope);
    // Type into the text on the same handle: small edits inside the stored
    // pieces, then a large one across them.
    for (std::uint64_t line = 0; line < 1500; line += 2)
        rope.insert(rope.lineToChar(line), "}");
    rope.remove(rope.lenChars() / 3, rope.lenChars() / 2);
    // The edits change the folds, so a computation that read them would show.
    const auto edited = scrivel_native::ScalarRope::fromText(scrivel_native::toScalars(rope.getText()));
    const auto editedFolds = scrivel_native::computeFolds(edited);
    release.set_value();

    const QList<NativeFoldRange> result = folds.result();
    QList<NativeFoldRange> expected;
    const auto snapshot = scrivel_native::ScalarRope::fromText(scrivel_native::toScalars(original));
    for (const auto& region : scrivel_native::computeFolds(snapshot))
        expected.append({static_cast<std::int32_t>(region.startLine), static_cast<std::int32_t>(region.endLine)});
    ASSERT_EQ(expected.size(), 600);
    ASSERT_NE(editedFolds.size(), 600u);
    EXPECT_EQ(result, expected);
    EXPECT_EQ(result.first(), (NativeFoldRange{0, 3}));
}

} // namespace
