/*
 * Checks how the text before the caret is read to decide whether the composer menu opens, and with
 * which query.
 */
#include "services/ai/composer/ai_composer_slash_trigger.h"

#include <gtest/gtest.h>

TEST(AiComposerSlashTrigger, OpensAtTheStartOrAfterWhiteSpaceUpToTheCaret)
{
    struct Case {
        QString text;
        int caret;
        std::optional<AiComposerSlashTrigger> expected;
    };
    // The expected fields are the sigil, its offset, the caret, and the text between them. For
    // "fix /mu" with caret 7 the sigil is at 4 and the query is "mu"; text behind the caret, like
    // " now", never gets into the query.
    const auto trigger = [](const char* character, int start, int caret, const char* query) {
        return AiComposerSlashTrigger{QString::fromLatin1(character), start, caret, QString::fromLatin1(query)};
    };
    const Case cases[] = {
        {QStringLiteral("@"), 1, trigger("@", 0, 1, "")},
        {QStringLiteral("a@"), 2, std::nullopt},
        {QStringLiteral("fix /mu"), 7, trigger("/", 4, 7, "mu")},
        {QStringLiteral("fix\n@lib/ma now"), 11, trigger("@", 4, 11, "lib/ma")},
        {QStringLiteral("@lib now"), 8, std::nullopt},     // white space between trigger and caret
        {QStringLiteral("see\u00A0@x"), 6, trigger("@", 4, 6, "x")}, // a script engine's white space
        {QStringLiteral("@x"), 3, std::nullopt},           // caret past the end
        {QStringLiteral("@x"), -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(AiComposerSlashTrigger::detect(c.caret, c.text), c.expected);
    }
}
