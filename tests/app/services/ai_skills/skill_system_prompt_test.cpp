// The skill system prompt over the shipped skill packs: what one turn set
// loads, what is cached by (key, project type, design flag), the shared
// pending build, the several-skills assembly and the segment order per stack.

#include "skill_pack_fixture.h"

#include "firebase/files/local_file_backend.h"
#include "firebase/store/local_document_backend.h"
#include "infra/async/shared_future.h"
#include "orvane/platform/firebase/file_store.h"
#include "services/ai/context/ai_rule_pack.h"
#include "services/ai/core/ai_turn_plan.h"
#include "services/ai/context/ai_skill_section_policy.h"
#include "services/ai/context/orvane_skill_pack_seeder.h"
#include "services/ai/context/orvane_skill_project_loader.h"
#include "services/ai/context/orvane_skill_section_index.h"
#include "services/ai/context/orvane_skill_system_prompt.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

namespace {

// Runs every prompt load through one helper, so that tests differ only in project type, skill
// list, mode and the full-pack switch. A test calls open() before turnSet(), because a load
// without a project throws, and calls turnSet() before it reads the instruction of a skill.
class SkillSystemPromptTest : public SkillPackFixture {
protected:
    // Agent turns of Flutter and web types ask for a design brief; Ask turns
    // do not. The full pack gives every section whatever the mode.
    static AiSkillTurnSignals signalsFor(const QString& type, AiAgentMode mode)
    {
        // The file count is the same fixed 40 for every turn, so two turns of one type differ in
        // their signals by mode alone. The cache and reselection checks depend on that.
        AiSkillTurnSignals signals;
        signals.mode = mode;
        signals.projectTypeId = type;
        signals.projectFileCount = 40;
        return signals;
    }

    // The type goes in twice, as an argument and inside the signals, and both come from the same
    // parameter so they cannot disagree. An error in the load comes out of runTask() as an
    // exception, which EXPECT_THROW relies on.
    void turnSet(const QString& type, const QStringList& skills, AiAgentMode mode, bool fullPack = false)
    {
        runTask(prompt().ensureLoadedForTurnSet(fullPack, QString(), type, signalsFor(type, mode), skills, 400000,
                                                std::nullopt));
    }
};

// This heading serves as a probe: it is expected when a skill has sections and expected to be
// absent from the no-skill variant.
const QString documentation = QStringLiteral("# Complete Orvane skill documentation");
// The dash lies outside ASCII, so the bytes are decoded as UTF-8 explicitly.
const QString designBrief = QString::fromUtf8("## Design brief (REQUIRED before any code — this turn produces UI)");

int sectionHeadings(const QString& text, const QString& skillId)
{
    // The leading line break ties the match to a line start, and the separator after the id stops
    // a longer id from counting. For web_skill, a heading "## web_skill_x · " adds nothing. A
    // heading at the very start of the text is not counted either.
    return int(text.count(QStringLiteral("\n## ") + skillId + QString::fromUtf8(" · ")));
}

TEST_F(SkillSystemPromptTest, NoSkillOneSkillAndTheErrorsOfSkippedSteps)
{
    // This has to run before open(), since the error can only be provoked while no project is
    // loaded.
    EXPECT_THROW(turnSet("web_basic", {"web_skill"}, AiAgentMode::agent), std::runtime_error) << "no project loaded";
    open("web_basic");

    // An empty skill list needs no turn set before it. The rule pack still closes the text after a
    // blank line, as it does for a loaded skill.
    const QString none = prompt().instructionForSkillIds("web_basic", {});
    EXPECT_TRUE(none.contains("No Orvane skill is attached"));
    EXPECT_FALSE(none.contains(documentation));
    EXPECT_TRUE(none.endsWith("\n\n" + AiRulePackRegistry::compose()));

    turnSet("web_basic", {"web_skill"}, AiAgentMode::ask);
    const QString one = prompt().instructionForSkillIds("web_basic", {"web_skill"});
    // A list with a single id takes the same text as the direct call, so callers may use either
    // form.
    EXPECT_EQ(one, prompt().instructionFor("web_skill"));
    EXPECT_TRUE(one.startsWith("You are Orvane AI, an expert web (HTML/CSS/JavaScript) architect for Orvane apps.\n\n"
                               "You MUST follow the complete Orvane skill documentation below."));
    EXPECT_TRUE(one.contains(documentation + "\n\n_Loaded sections: core["));
    EXPECT_GT(sectionHeadings(one, "web_skill"), 0);
    EXPECT_TRUE(one.endsWith("\n\n" + AiRulePackRegistry::compose()));
    EXPECT_EQ(prompt().instructionFor("web_skill"), one) << "asked again without a new turn set";

    // A plain try block is used because the message is compared too. ADD_FAILURE covers the path
    // where nothing is thrown, and an exception of another type leaves the handler and fails the
    // test.
    try {
        (void)prompt().instructionFor("ux_ui_web_basic_skill");
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(),
                     "OrvaneSkillSystemPrompt.ensureLoaded(skillId: ux_ui_web_basic_skill) must complete first");
    }
    // One loaded skill in the list is not enough: web_skill was loaded above, but threejs_skill
    // has not been in a turn set yet, so the whole call throws.
    EXPECT_THROW((void)prompt().instructionForSkillIds("web_basic", {"web_skill", "threejs_skill"}), std::logic_error);

