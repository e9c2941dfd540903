/*
 * Runs a table of replace-style tool arguments and resulting texts, and checks that the earlier
 * text is rebuilt, or that no value comes back where the edit cannot be reversed with certainty.
 */
#include "services/ai/tools/ai_edit_undo_helper.h"

#include "support/qt_printers.h"

#include <QVariantMap>

#include <gtest/gtest.h>

TEST(AiEditUndoHelper, UndoesAReplacementOnlyWhenItsPlaceIsCertain)
{
    const auto args = [](const QString& oldText, const QString& newText, bool all = false) {
        return QVariantMap{{"path", "a.ts"}, {"old_string", oldText}, {"new_string", newText}, {"replace_all", all}};
    };
    struct Case {
        const char* name;
        QVariant args;
        QString after;
        // No value means the undo is refused. For example, "b b" could have come from "a b" or
        // from "b a", so two hits of the new text leave the place open, and an empty new text
        // leaves no trace to search for.
        std::optional<QString> before;
    };
    const Case cases[] = {
        {"one line put above", args("b\n", "a\nb\n"), "a\nb\nc\n", QString("b\nc\n")},
        {"a word replaced mid-line", args("red", "teal"), "x = teal;\n", QString("x = red;\n")},
        {"as JSON text", QString(R"({"old_string":"1","new_string":"2"})"), "v2", QString("v1")},
        {"the new text twice", args("a", "b"), "b b", std::nullopt},
        {"the new text missing", args("a", "b"), "c", std::nullopt},
        {"a deletion (empty new text)", args("a", ""), "bc", std::nullopt},
        {"every occurrence replaced", args("a", "b", true), "b", std::nullopt},
        {"no old text", args("", "b"), "b", std::nullopt},
        {"no replace arguments (a whole write)", QVariantMap{{"path", "a.ts"}, {"content", "x"}}, "x", std::nullopt},
    };
    for (const Case& each : cases)
        EXPECT_EQ(AiEditUndoHelper::textBeforeReplacement(each.args, each.after), each.before) << each.name;
}
