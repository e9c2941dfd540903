// The private context of an agent turn over the shipped skill packs: its parts
// and their order by turn kind and project type, and the verify policy's tool
// by stack and folder.

#include "skill_pack_fixture.h"

#include "services/ai/core/ai_turn_plan.h"
#include "services/ai/context/orvane_cursor_skill_context.h"
#include "services/ai/context/ai_skill_section_policy.h"
#include "support/temp_tree.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// These headings are compared character by character with the generated text, dash included. A
// change of wording in the policies has to be repeated here.
const QString verifyHeading = QString::fromUtf8("## Orvane verify policy (Orvane Rezidez \u2014 private)");
const QString premiumBar = QString::fromUtf8("## Orvane Premium Web design bar (Orvane Rezidez \u2014 private)");
const QString basicBar = QString::fromUtf8("## Orvane Basic Web design bar (Orvane Rezidez \u2014 private)");
const QString cinematicBar = QString::fromUtf8("## Orvane Cinematic Web design bar (scroll-world \u2014 private)");

// Describes a turn to the section policy. `coding` sets both the agent mode and the codingTurn
// flag, so the two never disagree in these tests.
AiSkillTurnSignals turn(const QString& type, bool coding)
{
    AiSkillTurnSignals signals;
    signals.mode = coding ? AiAgentMode::agent : AiAgentMode::ask;
    signals.projectTypeId = type;
    signals.projectFileCount = 40;
    signals.codingTurn = coding;
    return signals;
}

class SkillPrivateContextTest : public SkillPackFixture {
protected:
    // Takes the folder, the project type and the raw skill ids from the test and keeps the other
    // arguments fixed. A non-empty id list needs a project opened first, otherwise the call
    // throws.
    OrvaneCursorSkillContext load(const QString& root, const QString& type, bool coding, const QStringList& ids)
    {
        return runTask(OrvaneCursorSkillSyncHelper::loadPrivateContext(prompt(), false, root, type, turn(type, coding),
                                                                       ids, 400000, std::nullopt));
    }
};

TEST_F(SkillPrivateContextTest, WithoutSkillsOnlyACodingTurnGetsTheVerifyPolicy)
{
    QTemporaryDir next;
    // The config file is what marks the folder as a Next.js project and adds "next build" to the
    // web verify tool.
    writeTreeFile(next.path() + "/next.config.ts", "export default {};\n");
    struct Row {
        const char* type;
        bool coding;
        bool nextFolder;
        const char* tool; // empty: no context at all
    };
    // The last row points a Flutter type at the Next.js folder and still expects `dart analyze`:
    // the project type decides the stack, and the folder matters only for web types.
    const Row rows[] = {
        {"web_basic", false, false, ""},
        {"flutter_app", false, false, ""},
        {"web_basic", true, false, "(`orvane_verify` custom tool (not MCP) / `web check`)"},
        {"web_premium", true, true, "(`orvane_verify` custom tool (not MCP) / `web check + next build`)"},
        {"flutter_app", true, true, "(`dart analyze`)"},
    };
    for (const Row& row : rows) {
        const OrvaneCursorSkillContext context =
            load(row.nextFolder ? next.path() : QString(), row.type, row.coding, {" ", ""});
        // Ids that are blank after trimming are dropped, so this counts as a turn without skills.
        EXPECT_TRUE(context.skillIds.isEmpty());
        if (QByteArray(row.tool).isEmpty()) {
            EXPECT_EQ(context.privateText, QString()) << row.type;
            continue;
        }
        EXPECT_TRUE(context.privateText.startsWith(verifyHeading + "\n\n- Before feature/edit work: run project verify " +
                                                   row.tool + " and fix failures.\n"))
            << context.privateText.toStdString();
        // The first bullet follows a blank line, so it also matches "\n- " and is included in the
        // five.
        EXPECT_EQ(context.privateText.count("\n- "), 5) << "five bullets";
        EXPECT_EQ(context.privateText.contains("`flutter test`"), QByteArray(row.type).startsWith("flutter"));
        EXPECT_FALSE(context.privateText.contains("design bar")) << "no design bar without skills";
    }
}

TEST_F(SkillPrivateContextTest, WithSkillsTheInstructionThenTheVerifyPolicyThenTheDesignBar)
{
    struct Row {
        const char* type;
        bool coding;
        QString bar; // empty: none
    };
    const Row rows[] = {
        {"web_basic", true, basicBar},
        {"web_premium", false, premiumBar},
        {"web_scroll", true, cinematicBar},
        {"flutter_app", true, QString()},
    };
    for (const Row& row : rows) {
        // The instruction is built from the loaded sections, so the project has to be open before
        // the context is asked for.
        open(row.type);
        const QString skill = QByteArray(row.type).startsWith("web") ? "web_skill" : "flutter_app_skill";
        const OrvaneCursorSkillContext context = load(QString(), row.type, row.coding, {" " + skill, skill, ""});
        EXPECT_EQ(context.skillIds, QStringList{skill}) << "trimmed, blanks and repeats dropped";
        // Built with the same prompt object, so the test follows the packs' wording and checks
        // only where the instruction stands.
        const QString instruction = prompt().instructionForSkillIds(row.type, {skill}).trimmed();
        ASSERT_TRUE(context.privateText.startsWith(instruction + "\n\n")) << row.type;
        // Searching with the blank line in front also proves that the part begins as a paragraph
        // of its own. A part that is missing gives -1.
        const qsizetype verify = context.privateText.indexOf("\n\n" + verifyHeading);
        const qsizetype bar = row.bar.isEmpty() ? -1 : context.privateText.indexOf("\n\n" + row.bar);
        // The verify policy depends on the turn and the design bar on the project type:
        // web_premium without coding gets a bar but no policy, and flutter_app with coding gets
        // the policy but no bar.
        EXPECT_EQ(verify >= 0, row.coding) << row.type;
        EXPECT_EQ(bar >= 0, !row.bar.isEmpty()) << row.type;
        // The order can only be compared where both parts exist, which is the case for web_basic
        // and web_scroll.
        if (verify >= 0 && bar >= 0) {
            EXPECT_LT(verify, bar) << row.type;
        }
        // A web type must get its own bar and neither of the others; for Flutter all three must be
        // absent.
        for (const QString& other : {basicBar, premiumBar, cinematicBar}) {
            if (other != row.bar) {
                EXPECT_FALSE(context.privateText.contains(other)) << row.type << other.toStdString();
            }
        }
        runtime.projectLoader().clearForClosedProject();
    }
}

TEST_F(SkillPrivateContextTest, ASkillLoadingFailureReachesTheTurn)
{
    // No project was opened, so the skill has no sections to build from. The exception passes
    // through loadPrivateContext() instead of becoming a context without skills.
    EXPECT_THROW(load(QString(), "web_basic", true, {"web_skill"}), std::runtime_error) << "no project loaded";
}

TEST(SkillDesignBarTest, AWebTypeOfNoKnownTierGetsThePremiumBar)
{
    // A web type that is not recognised falls back to the premium bar rather than going without
    // one.
    EXPECT_TRUE(OrvaneCursorSkillSyncHelper::webDesignPolicyFor("web_unknown").startsWith(premiumBar));
    EXPECT_EQ(OrvaneCursorSkillSyncHelper::webDesignPolicyFor("web_premium").count("\n- "), 9);
}

} // namespace