    // A skill with no sections in this project gets the no-skill variant.
    turnSet("web_basic", {"threejs_skill"}, AiAgentMode::agent);
    // No throw here, unlike above: the load for this skill did complete, it just selected nothing.
    const QString empty = prompt().instructionFor("threejs_skill");
    EXPECT_TRUE(empty.contains("No Orvane skill is attached"));
    EXPECT_FALSE(empty.contains(documentation));
}

TEST_F(SkillSystemPromptTest, CachedByKeyProjectTypeAndDesignFlag)
{
    open("web_basic");
    // The baseline is taken after open(), so a build made while opening would not shift the counts
    // below.
    const int start = OrvaneSkillSystemPrompt::Testing::buildCount(prompt());
    const auto builds = [&] { return OrvaneSkillSystemPrompt::Testing::buildCount(prompt()) - start; };

    // The full pack: the same sections, so the same key, in every mode.
    turnSet("web_basic", {"web_skill"}, AiAgentMode::ask, true);
    // An Ask turn leaves the design flag clear. The second identical turn must leave the count at
    // 1.
    const QString clear = prompt().instructionFor("web_skill");
    EXPECT_FALSE(clear.contains(designBrief));
    turnSet("web_basic", {"web_skill"}, AiAgentMode::ask, true);
    EXPECT_EQ(builds(), 1) << "served from memory";

    // The sections and the type stay the same and only the mode changes, so the second build comes
    // from the design flag alone.
    turnSet("web_basic", {"web_skill"}, AiAgentMode::agent, true);
    const QString set = prompt().instructionFor("web_skill");
    EXPECT_TRUE(set.contains(designBrief));
    EXPECT_EQ(builds(), 2);

    // An equal key on another web tier never serves the Basic text.
    turnSet("web_premium", {"web_skill"}, AiAgentMode::agent, true);
    // Here the type is the only change from the previous turn, which isolates it as a part of the
    // cache match.
    const QString premium = prompt().instructionFor("web_skill");
    EXPECT_EQ(builds(), 3);
    EXPECT_TRUE(premium.contains("## Premium Static Web stack (MANDATORY)"));
    EXPECT_FALSE(premium.contains("Basic Static Web stack"));

    // The Premium build replaced the Basic one under that key.
    turnSet("web_basic", {"web_skill"}, AiAgentMode::agent, true);
    EXPECT_EQ(prompt().instructionFor("web_skill"), set);
    // The count goes 1, 2, 3 and then 4, because returning to Basic has to build again. The
    // rebuilt text must still equal the one from the second build.
    EXPECT_EQ(builds(), 4);
}

