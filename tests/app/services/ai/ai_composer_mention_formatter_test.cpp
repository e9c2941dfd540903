/*
 * Checks how mention tokens starting with "@" or "/" are found in a text, taken apart, and kept in
 * one piece while the text is edited. The tests pass plain TextEditingValue states to stateless
 * functions, so a case is a text with a caret or selection before the edit, the same after it, and
 * the state that must come out. Positions are offsets in UTF-16 code units, with the end
 * exclusive. What counts as a committed token also decides whether the slash trigger may open
 * again at a caret.
 */
#include "services/ai/composer/ai_composer_slash_trigger.h"
#include "services/ai/context/ai_composer_context_chip.h"
#include "services/ai/context/ai_composer_mention_formatter.h"

#include <gtest/gtest.h>

namespace Mention = AiComposerMentionFormatter;
using Category = AiComposerSlashCategory;

namespace {

// Sets base and extent to the same offset, which is a bare caret. The composing range keeps its
// defaults, so these states stand for ordinary typing and not for input method text.
TextEditingValue at(const QString& text, int caret)
{
    TextEditingValue value;
    value.text = text;
    value.selectionBase = value.selectionExtent = caret;
    return value;
}

// Base is where the selection started and extent is the end that moves, so the two are kept apart
// and compared one by one in the edit cases.
TextEditingValue selecting(const QString& text, int base, int extent)
{
    TextEditingValue value;
    value.text = text;
    value.selectionBase = base;
    value.selectionExtent = extent;
    return value;
}

} // namespace

TEST(AiComposerMentionFormatter, FindsOnlyCommittedTokensAtWordStarts)
{
    // Next to four real tokens stand three lookalikes: "@foo," is neither a path nor quoted, the
    // slash in "a/b" sits inside a word, and "/polish" is a command.
    const QString text = QStringLiteral("see @lib/main.dart and @foo, a/b /polish @\"my file.png\" @Proj:x /open-tabs");
    QStringList found;
    for (const AiComposerMentionToken& token : Mention::tokensIn(text)) {
        EXPECT_EQ(text.mid(token.start, token.end - token.start), token.text);
        found.append(token.text);
    }
    EXPECT_EQ(found, (QStringList{QStringLiteral("@lib/main.dart"), QStringLiteral("@\"my file.png\""),
                                  QStringLiteral("@Proj:x"), QStringLiteral("/open-tabs")}));

    // A token overlapping the excluded range (a trigger being typed) is plain text.
    const QList<AiComposerMentionToken> excluded = Mention::tokensIn(text, AiComposerTextRange{4, 6});
    // The first token spans 4..18 and the excluded range is 4..6. An overlap of two units is
    // enough to drop the whole token, so the quoted one comes first.
    EXPECT_EQ(excluded.first().text, QStringLiteral("@\"my file.png\""));

    // Offsets count UTF-16 code units: an emoji before the token takes two.
    const QList<AiComposerMentionToken> wide = Mention::tokensIn(QStringLiteral("\U0001F600 @a.txt"));
    ASSERT_EQ(wide.size(), 1);
    EXPECT_EQ(wide.first().start, 3);
}

TEST(AiComposerMentionFormatter, TokenBodiesAndCategories)
{
    // The body is the token without its sigil, any blank after it, and its quotes. The category
    // follows from the form: a trailing "/" gives a folder, a "Name:" prefix another project, and
    // a fixed word such as "/this-project" a project scope. A blank between "@" and the opening
    // quote is what tells an attachment from a quoted file path.
    struct Case {
        const char* token;
        const char* body;
        Category category;
        bool attachment;
    };
    const Case cases[] = {
        {"@lib/main.dart", "lib/main.dart", Category::files, false},
        {"@lib/view/", "lib/view/", Category::folders, false},
        {"@\"My App:lib/a b.dart\"", "My App:lib/a b.dart", Category::otherProjects, false},
        {"@ \"shot 1.png\"", "shot 1.png", Category::files, true},
        {"/this-project", "this-project", Category::project, false},
        {"/lib/view/home_view.dart", "lib/view/home_view.dart", Category::pages, false},
    };
    for (const Case& c : cases) {
        const QString token = QString::fromUtf8(c.token);
        SCOPED_TRACE(c.token);
        EXPECT_EQ(Mention::bodyFromMentionToken(token), QString::fromUtf8(c.body));
        EXPECT_EQ(Mention::categoryForToken(token), c.category);
        EXPECT_EQ(Mention::isAttachmentToken(token), c.attachment);
    }
}

TEST(AiComposerMentionFormatter, TriggerIsNotReopenedInsideACommittedToken)
{
    const QString text = QStringLiteral("@lib/main.dart");
    // Caret 14 is the end of the token. With the last argument true, a committed token there keeps
    // the menu closed; with false the same caret still yields a trigger, whose query is the text
    // after the sigil.
    EXPECT_FALSE(AiComposerSlashTrigger::detect(14, text, true));
    const auto typed = AiComposerSlashTrigger::detect(14, text, false);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->query, QStringLiteral("lib/main.dart"));
    // "@foo" is no committed token, so a caret move after it still opens the menu.
    EXPECT_TRUE(AiComposerSlashTrigger::detect(4, QStringLiteral("@foo"), true));
    // Offset 1 lies just behind the sigil and touches the token. Offset 0 is in front of it and
    // does not, so a caret there is still free.
    EXPECT_TRUE(AiComposerSlashTrigger::cursorTouchesCommittedToken(1, text));
    EXPECT_FALSE(AiComposerSlashTrigger::cursorTouchesCommittedToken(0, text));
}

