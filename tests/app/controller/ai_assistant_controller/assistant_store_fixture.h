#pragma once
// The assistant's tests over the local store: CRUDFirestore reaches it through
// a store whose queries a test can hold and whose writes it can fail, HOME is
// a temporary folder (transcript files land there), and the key-value store
// is open.

#include "app/remote/firebase/crud_firestore/crud_fixture.h"
#include "controller/app_controllers/app_controllers.h"

#include "infra/locale/get_storage_helper.h"
#include "support/latency_document_store.h"
#include "support/scoped_home.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>

class AssistantStoreFixture : public crud_test::CrudFixture {
protected:
    void SetUp() override
    {
        CrudFixture::SetUp();
        ASSERT_TRUE(home.isValid());
        m_home.emplace(home.path());
        latency = std::make_shared<LatencyDocumentStore>(service);
        useStore(latency);
        runTask(appContainer().read(localKeyValueStore).init());
    }
    void TearDown() override
    {
        m_home.reset();
        CrudFixture::TearDown();
    }

    QTemporaryDir home;
    std::shared_ptr<LatencyDocumentStore> latency;

private:
    std::optional<ScopedHome> m_home;
};