TEST_F(SkillSystemPromptTest, TurnsNeedingOneKeyShareOnePendingBuild)
{
    open("web_basic");
    const int start = OrvaneSkillSystemPrompt::Testing::buildCount(prompt());
    SharedFuture<bool> gate;
    // The hold must be in place before either turn starts. Otherwise the first build could finish
    // early and the second turn would be served from memory instead of joining a pending build.
    OrvaneSkillSystemPrompt::Testing::holdBuilds(prompt(), gate);

    int finished = 0;
    // The coroutine reads its captures through this closure object, so the closure has to stay a
    // named local that outlives both tasks. Invoking a temporary lambda would leave the references
    // dangling after the first suspension.
    const auto turn = [&]() -> QCoro::Task<void> {
        auto loading = prompt().ensureLoadedForTurnSet(false, QString(), "web_basic",
                                                       signalsFor("web_basic", AiAgentMode::agent), {"web_skill"},
                                                       400000, std::nullopt);
        co_await loading;
        ++finished;
    };
    // A QCoro task starts running when it is called, so the first turn is already waiting on the
    // held build when the second one begins.
    auto first = turn();
    auto second = turn();
    // Giving the event loop a pass shows that the turns are really blocked by the gate and not
    // merely waiting to be scheduled.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(OrvaneSkillSystemPrompt::Testing::buildCount(prompt()) - start, 1);

    gate.settle(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 2);
    // The count is read again after the release, because a second turn that woke up and built for
    // itself would only show now.
    EXPECT_EQ(OrvaneSkillSystemPrompt::Testing::buildCount(prompt()) - start, 1);
    EXPECT_TRUE(prompt().instructionFor("web_skill").contains(documentation));
}

TEST_F(SkillSystemPromptTest, SeveralSkillsJoinTheirLatestSectionsInSkillOrder)
{
    open("web_basic");
    const QStringList skills{"web_skill", "ux_ui_web_basic_skill"};
    turnSet("web_basic", skills, AiAgentMode::ask);
    // Taken from the narrower Ask selection and kept as the reference for the switch back further
    // down.
    const QString coreOnly = prompt().instructionForSkillIds("web_basic", skills);
    turnSet("web_basic", skills, AiAgentMode::agent, true);
    const QString full = prompt().instructionForSkillIds("web_basic", skills);
    EXPECT_GT(sectionHeadings(full, "web_skill"), sectionHeadings(coreOnly, "web_skill"));
    // The summary has one entry per skill, joined by "; ", even when both entries read the same.
    EXPECT_TRUE(full.contains("_Loaded sections: full skill pack; full skill pack."));

    // Back to the earlier selection: its rendered sections and its summary.
    turnSet("web_basic", skills, AiAgentMode::ask);
    // The full pack loaded in between must leave nothing behind: the text follows the latest
    // selection and does not add up sections over turns.
    const QString again = prompt().instructionForSkillIds("web_basic", skills);
    EXPECT_EQ(again, coreOnly);
    QStringList summaries;
    // The expected summary is resolved with the same inputs that turnSet() passes, including the
    // 400000 limit and the Ask signals. Changing them in the helper means changing them here as
    // well.
    for (const QString& skill : skills)
        summaries.append(runtime.index().summaryFor(
            AiSkillSectionResolver::resolve(runtime.index(), false, QString(),
                                            signalsFor("web_basic", AiAgentMode::ask), skill, 400000, nullptr),
            skill));
    EXPECT_TRUE(summaries.first().startsWith("core[")) << summaries.first().toStdString();
    EXPECT_TRUE(again.contains("_Loaded sections: " + summaries.join("; ") + ". Anything not listed"));

    // One documentation segment, the first skill's sections before the second's.
    EXPECT_EQ(again.count(documentation), 1);
    // Comparing the last heading of the first skill with the first heading of the second rules out
    // interleaving. A missing web_skill heading gives -1, which would pass the first comparison
    // but fails the last one, as the documentation index is at least 0.
    const qsizetype lastWeb = again.lastIndexOf(QString::fromUtf8("\n## web_skill · "));
    const qsizetype firstUx = again.indexOf(QString::fromUtf8("\n## ux_ui_web_basic_skill · "));
    ASSERT_GE(firstUx, 0);
    EXPECT_LT(lastWeb, firstUx);
    EXPECT_LT(again.indexOf(documentation), lastWeb);
}