TEST(AiComposerMentionFormatter, EditsKeepTokensWhole)
{
    const QString fix = QStringLiteral("Fix @lib/main.dart now"); // the token spans 4..18
    // Each case gives the state before the edit, the state the editor proposes, and the state that
    // must replace it. An exclusion marks a range that is still being typed and must not be
    // treated as a token.
    struct Case {
        const char* name;
        TextEditingValue old;
        TextEditingValue next;
        std::optional<AiComposerTextRange> exclusion;
        TextEditingValue expected;
    };
    // Some results worth tracing: backspace at 18 removes 4..18 and leaves both surrounding
    // blanks, with the caret at 4. From inside, a caret moved to 15 is 11 units from the start and
    // 3 from the end, so it lands on 18. In the last case one blank is removed after "@" and one
    // is added before "x", so the caret stays at 12.
    const Case cases[] = {
        {"backspace after the token removes it whole", at(fix, 18),
         at(QStringLiteral("Fix @lib/main.dar now"), 17), std::nullopt, at(QStringLiteral("Fix  now"), 4)},
        {"typing right after the token puts a blank in between", at(QStringLiteral("@lib/main.dart"), 14),
         at(QStringLiteral("@lib/main.dartx"), 15), std::nullopt, at(QStringLiteral("@lib/main.dart x"), 16)},
        {"typing strictly inside the token is refused", at(fix, 11),
         at(QStringLiteral("Fix @lib/mxain.dart now"), 12), std::nullopt, at(fix, 11)},
        {"typing at the token's first position is allowed", at(fix, 4),
         at(QStringLiteral("Fix x@lib/main.dart now"), 5), std::nullopt,
         at(QStringLiteral("Fix x@lib/main.dart now"), 5)},
        {"a caret arriving from after the token goes to its start", at(fix, 18), at(fix, 17), std::nullopt,
         at(fix, 4)},
        {"a caret arriving from before the token goes to its end", at(fix, 4), at(fix, 5), std::nullopt,
         at(fix, 18)},
        {"a caret from inside takes the nearer edge", at(fix, 6), at(fix, 15), std::nullopt, at(fix, 18)},
        {"a selection cutting the token is widened", at(fix, 0), selecting(fix, 0, 8), std::nullopt,
         selecting(fix, 0, 18)},
        {"a trigger being typed is plain text", at(QStringLiteral("@lib/"), 5), at(QStringLiteral("@lib/m"), 6),
         AiComposerTextRange{0, 6}, at(QStringLiteral("@lib/m"), 6)},
        {"a blank between sigil and quoted body is compacted", at(QStringLiteral("see @ \"a b\""), 11),
         at(QStringLiteral("see @ \"a b\"x"), 12), std::nullopt, at(QStringLiteral("see @\"a b\" x"), 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The new state is passed before the old one. Both have the same type, so swapping them
        // would compile and turn every edit around.
        const TextEditingValue result = Mention::normalizeEdit(c.exclusion, c.next, c.old);
        EXPECT_EQ(result.text, c.expected.text);
        EXPECT_EQ(result.selectionBase, c.expected.selectionBase);
        EXPECT_EQ(result.selectionExtent, c.expected.selectionExtent);
    }
}

TEST(AiComposerMentionFormatter, BulkEditsAndInputMethodCompositionPassThrough)
{
    const TextEditingValue old = at(QStringLiteral("Fix @lib/main.dart now"), 11);
    const TextEditingValue pasted = at(QStringLiteral("Fix @lib/mPASTEain.dart now"), 16);
    // Five units inserted at once count as a bulk edit, a single one does not.
    EXPECT_TRUE(Mention::isBulkEdit(pasted, old));
    EXPECT_FALSE(Mention::isBulkEdit(at(QStringLiteral("Fix @lib/mxain.dart now"), 12), old));

    TextEditingValue composing = at(QStringLiteral("Fix @lib/m\u3042ain.dart now"), 12);
    // The composing range 10..11 covers the one inserted character, which lies inside the token.
    // Ordinary typing there is refused, but text under composition must come back untouched, or
    // the input method would lose the text it is still working on.
    composing.composingStart = 10;
    composing.composingEnd = 11;
    EXPECT_EQ(Mention::normalizeEdit(std::nullopt, composing, old), composing);
}

TEST(AiComposerMentionFormatter, AttachmentTokensAndKnownPaths)
{
    // Taking out a token would leave two blanks side by side, so runs of white space shrink to one
    // and the ends are trimmed. The second call shows that this also reaches blanks far from the
    // token, and that the spaced, quoted form is matched by the bare file name.
    EXPECT_EQ(Mention::stripAttachmentTokens({QStringLiteral("shot.png")}, QStringLiteral("look at @shot.png now")),
              QStringLiteral("look at now"));
    EXPECT_EQ(Mention::stripAttachmentTokens({QStringLiteral("my shot.png")},
                                             QStringLiteral("@ \"my shot.png\"  see  this")),
              QStringLiteral("see this"));
    // A known path in backticks becomes a quoted mention token, because its blank would otherwise
    // end the token after "docs/my".
    EXPECT_EQ(Mention::normalizeKnownPaths({}, {QStringLiteral("docs/my notes.md")},
                                           QStringLiteral("see `docs/my notes.md`")),
              QStringLiteral("see @\"docs/my notes.md\""));
    // A path without white space needs no quotes and stays as written.
    EXPECT_EQ(Mention::normalizeKnownPaths({}, {QStringLiteral("lib/a.dart")}, QStringLiteral("see `lib/a.dart`")),
              QStringLiteral("see `lib/a.dart`"));
}
