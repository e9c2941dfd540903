#include "model/ai/ai_design_brief.h"
#include "model/ai/ai_report.h"

#include <gtest/gtest.h>

namespace {

TEST(AiReportTest, Body)
{
    EXPECT_FALSE(AiReport::parse(QStringLiteral(" \n\t\n")).has_value());
    const auto prose = AiReport::parse(QStringLiteral("Just some words.\nNo headings at all."));
    ASSERT_TRUE(prose.has_value());
    EXPECT_TRUE(prose->isEmpty());
    EXPECT_EQ(prose->displayTitle(), QStringLiteral("Report"));

    const auto report = AiReport::parse(QStringLiteral(
        "Ignored before the first heading\n"
        " Title: Accessibility audit\n"
        "VERDICT : Needs work\n"
        "score: 6/10\n"
        "summary: First line\n"
        "second line\n"
        "dropped: has a colon\n"
        "- kept: item with a colon\n"
        "**Findings**: not a heading\n"
        "findings: ignored text on the heading\n"
        "- Low contrast\n"
        "  title: indented, neither heading nor finding\n"
        "strengths:\n"
        "- Clear labels\n"
        "gaps:\n"
        "- No focus ring\n"
        "-   \n"
        "scores:\n"
        "- Contrast: 4/10 \u2014 text on grey - too light\n"
        "- Speed - fast enough\n"
        "- :odd\n"
        "- Range 1-2: ok\n"
        "recommendations: ignored\n"
        "- Darken the text\n"
        "section:\n"
        "- untitled item\n"
        "free line\n"
        "section: Empty but titled\n"
        "section: Notes\n"
        "line one\n"));
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->title, QStringLiteral("Accessibility audit"));
    EXPECT_EQ(report->verdict, QStringLiteral("Needs work"));
    EXPECT_EQ(report->score, QStringLiteral("6/10"));
    EXPECT_EQ(report->summary, QStringLiteral("First line\nsecond line\nkept: item with a colon"));
    EXPECT_EQ(report->findings, (QStringList{"Low contrast", "Clear labels", "No focus ring"}));
    EXPECT_EQ(report->recommendations, QStringList{"Darken the text"});
    ASSERT_EQ(report->scoreRows.size(), 4);
    EXPECT_EQ(report->scoreRows[0], (AiReportScoreRow{"Contrast", "4/10", "text on grey - too light"}));
    EXPECT_EQ(report->scoreRows[1], (AiReportScoreRow{"Speed", "", "fast enough"}));
    EXPECT_EQ(report->scoreRows[2], (AiReportScoreRow{":odd", "", ""}));
    EXPECT_EQ(report->scoreRows[3], (AiReportScoreRow{"Range 1-2", "ok", ""}));
    ASSERT_EQ(report->sections.size(), 3);
    EXPECT_EQ(report->sections[0], (AiReportSection{"", {"untitled item", "free line"}}));
    EXPECT_EQ(report->sections[1], (AiReportSection{"Empty but titled", {}}));
    EXPECT_EQ(report->sections[2], (AiReportSection{"Notes", {"line one"}}));
}

TEST(AiDesignBriefTest, Body)
{
    EXPECT_FALSE(AiDesignBrief::parse(QStringLiteral("  ")).has_value());
    EXPECT_FALSE(AiDesignBrief::parse(QStringLiteral("goal:\n- not a list key\ndesign-tokens: x")).has_value());

    const auto brief = AiDesignBrief::parse(QStringLiteral(
        "- **Goal**: Sell more shoes\n"
        "layout: single column\n"
        "Visual direction: calm\n"
        "goal: Sell more boots\n"
        "Layout:\n"
        "- hero\n"
        "- grid\n"
        "- footer\n"
        "**States**:\n"
        "- hover: darker\n"
        "* focus: ring\n"
        "- hover: darkest\n"
        "- no colon\n"
        "A11y: high contrast\n"
        "- ignored after a flat entry\n"
        "Design tokens:\n"
        "  primary: #123456\n"));
    ASSERT_TRUE(brief.has_value());
    const QList<AiDesignBriefEntry> expected = {
        {"goal", "Sell more boots"},
        {"layout", "hero; grid; footer"},
        {"visual_direction", "calm"},
        {"accessibility", "high contrast"},
        {"states", "hover: darkest; * focus: ring"},
        {"design_tokens", "primary: #123456"},
    };
    EXPECT_EQ(brief->entries, expected);
    const QList<AiDesignBriefEntry> ordered = brief->orderedEntries();
    QStringList keys;
    for (const auto& entry : ordered)
        keys.append(entry.key);
    EXPECT_EQ(keys, (QStringList{"goal", "layout", "states", "design_tokens", "visual_direction", "accessibility"}));
}

} // namespace
