// The built-in skill packs in the embedded backend's file store: written once,
// read back by the skill loader through the application's file store client.

#include "platform/local_backend/local_backend_fixture.h"

#include "firebase/files/local_file_backend.h"
#include "firebase/store/local_document_backend.h"
#include "orvane/platform/firebase/file_store.h"
#include "support/coro_test.h"
#include "services/project/orvane_cursor_skill_sync_helper.h"
#include "services/ai/skills/orvane_skill_content_loader.h"
#include "services/ai/skills/orvane_skill_pack_seeder.h"
#include "services/ai/skills/orvane_skill_project_loader.h"
#include "services/ai/skills/orvane_skill_section_index.h"
#include "services/ai/skills/orvane_skill_tier_catalog.h"

#include <gtest/gtest.h>

namespace {

using orvane::platform::firebase::ActingUser;

class SkillPackSeedTest : public LocalBackendFixture {
protected:
    void TearDown() override
    {
        OrvaneSkillProjectLoader::clearForClosedProject();
        LocalBackendFixture::TearDown();
    }
};

TEST_F(SkillPackSeedTest, FirstStartWritesEveryPackOnceAndProjectsLoadFromIt)
{
    auto service = backend->files()->storeActingAs(ActingUser::service());
    const int all = int(OrvaneSkillTierCatalog::allAssetPaths().size());
    EXPECT_GE(all, 150);
    EXPECT_EQ(runTask(OrvaneSkillPackSeeder::seed(service)), all);
    EXPECT_EQ(runTask(OrvaneSkillPackSeeder::seed(service)), 0) << "a later start writes nothing";

    backend->documents()->setSignedInUid("u1");
    for (const char* type : {"web_basic", "web_premium", "web_scroll", "flutter_app", "flutter_game"}) {
        runTask(OrvaneSkillProjectLoader::preloadForOpenProject(true, QStringLiteral("p-") + type, type));
        EXPECT_TRUE(OrvaneSkillProjectLoader::isLoaded()) << type;
    }
    runTask(OrvaneSkillProjectLoader::preloadForOpenProject(true, "p-web", "web_basic"));
    const auto sections = OrvaneSkillSectionIndex::instance().sectionsFor("web_skill");
    QStringList keys;
    for (const auto& section : sections)
        keys.append(section.key());
    EXPECT_TRUE(keys.contains("core#stack"));
    EXPECT_TRUE(keys.contains("featureDocs#budgets"));
    EXPECT_TRUE(keys.contains("ui#tokens-css"));
}

TEST(SkillPackTexts, EveryTierOfTheWebPackHasWrittenGuidanceInSections)
{
    for (const char* tier : {"core", "scaffold", "featureDocs", "ui"}) {
        bool written = false;
        for (const auto& entry : OrvaneSkillTierCatalog::tieredAssetsFor("web_basic", "web_skill")) {
            if (entry.tier != tier || !OrvaneSkillPackSeeder::guidanceFor(entry.assetPath))
                continue;
            written = true;
            const QString text = *OrvaneSkillPackSeeder::guidanceFor(entry.assetPath);
            if (entry.assetPath.endsWith(".md")) {
                EXPECT_GE(OrvaneSkillSectionIndex::splitAsset(text, entry.assetPath, "web_skill", tier).size(), 2)
                    << entry.assetPath.toStdString();
            }
            EXPECT_FALSE(OrvaneCursorSkillSyncHelper::isOrvaneLeakText(text)) << entry.assetPath.toStdString();
        }
        EXPECT_TRUE(written) << tier;
    }
    for (const QString& path : OrvaneSkillTierCatalog::allAssetPaths())
        EXPECT_FALSE(OrvaneSkillPackSeeder::textFor(path).trimmed().isEmpty()) << path.toStdString();
}

} // namespace