// The segments every instruction holds, in order, per stack.
TEST_F(SkillSystemPromptTest, SegmentOrderPerStack)
{
    // An empty stackOverlay marks the Flutter row, and the checks below branch on it.
    struct Row {
        QString type;
        QString identity;
        QString stackOverlay;
        QString verifyStep;
    };
    const QList<Row> rows{
        {"flutter_app", "Flutter + Firebase architect", "", "Verify changes (dart analyze + flutter test)"},
        {"web_basic", "web (HTML/CSS/JavaScript) architect", "## Basic Static Web stack (MANDATORY)",
         "Verify changes (web check)"},
        {"web_scroll", "web (HTML/CSS/JavaScript) architect", "## Cinematic Web stack (MANDATORY)",
         "Verify changes (web check)"},
        {"web_premium", "web (HTML/CSS/JavaScript) architect", "## Premium Static Web stack (MANDATORY)",
         "Verify changes (web check)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type.toStdString());
        open(row.type);
        const QString skill = OrvaneSkillProjectLoader::skillIdsForProjectType(row.type).first();
        // Agent mode is needed here because the design brief is one of the expected markers.
        turnSet(row.type, {skill}, AiAgentMode::agent);
        const QString text = prompt().instructionFor(skill);
        QStringList order{row.identity,
                          "When generating or editing code:",
                          "## Engineering judgment (always apply)",
                          "### Project README (`README.md`",
                          "## SECURITY",
                          "Be precise and actionable",
                          QString::fromUtf8("## Development chat UX (Orvane — REQUIRED in chat panel)"),
                          "pending: " + row.verifyStep,
                          "done: " + row.verifyStep,
                          designBrief,
                          "## REQUIRED response format (Orvane Rezidez)",
                          "Do NOT skip agent tool edits",
                          documentation,
                          "## Conversational discipline",
                          "## Agent execution discipline",
                          "## Agent tools override (binding)"};
        // The three web markers go in after "Be precise and actionable", which is at index 5.
        // Inserting at 6, 7 and 8 in rising order keeps them in sequence, and the list grows from
        // 16 to 19 markers.
        if (!row.stackOverlay.isEmpty()) {
            order.insert(6, "creation (");
            order.insert(7, row.stackOverlay);
            order.insert(8, "**Tier lock:** user chose");
        }
        // Each search starts where the last match ended, so a marker that appears only earlier in
        // the text counts as missing. After a miss the position stays put and the remaining
        // markers are still checked.
        qsizetype at = 0;
        for (const QString& marker : order) {
            const qsizetype found = text.indexOf(marker, at);
            EXPECT_GE(found, 0) << marker.toStdString();
            if (found >= 0)
                at = found + marker.size();
        }
        // The tier lock belongs to the web rows, and the sample path in the status example follows
        // the stack.
        if (row.stackOverlay.isEmpty()) {
            EXPECT_FALSE(text.contains("Tier lock"));
            EXPECT_TRUE(text.contains("pending: Explore " + QString::fromUtf8("— lib/view/first_view.dart")));
        } else {
            EXPECT_TRUE(text.contains("pending: Explore " + QString::fromUtf8("— app/page.tsx")));
        }
        EXPECT_EQ(text.count("\n---\n\n# Complete Orvane skill documentation"), 1);
    }
}

} // namespace
