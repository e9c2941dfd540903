#pragma once
// The shipped skill packs seeded into a local backend, a signed-in user, and
// the skill system prompt forgotten before and after each test.

#include "platform/local_backend/local_backend_fixture.h"

#include "firebase/files/local_file_backend.h"
#include "firebase/store/local_document_backend.h"
#include "orvane/platform/firebase/file_store.h"
#include "services/ai/context/orvane_skill_pack_seeder.h"
#include "services/ai/context/orvane_skill_project_loader.h"
#include "services/ai/context/orvane_skill_system_prompt.h"
#include "infra/async/shared_future.h"
#include "support/coro_test.h"

#include <gtest/gtest.h>

class SkillPackFixture : public LocalBackendFixture {
protected:
    void SetUp() override
    {
        LocalBackendFixture::SetUp();
        auto service = backend->files()->storeActingAs(orvane::platform::firebase::ActingUser::service());
        runTask(OrvaneSkillPackSeeder::seed(service));
        backend->documents()->setSignedInUid("u1");
        OrvaneSkillSystemPrompt::Testing::reset(prompt());
    }
    void TearDown() override
    {
        OrvaneSkillSystemPrompt::Testing::holdBuilds(prompt(), std::nullopt);
        OrvaneSkillSystemPrompt::Testing::reset(prompt());
        OrvaneSkillProjectLoader::clearForClosedProject();
        LocalBackendFixture::TearDown();
    }

    static OrvaneSkillSystemPrompt& prompt() { return OrvaneSkillSystemPrompt::instance(); }

    // Opens a project of the type: its skills are loaded.
    void open(const QString& type)
    {
        runTask(OrvaneSkillProjectLoader::preloadForOpenProject(true, QStringLiteral("p-") + type, type));
        ASSERT_TRUE(OrvaneSkillProjectLoader::isLoaded());
    }
};
