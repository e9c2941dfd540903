#include "model/ai/ai_question_prompt.h"
#include "services/ai/tools/ai_plan_canvas_helper.h"

#include <gtest/gtest.h>

namespace {

TEST(AiPlanCanvasHelperTest, ChecklistLinesAreReadWithTheirLineIndex)
{
    const QString plan = QStringLiteral("Intro\n1. [X] Write the parser  \n  - [ ] Test it\n* [?] not a box\n+ [x]\n- [x] done");
    EXPECT_EQ(AiPlanCanvasHelper::checklistItems(plan),
              (QList<AiPlanChecklistItem>{{1, true, QStringLiteral("Write the parser")},
                                          {2, false, QStringLiteral("Test it")},
                                          {5, true, QStringLiteral("done")}}));
    EXPECT_EQ(AiPlanCanvasHelper::proseWithoutChecklist(plan), QStringLiteral("Intro\n* [?] not a box\n+ [x]"));
    EXPECT_EQ(AiPlanCanvasHelper::proseWithoutChecklist(QStringLiteral("- [ ] a\n- [x] b")), QString());
}

TEST(AiPlanCanvasHelperTest, ToggleFlipsTheBoxAndNormalisesItsSpacing)
{
    struct Case {
        const char* plan;
        int line;
        const char* expected;
    };
    const Case cases[] = {
        {"Intro\n1. [X] Write it", 1, "Intro\n1. [ ] Write it"},
        {"  -   [ ]    spaced  out", 0, "  - [x] spaced  out"},
        {"2) [x] b", 0, "2) [ ] b"},
        {"Intro\n- [ ] a", 0, "Intro\n- [ ] a"},  // not a checklist line
        {"- [ ] a", 1, "- [ ] a"},                 // beyond the plan
        {"- [ ] a", -1, "- [ ] a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AiPlanCanvasHelper::toggleChecklistAt(QString::fromUtf8(c.plan), c.line), QString::fromUtf8(c.expected))
            << c.plan;
}

TEST(AiPlanCanvasHelperTest, RecommendedOptionFallsBackToTheFirst)
{
    AiQuestionPrompt question;
    EXPECT_EQ(question.recommendedOption(), nullptr);
    question.options = {AiQuestionOption{}, AiQuestionOption{}};
    question.options[0].label = QStringLiteral("a");
    question.options[1].label = QStringLiteral("b");
    EXPECT_EQ(question.recommendedOption()->label, QStringLiteral("a"));
    question.options[1].recommended = true;
    EXPECT_EQ(question.recommendedOption()->label, QStringLiteral("b"));
}

} // namespace
