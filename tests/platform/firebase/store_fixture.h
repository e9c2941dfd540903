#pragma once
// A document store over a temporary file, on the manual clock, with a store
// acting with service rights for setting up and checking data.
//
// StoreContract runs the same tests against every implementation of the
// store: the embedded one, and the cloud one talking to a server of the
// document service's protocol (over another embedded store) on 127.0.0.1.

#include "firebase/firestore/cloud_document_store.h"
#include "firebase/store/local_document_backend.h"
#include "firestore_test_server.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/test_id_token_source.h"
#include "infra/clock/app_store_clock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace store_test {

using namespace orvane::platform::firebase;

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        auto opened = LocalDocumentBackend::open(dir.filePath(QStringLiteral("documents.sqlite")), appStoreClock());
        ASSERT_TRUE(opened.ok()) << qPrintable(opened.error().toString());
        backend = opened.value();
        service = storeFor(ActingUser::service());
    }

    // A store acting for `user`.
    virtual std::shared_ptr<DocumentStore> storeFor(const ActingUser& user) { return backend->storeActingAs(user); }

    // Lets what listeners are sent arrive; `until` ends the wait early.
    virtual void settle(const std::function<bool()>& until = {})
    {
        (void)until;
        drainEvents();
    }

    void put(const QString& path, const QVariantMap& data)
    {
        auto written = runTask(service->setDocument(path, data));
        ASSERT_TRUE(written.ok()) << qPrintable(written.error().toString());
    }

    QVariantMap read(const QString& path)
    {
        auto snapshot = runTask(service->getDocument(path));
        EXPECT_TRUE(snapshot.ok());
        return snapshot ? snapshot.value().data : QVariantMap();
    }

    static QStringList ids(const StoreResult<QuerySnapshot>& result)
    {
        if (!result)
            return {QStringLiteral("error: ") + result.error().codeText()};
        QStringList out;
        for (const DocumentSnapshot& document : result.value().documents)
            out << document.id;
        return out;
    }

    QTemporaryDir dir;
    FakeClock clock;
    FakeClockScope clockScope{clock};
    std::shared_ptr<LocalDocumentBackend> backend;
    std::shared_ptr<DocumentStore> service;
};

enum class StoreKind { Embedded, Cloud };

class StoreContract : public StoreFixture, public ::testing::WithParamInterface<StoreKind> {
protected:
    static constexpr const char* projectId = "demo-orvane";

    void SetUp() override
    {
        StoreFixture::SetUp();
        if (GetParam() == StoreKind::Cloud) {
            server = std::make_unique<FirestoreTestServer>(backend, QString::fromLatin1(projectId));
            service = storeFor(ActingUser::service());
        }
    }

    std::shared_ptr<DocumentStore> storeFor(const ActingUser& user) override
    {
        if (GetParam() == StoreKind::Embedded || !server)
            return StoreFixture::storeFor(user);
        auto tokens = std::make_shared<TestIdTokenSource>();
        tokens->signedIn = user.kind() != ActingUser::Kind::SignedOut;
        tokens->token = user.isService() ? QStringLiteral("owner") : FirestoreTestServer::tokenFor(user.uid());
        return cloudStoreWith(tokens);
    }

    // A cloud store on the test server whose calls carry `tokens`' tokens.
    std::shared_ptr<DocumentStore> cloudStoreWith(std::shared_ptr<FirebaseIdTokenSource> tokens)
    {
        CloudDocumentStoreConfig config;
        config.projectId = QString::fromLatin1(projectId);
        config.emulatorHost = server->address();
        config.idTokens = std::move(tokens);
        config.clock = appStoreClock();
        return createCloudDocumentStore(config);
    }

    void settle(const std::function<bool()>& until = {}) override
    {
        if (GetParam() == StoreKind::Embedded) {
            drainEvents();
            return;
        }
        // Over the network: wait for what is expected; with nothing expected,
        // give the streams a moment to show that nothing more comes.
        if (until) {
            processEventsWhile([&] { return !until(); });
            return;
        }
        QElapsedTimer elapsed;
        elapsed.start();
        processEventsWhile([&] { return elapsed.elapsed() < 300; });
    }

    std::unique_ptr<FirestoreTestServer> server;
};

inline std::string storeKindName(const ::testing::TestParamInfo<StoreKind>& info)
{
    return info.param == StoreKind::Embedded ? "Embedded" : "Cloud";
}

} // namespace store_test

// Runs the suite's TEST_Ps against every store implementation.
#define STORE_CONTRACT_SUITE(Suite)                                                                                    \
    INSTANTIATE_TEST_SUITE_P(Stores, Suite,                                                                            \
                             ::testing::Values(store_test::StoreKind::Embedded, store_test::StoreKind::Cloud),         \
                             store_test::storeKindName)
