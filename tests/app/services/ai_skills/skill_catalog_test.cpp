// The skill tables: tier lists and cloud paths, the option table, the section
// policy and budget fit, the composer texts, and the confidentiality tests.

#include "services/project/ai_confidential_asset_catalog.h"
#include "services/ai/context/ai_custom_skill_helper.h"
#include "services/ai/core/ai_turn_plan.h"
#include "services/project/orvane_cursor_skill_sync_helper.h"
#include "services/ai/context/ai_skill_catalog.h"
#include "services/ai/context/ai_skill_section_policy.h"
#include "services/ai/context/orvane_skill_project_loader.h"
#include "services/ai/context/orvane_skill_tier_catalog.h"

#include <gtest/gtest.h>

namespace {

QStringList tiersOf(const QList<OrvaneSkillTierAssetEntry>& entries)
{
    QStringList tiers;
    for (const auto& entry : entries)
        tiers.append(entry.tier);
    return tiers;
}

TEST(SkillTiers, ListsCountsAndTierOrder)
{
    const auto web = OrvaneSkillTierCatalog::tieredAssetsFor("web_basic", "web_skill");
    ASSERT_EQ(web.size(), 30);
    QStringList expected{"core", "core", "scaffold", "featureDocs", "featureDocs", "featureDocs", "featureDocs"};
    for (int i = 0; i < 23; ++i)
        expected.append("ui");
    EXPECT_EQ(tiersOf(web), expected);
    EXPECT_EQ(web.first().assetPath, "assets/skills/web/SKILL.md");
    EXPECT_EQ(OrvaneSkillTierCatalog::tieredAssetsFor("flutter_app", "web_skill"), web) << "whatever the type";

    struct Row {
        QString type;
        QString base;
    };
    for (const Row& row : {Row{"flutter_game", "assets/skills/flutter/game/"}, Row{"web_basic", "assets/skills/flutter/app/"},
                           Row{"", "assets/skills/flutter/app/"}, Row{"nonsense", "assets/skills/flutter/app/"}}) {
        const auto flutter = OrvaneSkillTierCatalog::tieredAssetsFor(row.type, "flutter_skill");
        ASSERT_EQ(flutter.size(), 56) << row.type.toStdString();
        EXPECT_EQ(flutter.first().assetPath, row.base + "SKILL.md");
        EXPECT_EQ(flutter.last().assetPath, row.base + "templates/widgets/buttons/animated_button.dart.txt");
        QStringList order = tiersOf(flutter);
        order.removeDuplicates();
        EXPECT_EQ(order, (QStringList{"core", "bootstrap", "scaffold", "infra", "featureDocs", "functions", "utils", "ui"}));
    }

    const auto game = OrvaneSkillTierCatalog::tieredAssetsFor("web_basic", "ux_ui_game_skill");
    ASSERT_EQ(game.size(), 1);
    EXPECT_EQ(game.first(), (OrvaneSkillTierAssetEntry{"core", "assets/skills/flutter/game/ux_ui.md"}));
    EXPECT_EQ(OrvaneSkillTierCatalog::tieredAssetsFor("", "ux_ui_web_basic_skill").size(), 14);
    EXPECT_TRUE(OrvaneSkillTierCatalog::tieredAssetsFor("", "user:brand").isEmpty());
    EXPECT_TRUE(OrvaneSkillTierCatalog::tieredAssetsFor("", "").isEmpty());
    EXPECT_EQ(OrvaneSkillTierCatalog::profileFor("", "user:brand"), std::nullopt);
    EXPECT_EQ(toString(OrvaneSkillTier::featureDocs), "OrvaneSkillTier.featureDocs");
    EXPECT_EQ(toString(OrvaneSkillProfile::flutterGame), "OrvaneSkillProfile.flutterGame");
}

TEST(SkillTiers, PathsMapIntoTheStoreAndRefuseOthers)
{
    const QString messy = " assets\\skills\\web\\SKILL.md  ";
    EXPECT_EQ(OrvaneSkillCloudPaths::normalizeAssetPath(messy), "assets/skills/web/SKILL.md");
    EXPECT_TRUE(OrvaneSkillCloudPaths::isSkillAssetPath(messy));
    EXPECT_EQ(OrvaneSkillCloudPaths::storagePathForAsset(messy), "Skills/web/SKILL.md");
    EXPECT_EQ(OrvaneSkillCloudPaths::localRelativeForAsset(messy), "web/SKILL.md");

    EXPECT_FALSE(OrvaneSkillCloudPaths::isSkillAssetPath("lib/main.dart"));
    for (const auto& map : {&OrvaneSkillCloudPaths::storagePathForAsset, &OrvaneSkillCloudPaths::localRelativeForAsset}) {
        try {
            map("lib/main.dart");
            ADD_FAILURE() << "no error";
        } catch (const OrvaneSkillPathError& error) {
            EXPECT_EQ(error.name(), "assetPath");
            EXPECT_EQ(error.message(), "must start with assets/skills/");
            EXPECT_EQ(error.value(), "lib/main.dart");
        }
    }
}

TEST(SkillProjectLoader, AssetSetsOfEachProjectType)
{
    struct Row {
        const char* type;
        QStringList skills;
        int assets;
    };
    const std::vector<Row> rows = {
        // The documents the packs ship: the add-ons hold none yet.
        {"flutter_app", {"flutter_skill", "ux_ui_app_skill"}, 4},
        {"flutter_game", {"flutter_skill", "ux_ui_game_skill"}, 2},
        {"web_premium", {"web_skill", "ux_ui_web_skill"}, 8},
        {"web_basic", {"web_skill", "ux_ui_web_basic_skill"}, 8},
        {"web_scroll", {"web_skill", "ux_ui_web_cinematic_skill"}, 8},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(OrvaneSkillProjectLoader::skillIdsForProjectType(row.type), row.skills) << row.type;
        EXPECT_EQ(OrvaneSkillProjectLoader::assetPathsFor(row.type, row.skills).size(), row.assets) << row.type;
    }
}

TEST(SkillCatalog, OptionLookupFallsBackAsTheTableSays)
{
    EXPECT_EQ(AiSkillCatalog::optionFor("").label, "None");
    const AiSkillOption custom = AiSkillCatalog::optionFor("user:   ");
    EXPECT_EQ(custom.label, "Custom");
    EXPECT_EQ(custom.kind, AiSkillKind::addon);
    EXPECT_EQ(AiSkillCatalog::optionFor("user: Brand ").label, "Brand");
    EXPECT_EQ(AiSkillCatalog::optionFor("web_skill").label, "Web (static sites)");
    EXPECT_EQ(AiSkillCatalog::optionFor("no_such_skill").label, "Flutter App (Riverpod)");
    EXPECT_EQ(AiSkillCatalog::optionFor("design_skill").visibleToRoles,
              (QList<UserRole>{UserRole::admin, UserRole::superAdmin}));
    EXPECT_EQ(AiSkillCatalog::primaryManualSelectable().size(), 3);
    EXPECT_EQ(AiSkillCatalog::addons().size(), 7);
    EXPECT_EQ(AiSkillCatalog::primarySkillIdForProject("bogus"), "flutter_skill");
}

TEST(SkillPolicy, TagsByModeFileCountAndSkill)
{
    struct Row {
        AiAgentMode mode;
        const char* type;
        int files;
        const char* skill;
        QStringList tags;
    };
    const std::vector<Row> rows = {
        {AiAgentMode::ask, "flutter_app", 3, "flutter_skill", {"core"}},
        {AiAgentMode::plan, "web_basic", 3, "web_skill", {"core", "architecture"}},
        {AiAgentMode::debug, "flutter_app", 30, "flutter_skill", {"core", "verify", "architecture", "infra"}},
        {AiAgentMode::debug, "web_basic", 30, "web_skill", {"core", "verify", "architecture"}},
        {AiAgentMode::agent, "flutter_app", 0, "flutter_skill", {"core", "verify"}},
        {AiAgentMode::agent, "flutter_app", 8, "flutter_skill", {"core", "verify"}},
        {AiAgentMode::agent, "flutter_app", 1, "flutter_skill",
         {"core", "verify", "architecture", "scaffold", "bootstrap", "functions"}},
        {AiAgentMode::agent, "flutter_game", 7, "flutter_skill",
         {"core", "verify", "architecture", "scaffold", "bootstrap", "functions"}},
        {AiAgentMode::agent, "web_premium", 7, "web_skill", {"core", "verify", "architecture", "scaffold", "bootstrap"}},
        {AiAgentMode::agent, "web_premium", 20, "ux_ui_web_skill", {"core", "verify", "ux", "ui"}},
        {AiAgentMode::multitask, "web_premium", 20, "threejs_skill", {"core", "verify", "threejs", "ui"}},
    };
    for (const Row& row : rows) {
        AiSkillTurnSignals turn;
        turn.mode = row.mode;
        turn.projectTypeId = row.type;
        turn.projectFileCount = row.files;
        EXPECT_EQ(AiSkillSectionPolicy::tagsFor(turn, row.skill), row.tags)
            << int(row.mode) << " " << row.type << " " << row.files << " " << row.skill;
    }
    AiSkillTurnSignals max;
    max.mode = AiAgentMode::ask;
    max.fullDesignContext = true;
    EXPECT_EQ(AiSkillSectionPolicy::tagsFor(max, "web_skill").size(), 11);

    AiSkillTurnSignals brief;
    brief.mode = AiAgentMode::agent;
    EXPECT_TRUE(brief.designBriefRequired()) << "an empty type counts as a Flutter app";
    brief.mode = AiAgentMode::debug;
    EXPECT_FALSE(brief.designBriefRequired());
}

OrvaneSkillSection section(const char* tier, const char* path, int tokens, QStringList tags = {})
{
    return OrvaneSkillSection{"s", tier, path, QString::fromLatin1(path).section('/', -1), "", tokens, tags};
}

QStringList pathsOf(const QList<OrvaneSkillSection>& sections)
{
    QStringList paths;
    for (const auto& s : sections)
        paths.append(s.assetPath.section('/', -1));
    return paths;
}

TEST(SkillPolicy, BudgetFitDropsTemplatesThenNonCoreFromTheEnd)
{
    const QList<OrvaneSkillSection> sections = {
        section("core", "a/SKILL.md", 100, {"core"}),
        section("ui", "a/visual_design.md", 100, {"ui"}),
        section("featureDocs", "a/architecture.md", 100, {"architecture"}),
        section("ui", "a/t1.css.txt", 100, {"ui"}),
        section("featureDocs", "a/performance.md", 100, {"architecture"}),
        section("ui", "a/t2.js.txt", 100, {"ui"}),
    };
    EXPECT_EQ(AiSkillSectionResolver::fitToBudget(false, sections, 600).size(), 6) << "within budget: unchanged";
    EXPECT_EQ(pathsOf(AiSkillSectionResolver::fitToBudget(false, sections, 400)),
              (QStringList{"SKILL.md", "visual_design.md", "architecture.md", "performance.md"}))
        << "templates go first, from the end";
    EXPECT_EQ(pathsOf(AiSkillSectionResolver::fitToBudget(false, sections, 200)),
              (QStringList{"SKILL.md", "visual_design.md"}))
        << "then other sections from the end until the budget holds";
    EXPECT_EQ(pathsOf(AiSkillSectionResolver::fitToBudget(false, sections, 50)), QStringList{"SKILL.md"})
        << "core stays even over budget";
    EXPECT_EQ(pathsOf(AiSkillSectionResolver::fitToBudget(true, sections, 50)),
              (QStringList{"SKILL.md", "visual_design.md"}))
        << "a design brief keeps the design sections";
}

TEST(SkillAutoInfo, ComposerLabelAndGuidanceLines)
{
    const QList<AiCustomSkill> discovered = {{"brand", "Brand", false}, {"layers", "Layers", true}};
    EXPECT_EQ(AiSkillAutoInfo::composerLabel({}, {}, true, "web_basic"), "Basic Web standards");
    EXPECT_EQ(AiSkillAutoInfo::composerLabel(discovered, {"brand", "layers"}, false, "web_basic"), "2 custom");
    EXPECT_EQ(AiSkillAutoInfo::composerLabel(discovered, {"gone", "brand"}, true, "flutter_game"),
              QString::fromUtf8("Game standards \u00B7 Brand"));
    EXPECT_EQ(AiSkillAutoInfo::composerLabel(discovered, {"gone"}, false, ""), "No standards");
    EXPECT_EQ(AiSkillAutoInfo::projectStandardsLabel("web_scroll"), "Cinematic Web standards");
    EXPECT_EQ(AiSkillAutoInfo::projectStandardsLabel(""), "App standards");

    EXPECT_EQ(AiSkillAutoInfo::guidanceStatusLines(discovered, {"layers", "gone"}, true, "web_premium"),
              (QStringList{QString::fromUtf8("Premium Web standards \u2014 architecture, UX, and design rules."),
                           "Custom structure: Layers", "Custom design: gone"}));
    EXPECT_EQ(AiSkillAutoInfo::guidanceStatusLines({}, {}, false, ""),
              (QStringList{"Built-in Orvane standards are off for this project.",
                           QString::fromUtf8("Only general assistant behavior \u2014 no project standards.")}));
}

TEST(ConfidentialMaterial, LeakPathsTextsAndConfidentialPaths)
{
    using namespace OrvaneCursorSkillSyncHelper;
    struct Row {
        const char* path;
        bool leak;
        bool confidential;
    };
    const std::vector<Row> rows = {
        {".cursor/skills/web-skill/SKILL.md", true, true},
        {".cursor/skills/UX_UI_app/notes.md", true, true},
        {".cursor/skills/orvane", true, true},
        {".cursor/AGENTS.md", true, false},
        {".cursor/skills/brand-voice/SKILL.md", false, false},
        {"AGENTS.md", false, false},
        {".cursor/rules/orvane-standards.mdc", true, false},
        {".cursor/rules/team.mdc", false, false},
        {"assets/skills", true, true},
        {"assets\\skills\\web", true, true},
        {"/Users/a/Documents/Skills/web/x.md", false, true},
        {"lib/orvane_skill/x.dart", false, true},
        {"lib/skills/x.dart", false, false},
        {"  ", false, false},
        {" .cursor/AGENTS.md", true, false},
        {"ASSETS/Skills/web", true, true},
        {"lib/Orvane-SKILLS/x.md", false, true},
        {"lib/skil/orvane_skil/x.dart", false, false},
        {"lib/orvane_\u017Fkill/x.dart", false, true}, // the long s matches "s" in any case
    };
    for (const Row& row : rows) {
        EXPECT_EQ(isOrvaneLeakPath(row.path), row.leak) << row.path;
        EXPECT_EQ(AiConfidentialAssetCatalog::isConfidentialPath(row.path), row.confidential) << row.path;
    }

    EXPECT_TRUE(isOrvaneLeakText(QString::fromUtf8("\n\n# Managed by Orvane Rezidez \u2014 do not edit by hand\nx")));
    EXPECT_TRUE(isOrvaneLeakText("Follow the ORVANE VERIFY POLICY."));
    EXPECT_TRUE(isOrvaneLeakText("Lock family **`product-scroll`** now"));
    EXPECT_TRUE(isOrvaneLeakText("call orvane_verify after edits"));
    EXPECT_FALSE(isOrvaneLeakText("call orvane_verifying after edits"));
    EXPECT_FALSE(isOrvaneLeakText("   "));
    EXPECT_FALSE(isOrvaneLeakText("# Brand voice\nWrite warmly."));

    EXPECT_TRUE(shouldHideLeakedSkill("Flutter-App-Skill", "x/SKILL.md"));
    EXPECT_TRUE(shouldHideLeakedSkill("brand", ".cursor/skills/web_skill/SKILL.md"));
    EXPECT_TRUE(shouldHideLeakedSkill("brand", "x/SKILL.md", QStringLiteral("Orvane private standards")));
    EXPECT_FALSE(shouldHideLeakedSkill("brand", ".cursor/skills/brand/SKILL.md", QStringLiteral("# Brand")));

    const QString prompt = AiConfidentialAssetCatalog::readOnlyPromptSection();
    EXPECT_TRUE(prompt.startsWith(QString::fromUtf8("### Confidential skill packs \u2014 READ ONLY (even the signed-in owner)")));
    EXPECT_TRUE(prompt.contains("- Web standards (`web_skill`)\n"));
    EXPECT_EQ(AiConfidentialAssetCatalog::packs().size(), 9);
    EXPECT_TRUE(prompt.contains("**Hard rules (no exceptions, no \"it's my PC\"):**"));
}

} // namespace
