// The built-in skill packs in the embedded backend's file store: written once,
// read back by the skill loader through the application's file store client.

#include "platform/local_backend/local_backend_fixture.h"

#include "firebase/files/local_file_backend.h"
#include "firebase/store/local_document_backend.h"
#include "orvane/platform/firebase/file_store.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/message_capture.h"
#include "services/project/orvane_cursor_skill_sync_helper.h"
#include "services/ai/context/orvane_skill_pack_seeder.h"
#include "services/ai/context/orvane_skill_tier_catalog.h"
#include "support/ai/skill_runtime_over_app_files.h"

#include <gtest/gtest.h>

namespace {

using orvane::platform::firebase::ActingUser;

// Runs the seeder against the embedded backend's file store and reads the packs back through a
// skills runtime of the test's own. Writing and reading use different identities: the seeder gets
// a store acting as the service, while the loader reads as the signed-in user, so a test must sign
// a user in before it loads a skill.
class SkillPackSeedTest : public LocalBackendFixture {
protected:
    void SetUp() override
    {
        LocalBackendFixture::SetUp();
        // Comes after the base set-up, which creates the backend that the runtime will read from.
        readSkillsFromAppFiles(runtime);
    }
    void TearDown() override
    {
        // The project is closed while the backend still exists, in the reverse order of SetUp().
        runtime.projectLoader().clearForClosedProject();
        LocalBackendFixture::TearDown();
    }

