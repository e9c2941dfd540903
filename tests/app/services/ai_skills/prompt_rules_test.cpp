// The fixed prompt blocks around the skill documentation: the rule packs, the
// web tier-lock texts and the greenfield web plan.

#include "services/ai/context/ai_rule_pack.h"
#include "services/ai/context/ai_web_tier_lock_helper.h"

#include <gtest/gtest.h>

namespace {

// Checks prompt texts by their joints: how blocks are separated, how they start and end, and which
// key phrases they carry. Much of the expected text comes from the helpers themselves, such as
// compose inside appendRules or the tier paragraph inside the greenfield overlay, so a block that
// is embedded in altered form fails. The last test also covers the decision whether a prompt
// starts such a greenfield plan, made from file count, project type and wording.
TEST(RulePacks, ComposeInOrderWithOneBlankLineAndAppendAfterABlankLine)
{
    const QList<AiRulePack> packs = AiRulePackRegistry::packsFor();
    // The parentheses around the list are needed: without them the preprocessor would split the
    // braced items at their commas into extra macro arguments.
    ASSERT_EQ(packs, (QList<AiRulePack>{AiRulePack::conversational, AiRulePack::agentHarnessNative,
                                        AiRulePack::nativeFormatOverride}));
    EXPECT_EQ(toString(AiRulePack::agentHarnessNative), "AiRulePack.agentHarnessNative");

    const QString rules = AiRulePackRegistry::compose();
    // With no white space at either end, the "\n\n" that appendRules puts in front gives exactly
    // one blank line.
    EXPECT_EQ(rules, rules.trimmed());
    const QStringList headings{QString::fromUtf8("## Conversational discipline (Orvane chat — MANDATORY)"),
                               QString::fromUtf8("## Agent execution discipline (agent tools — MANDATORY)"),
                               "## Agent tools override (binding)"};
    EXPECT_TRUE(rules.startsWith(headings.at(0)));
    // The search position moves on to the last heading found, so a heading that stands too early
    // is missed and the order is checked too.
    qsizetype at = 0;
    for (int i = 1; i < headings.size(); ++i) {
        const qsizetype next = rules.indexOf("\n\n" + headings.at(i), at);
        // indexOf gives -1 for a missing heading, which is not greater than at. Stopping here
        // keeps rules.at(next - 1) from using an invalid index.
        ASSERT_GT(next, at) << headings.at(i).toStdString();
        // With three line breaks before a heading, the match would begin at the second one and the
        // character before it would be the first.
        EXPECT_NE(rules.at(next - 1), QChar('\n')) << "one blank line, not two";
        at = next;
    }
    for (const char* token : {"orvane_ask", "### User-facing summary", "orvane-thinking", "orvane-report", "StrReplace"})
        EXPECT_TRUE(rules.contains(token)) << token;

    // The separator is added even when there is no base text, so the result then starts with two
    // line breaks.
    EXPECT_EQ(AiRulePackResolver::appendRules(""), "\n\n" + rules);
    EXPECT_EQ(AiRulePackResolver::appendRules("Base"), "Base\n\n" + rules);
}

TEST(WebTierLock, TextsPerTierAndNoneOutsideTheWeb)
{
    // An empty or unknown type gets no text, just like the Flutter types; it does not fall back to
    // one of the web tiers.
    for (const char* type : {"flutter_app", "flutter_game", "", "nonsense"}) {
        EXPECT_EQ(AiWebTierLockHelper::greenfieldParagraph(type), "") << type;
        EXPECT_EQ(AiWebTierLockHelper::bindingBullet(type), "") << type;
        EXPECT_EQ(AiWebTierLockHelper::stackSectionSuffix(type), "") << type;
    }
    const QString switchSentence = AiWebTierLockHelper::tierSwitchSentence();
    for (const char* type : {"web_basic", "web_premium", "web_scroll"}) {
        SCOPED_TRACE(type);
        const QString bullet = AiWebTierLockHelper::bindingBullet(type);
        EXPECT_FALSE(bullet.contains('\n')) << "one line";
        EXPECT_TRUE(bullet.startsWith(QStringLiteral("- **Tier lock (`%1`):** ").arg(type)));
        EXPECT_TRUE(bullet.endsWith(switchSentence));
        EXPECT_TRUE(AiWebTierLockHelper::greenfieldParagraph(type).endsWith(switchSentence));
        EXPECT_TRUE(AiWebTierLockHelper::stackSectionSuffix(type).startsWith("\n**Tier lock:** user chose "));
    }
    const QString rules = AiWebTierLockHelper::scrollWorldRuleBlock();
    // The bullet must stay on one line, so it carries the rule block with its line breaks turned
    // into spaces. The copy is needed because replace changes the string in place and rules is
    // const.
    EXPECT_TRUE(AiWebTierLockHelper::bindingBullet("web_scroll").contains(QString(rules).replace('\n', ' ')));
    EXPECT_TRUE(AiWebTierLockHelper::greenfieldParagraph("web_scroll").contains("of scrub.\n\n" + rules + "\n\n"));
    EXPECT_TRUE(AiWebTierLockHelper::stackSectionSuffix("web_scroll").endsWith("\n\n" + rules));
    EXPECT_FALSE(AiWebTierLockHelper::stackSectionSuffix("web_basic").contains(rules));
    EXPECT_TRUE(AiWebTierLockHelper::greenfieldParagraph("web_basic").contains("or Cinematic scroll-world. " + switchSentence));
    // The line break before "layouts." is part of the expected text, so rewrapping that paragraph
    // fails here.
    EXPECT_TRUE(AiWebTierLockHelper::greenfieldParagraph("web_premium")
                    .contains("Basic fade-up-only or \"simple static\"\nlayouts."));
}

TEST(GreenfieldWebPlan, ChunksOnlyTheFirstPassOfANewWebProject)
{
    struct Row {
        int files;
        QString type;
        QString prompt;
        bool chunks;
    };
    // Six files still count as a first pass and seven do not. The verb must be a whole word:
    // "Design" matches, "Designing" does not. Case and repeated spaces make no difference. The two
    // rows built from x test the distance between verb and noun: 38 letters plus two spaces leave
    // a gap of 40 and match, while 41 letters leave 43 and do not.
    const QList<Row> rows{
        {3, "web_basic", "Build a website for my bakery", true},
        {7, "web_basic", "Build a website for my bakery", false},
        {6, "web_premium", "  Design a landing  ", true},
        {0, "web_scroll", "please CREATE a real estate site", true},
        {2, "web_basic", "make me a web   site", true},
        {2, "web_basic", "Fix the footer", false},
        {2, "web_basic", "Designing a landing", false},
        {2, "web_basic", "make " + QString(41, 'x') + " site", false},
        {2, "web_basic", "make " + QString(38, 'x') + " site", true},
        {0, "flutter_app", "Build a website for my bakery", false},
        {0, "", "Build a website", false},
    };
    // The rows have no names, so the message prints all three inputs to identify the one that
    // failed.
    for (const Row& row : rows)
        EXPECT_EQ(AiGreenfieldWebPlanHelper::shouldChunkPlan(row.files, row.type, row.prompt), row.chunks)
            << row.files << " " << row.type.toStdString() << " " << row.prompt.toStdString();

    const QString basic = AiGreenfieldWebPlanHelper::harnessOverlay("web_basic");
    // The tier paragraph must follow the heading and the chosen tier directly and unaltered.
    EXPECT_TRUE(basic.startsWith("## Orvane greenfield Basic Static Web (binding)\n\n"
                                 "The user chose **Basic Static Web** (`web_basic`).\n\n"
                                 + AiWebTierLockHelper::greenfieldParagraph("web_basic") + "\n\n"));
    EXPECT_TRUE(basic.contains("then run `web check`"));
    EXPECT_TRUE(basic.endsWith("Orvane continues in follow-up turns."));
    const QString scroll = AiGreenfieldWebPlanHelper::harnessOverlay("web_scroll");
    // One copy arrives inside the greenfield paragraph, which embeds the rule block for this tier,
    // and the overlay adds the other. Dropping either would lower the count to one.
    EXPECT_EQ(scroll.count(AiWebTierLockHelper::scrollWorldRuleBlock()), 2) << "in the lock and again on its own";
    EXPECT_TRUE(scroll.contains("`data-orvane-blank-canvas`"));
    const QString premium = AiGreenfieldWebPlanHelper::harnessOverlay("web_premium");
    EXPECT_TRUE(premium.contains("**Cinematic GSAP is mandatory on Premium"));
    EXPECT_TRUE(premium.contains("`demos/cinematic_product_scroll/`"));
    EXPECT_EQ(premium, premium.trimmed());
}

} // namespace
