// Reading the language server's inlay hints.

#include "services/scrivel/inlay_hint.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Keep the JSON literals passed in here well formed. On a syntax error QJsonDocument gives back a
// null document instead of failing, and toMap() then yields an empty map, so a typo would reach
// fromLsp() as a hint without any fields.
QVariant json(const char* text)
{
    return QJsonDocument::fromJson(text).toVariant();
}

} // namespace

TEST(InlayHint, FromLspReadsKindLabelPartsAndPadding)
{
    struct Case {
        const char* hint;
        QString label;
        InlayHintKind kind;
        bool paddingLeft;
        bool paddingRight;
    };
    // An absent kind reads as type, and absent or null padding reads as false. A list label is
    // joined from its readable parts: "List<", then "int", nothing for the null value, then ">",
    // and the number 42 is skipped, giving "List<int>". A label that is neither text nor list
    // gives an empty label, yet the hint is kept.
    const QList<Case> cases{
        {R"({"position": {"line": 3, "character": 7}, "label": ": int"})", ": int", InlayHintKind::type, false, false},
        {R"({"position": {"line": 3, "character": 7}, "label": "n:", "kind": 2, "paddingRight": true})", "n:",
            InlayHintKind::parameter, false, true},
        {R"({"position": {"line": 3, "character": 7}, "label": [{"value": "List<"}, "int", {"value": null},
            {"value": ">", "location": {"uri": "file:///a"}}, 42], "kind": 1, "paddingLeft": true,
            "paddingRight": null})",
            "List<int>", InlayHintKind::type, true, false},
        {R"({"position": {"line": 3, "character": 7}, "label": 12})", "", InlayHintKind::type, false, false},
    };
    for (const Case& c : cases) {
        const std::optional<InlayHint> hint = InlayHint::fromLsp(json(c.hint).toMap());
        ASSERT_TRUE(hint.has_value()) << c.hint;
        EXPECT_EQ(hint->line, 3);
        EXPECT_EQ(hint->character, 7);
        EXPECT_EQ(hint->label, c.label) << c.hint;
        EXPECT_EQ(hint->kind, c.kind) << c.hint;
        EXPECT_EQ(hint->paddingLeft, c.paddingLeft) << c.hint;
        EXPECT_EQ(hint->paddingRight, c.paddingRight) << c.hint;
    }
    // Each padding flag adds one space on its side, so "x" shows as " x ".
    const InlayHint padded{0, 0, "x", InlayHintKind::type, true, true};
    EXPECT_EQ(padded.displayText(), " x ");
}

TEST(InlayHint, AValueOfTheWrongTypeDropsTheWholeReply)
{
    // Each entry breaks one field and leaves the others valid, so a rejection can be traced to
    // that field. Unlike an absent or null field, one of the wrong type gets no default, and a
    // fractional column such as 2.5 counts as wrong.
    const char* wrong[] = {
        R"({"position": [1, 2], "label": "a"})",
        R"({"position": {"line": "1", "character": 2}, "label": "a"})",
        R"({"position": {"line": 1, "character": 2.5}, "label": "a"})",
        R"({"position": {"line": 1, "character": 2}, "label": "a", "kind": "type"})",
        R"({"position": {"line": 1, "character": 2}, "label": "a", "paddingLeft": "yes"})",
        R"({"position": {"line": 1, "character": 2}, "label": [{"value": "a", "location": "here"}]})",
    };
    for (const char* hint : wrong)
        EXPECT_FALSE(InlayHint::fromLsp(json(hint).toMap()).has_value()) << hint;

    // The first entry is valid by itself, as the single-entry list below shows. One bad neighbour
    // voids the whole list; it does not merely shorten it.
    const QVariant reply = json(R"([{"position": {"line": 0, "character": 1}, "label": "ok"},
        {"position": {"line": 0, "character": 2}, "label": "bad", "kind": "x"}])");
    EXPECT_FALSE(InlayHint::listFromLsp(reply).has_value());
    const std::optional<QList<InlayHint>> good
        = InlayHint::listFromLsp(json(R"([{"position": {"line": 0, "character": 1}, "label": "ok"}])"));
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->size(), 1);
}