    OrvaneSkillRuntime runtime;
};

// The catalog also lists assets that have no written guidance. Those are never seeded, so the
// expected counts come from this filtered list and not from the catalog's size.
QStringList shippedPaths()
{
    QStringList paths;
    for (const QString& path : OrvaneSkillTierCatalog::allAssetPaths())
        if (OrvaneSkillPackSeeder::guidanceFor(path))
            paths.append(path);
    return paths;
}

TEST_F(SkillPackSeedTest, FirstStartWritesTheShippedPacksOnceAndTurnsGetOnlyWrittenGuidance)
{
    auto service = backend->files()->storeActingAs(ActingUser::service());
    // seed() returns the number of documents it wrote, so the second call's 0 shows that it
    // recognises its own earlier work.
    EXPECT_EQ(runTask(OrvaneSkillPackSeeder::seed(service)), shippedPaths().size());
    EXPECT_EQ(runTask(OrvaneSkillPackSeeder::seed(service)), 0) << "a later start writes nothing";

    backend->documents()->setSignedInUid("u1");
    MessageCapture capture;
    for (const char* type : {"web_basic", "web_premium", "web_scroll", "flutter_app", "flutter_game"}) {
        SCOPED_TRACE(type);
        runTask(runtime.projectLoader().preloadForOpenProject(true, QStringLiteral("p-") + type, type));
        ASSERT_TRUE(runtime.projectLoader().isLoaded());
        const QStringList skills = OrvaneSkillProjectLoader::skillIdsForProjectType(type);
        // With at least two skills, first() and last() below are different ones: the primary skill
        // and an add-on.
        ASSERT_GE(skills.size(), 2) << "a primary skill and an add-on";
        EXPECT_FALSE(runtime.index().sectionsFor(skills.first()).isEmpty());
        // Each section must trace back to an asset with written guidance, so no text from another
        // source can end up in a turn.
        for (const QString& skill : skills)
            for (const auto& section : runtime.index().sectionsFor(skill))
                EXPECT_TRUE(OrvaneSkillPackSeeder::guidanceFor(section.assetPath)) << section.assetPath.toStdString();
        // The Flutter add-ons hold no written guidance: they are left out.
        if (QString(type).startsWith("flutter")) {
            EXPECT_TRUE(runtime.index().sectionsFor(skills.last()).isEmpty());
        }
    }
    // The index logs, among other things, duplicate section keys; silence means that the shipped
    // packs cause no such message for any of the five types.
    EXPECT_TRUE(capture.startingWith("OrvaneSkillSectionIndex").isEmpty()) << capture.messages().join('\n').toStdString();

    // The loop ended on flutter_game, so web_basic has to be opened again before its sections can
    // be looked up.
    runTask(runtime.projectLoader().preloadForOpenProject(true, "p-web", "web_basic"));
    QStringList keys;
    for (const auto& section : runtime.index().sectionsFor("web_skill"))
        keys.append(section.key());
    EXPECT_TRUE(keys.contains("core#stack"));
    EXPECT_TRUE(keys.contains("featureDocs#server-and-client-components"));
}

// A start keeps its seeding for after its first screen; a read of a pack
// before then starts the seeding and waits for it (the loader's retry would
// wait on the clock, which stands still here).
TEST_F(SkillPackSeedTest, AReaderWaitsForTheSeedingThatTheStartLeftForLater)
{
    FakeClock clock;
    FakeClockScope clockScope{clock};
    auto service = backend->files()->storeActingAs(ActingUser::service());
    OrvaneSkillPackSeeder::seedLater(service);
    EXPECT_FALSE(runTask(service->getMetadata("Skills/web/SKILL.md")).ok()) << "nothing is written before it is due";

    backend->documents()->setSignedInUid("u1");
    // Makes sure the text comes from the file store and not from RAM.
    runtime.loader().clearSession();
    auto loading = runtime.loader().loadString("assets/skills/web/SKILL.md");
    // Only real events are processed and the test clock is never advanced, so a load that needed a
    // retry would not become ready within the limit.
    ASSERT_TRUE(processEventsWhile([&] { return !loading.isReady(); }, 10000)) << "found at its first attempt";
    EXPECT_EQ(runTask(std::move(loading)), OrvaneSkillPackSeeder::guidanceFor("assets/skills/web/SKILL.md"));
    // Asking for one document was enough to have all packs written, not just that one.
    EXPECT_EQ(runTask(OrvaneSkillPackSeeder::seed(service)), 0) << "the reader's seeding wrote every pack";
}

TEST_F(SkillPackSeedTest, StandInsOfEarlierVersionsAreReplacedOrRemovedAndOtherDocumentsStay)
{
    auto service = backend->files()->storeActingAs(ActingUser::service());
    // The assertion returns from the lambda only; a failed write is reported but the test carries
    // on.
    const auto put = [&](const char* path, const QByteArray& text) {
        ASSERT_TRUE(runTask(service->putData(path, text, "text/plain", {})).ok());
    };
    const QByteArray standIn = "# SKILL.md\n\nPlaceholder document of the built-in web pack.\n\n## Purpose\nStands in.\n";
    put("Skills/web/SKILL.md", standIn);
    put("Skills/threejs/SKILL.md", "# SKILL.md\n\nPlaceholder document of the built-in threejs pack.\n\n## Rules\n- x\n");
    put("Skills/web/templates/index.html.txt", "Placeholder template index.html.txt of the built-in web pack.\n");
    put("Skills/design_skill/SKILL.md", "# Our own design rules\n\n## Colour\n- Teal.\n");

    EXPECT_EQ(runTask(OrvaneSkillPackSeeder::seed(service)), shippedPaths().size());
    // Reads at most 1 MiB.
    const auto read = [&](const char* path) { return runTask(service->getData(path, 1 << 20)); };
    EXPECT_EQ(read("Skills/web/SKILL.md").value(), OrvaneSkillPackSeeder::guidanceFor("assets/skills/web/SKILL.md")->toUtf8());
    EXPECT_FALSE(read("Skills/threejs/SKILL.md").ok());
    EXPECT_FALSE(read("Skills/web/templates/index.html.txt").ok());
    // Compared byte for byte, so even a partial rewrite of the user's own text would show.
    EXPECT_EQ(read("Skills/design_skill/SKILL.md").value(), "# Our own design rules\n\n## Colour\n- Teal.\n");
}

TEST(SkillPackTexts, EveryTierOfTheWebAndFlutterPacksHasWrittenGuidanceInSections)
{
    AiTokenEstimator tokens;
    struct Pack {
        const char* type;
        const char* skill;
        QStringList tiers;
    };
    const Pack packs[] = {
        {"web_basic", "web_skill", {"core", "scaffold", "featureDocs", "ui"}},
        {"flutter_app", "flutter_app_skill", {"core", "scaffold", "featureDocs"}},
        {"flutter_game", "flutter_game_skill", {"core", "featureDocs"}},
    };
    for (const Pack& pack : packs) {
        // Collects the tiers that occur among the shipped assets. The loop alone would not notice
        // a tier without any asset, so the check after it compares with the expected list.
        QSet<QString> written;
        for (const auto& entry : OrvaneSkillPackSeeder::shippedAssetsFor(pack.type, pack.skill)) {
            SCOPED_TRACE(entry.assetPath.toStdString());
            written.insert(entry.tier);
            // Dereferenced without a check: an asset listed as shipped must have guidance.
            const QString text = *OrvaneSkillPackSeeder::guidanceFor(entry.assetPath);
            // At least two sections, so that a turn can be given a part of the document instead of
            // all of it.
            EXPECT_GE(OrvaneSkillSectionIndex::splitAsset(tokens, text, entry.assetPath, pack.skill, entry.tier).size(), 2);
            EXPECT_FALSE(OrvaneCursorSkillSyncHelper::isOrvaneLeakText(text));
            EXPECT_FALSE(OrvaneSkillPackSeeder::isEarlierStandIn(text.toUtf8()));
        }
        for (const QString& tier : pack.tiers)
            EXPECT_TRUE(written.contains(tier)) << pack.skill << " " << tier.toStdString();
    }
}

} // namespace
