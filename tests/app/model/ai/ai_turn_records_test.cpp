// Records a turn keeps about its edits and its bill.

#include "model/ai/ai_context_last_touch.h"
#include "services/ai/tools/ai_context_last_touch_helper.h"
#include "services/ai/billing/ai_turn_billing_accumulator.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// toMap() trims the detail and leaves it out when blank, while fromMap() turns a missing or
// non-text member into empty text instead of failing.
TEST(AiContextLastTouch, StoredFormAndOneLineForm)
{
    const AiContextLastTouch touch{"lib/a.dart", "edit", "  renamed x  "};
    EXPECT_EQ(touch.toMap(), (QVariantMap{{"path", "lib/a.dart"}, {"tool", "edit"}, {"detail", "renamed x"}}));
    EXPECT_FALSE(AiContextLastTouch({"a", "edit", "   "}).toMap().contains("detail"));
    EXPECT_EQ(AiContextLastTouch::fromMap({{"path", "p"}, {"tool", 3}}), (AiContextLastTouch{"p", "", ""}));

    struct Row {
        AiContextLastTouch touch;
        const char* line;
    };
    // A detail takes the place of the tool name; the tool is shown in brackets only when there is
    // no detail. Without a path the line is empty, whatever else is set.
    const Row rows[] = {
        {{" lib/a.dart ", "write", " why "}, "lib/a.dart \u2014 why"},
        {{"lib/a.dart", " write ", ""}, "lib/a.dart (write)"},
        {{"lib/a.dart", "", ""}, "lib/a.dart"},
        {{"  ", "write", "why"}, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.touch.formatLine(), QString::fromUtf8(row.line)) << qPrintable(row.touch.path);
}

TEST(AiContextLastTouch, DetailFromTheEventOrTheArguments)
{
    struct Row {
        const char* name;
        QVariant args;
        std::optional<QString> detail;
        const char* expected;
    };
    const QString longText = QString(100, u'x');
    // A null expected text means the result is looked up in expectedCut at the same index, so the
    // two cut rows must stay first and in this order. In the third row the blank event text is
    // passed over and the arguments are used.
    const Row rows[] = {
        {"event text wins, cut to 157 + …", QVariantMap{{"old_string", "a"}}, QString(200, u'd'), nullptr},
        {"edit strings first, long ones cut to 77 + …",
         QVariantMap{{"new_string", longText}, {"old_string", " a "}}, std::nullopt, nullptr},
        {"assignments skip path keys", QVariantMap{{"path", "lib/a.dart"}, {"mode", "fast"}, {"count", 3}},
         QString("  "), "count: 3; mode: fast"},
        // The last member's value runs on to the closing brace, as the pattern reads it.
        {"JSON text is read as a map", QString(R"( {"file_path":"x","line":"12"} )"), std::nullopt, "line: 12}"},
        {"other text gives nothing", QString("not json"), std::nullopt, ""},
    };
    // The cut keeps 157 characters of event text, or 77 of an edit string, and adds the ellipsis
    // after them. old_string comes before new_string although the map sorts them the other way.
    const QString expectedCut[] = {
        QString(157, u'd') + QChar(0x2026),
        "old_string: a; new_string: " + QString(77, u'x') + QChar(0x2026),
    };
    for (qsizetype i = 0; i < qsizetype(std::size(rows)); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AiContextLastTouchHelper::extractDetail(row.args, row.detail),
                  row.expected ? QString::fromUtf8(row.expected) : expectedCut[i]);
    }
}

TEST(AiContextLastTouch, FromToolCallTakesTheLastEditedPath)
{
    // The tool name is trimmed, and the detail is built from new_string because no event text is
    // given. The later call has a path too, but under the name grep it yields no record.
    const auto touch = AiContextLastTouchHelper::fromToolCall(
        QVariantMap{{"path", "lib/a.dart"}, {"new_string", "b"}}, {}, std::nullopt, " str_replace ");
    ASSERT_TRUE(touch);
    EXPECT_EQ(*touch, (AiContextLastTouch{"lib/a.dart", "str_replace", "new_string: b"}));
    EXPECT_FALSE(AiContextLastTouchHelper::fromToolCall(QVariantMap{{"path", "lib/a.dart"}}, {}, std::nullopt, "grep"));
}

TEST(AiTurnBillingAccumulator, RecordsOnlyDebitsAndClears)
{
    AiTurnBillingAccumulator accumulator;
    accumulator.record(10, TurnBillingCategory::input, 1000);
    accumulator.record(5, TurnBillingCategory::output, 200);
    // Zero and negative amounts are ignored together with their tokens: neither 999 reaches a sum.
    // What remains is 10 + 5 + 2 = 17 billed and 1000 + 200 + 50 = 1250 context tokens.
    accumulator.record(0, TurnBillingCategory::meta, 999);
    accumulator.record(-3, TurnBillingCategory::reconcile, 999);
    accumulator.record(2, TurnBillingCategory::input, 50);
    EXPECT_EQ(accumulator.billed(TurnBillingCategory::input), 12);
    EXPECT_EQ(accumulator.contextTokens(TurnBillingCategory::input), 1050);
    EXPECT_EQ(accumulator.billedSum(), 17);
    EXPECT_EQ(accumulator.contextTokenSum(), 1250);
    accumulator.clear();
    EXPECT_EQ(accumulator.billedSum(), 0);
    EXPECT_EQ(accumulator.contextTokenSum(), 0);
}

} // namespace
