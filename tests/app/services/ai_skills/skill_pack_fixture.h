#pragma once
// The shipped skill packs seeded into a local backend, a signed-in user, and
// a skills runtime of the test's own that reads them.

#include "platform/local_backend/local_backend_fixture.h"

#include "firebase/files/local_file_backend.h"
#include "firebase/store/local_document_backend.h"
#include "orvane/platform/firebase/file_store.h"
#include "services/ai/context/orvane_skill_pack_seeder.h"
#include "infra/async/shared_future.h"
#include "support/ai/skill_runtime_over_app_files.h"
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
        readSkillsFromAppFiles(runtime);
    }
    void TearDown() override
    {
        OrvaneSkillSystemPrompt::Testing::holdBuilds(prompt(), std::nullopt);
        runtime.projectLoader().clearForClosedProject();
        LocalBackendFixture::TearDown();
    }

    OrvaneSkillSystemPrompt& prompt() { return runtime.prompt(); }

    // Opens a project of the type: its skills are loaded.
    void open(const QString& type)
    {
        runTask(runtime.projectLoader().preloadForOpenProject(true, QStringLiteral("p-") + type, type));
        ASSERT_TRUE(runtime.projectLoader().isLoaded());
    }

    OrvaneSkillRuntime runtime;
};
