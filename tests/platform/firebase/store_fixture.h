#pragma once
// A document store over a temporary file, on the manual clock, with a store
// acting with service rights for setting up and checking data.

#include "firebase/store/local_document_backend.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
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
        service = backend->storeActingAs(ActingUser::service());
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

} // namespace store_test
