// The cloud document store beside the embedded one, on the same data in the
// same run: a query page of 10 documents, a listener's first snapshot, and
// 1,000 writes committed in batches of 250 (then read back: none lost, none
// twice). The cloud store talks gRPC on 127.0.0.1 to the test server of the
// document service's protocol, which serves from an embedded store, so its
// figures are the embedded ones plus the protocol's cost (encoding, the call,
// the stream). Prints medians of the rounds in milliseconds and their ratio.

#include "firebase/firestore/cloud_document_store.h"
#include "firebase/store/local_document_backend.h"
#include "firestore_test_server.h"
#include "support/coro_test.h"
#include "support/test_id_token_source.h"

#include "common/bench_figures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

using namespace orvane::platform::firebase;

namespace {

constexpr int documentCount = 1000;
constexpr int batchSize = 250;
constexpr int rounds = 30;

Query pageQuery(const QString& collection)
{
    return Query(collection).where("group", FilterOperator::Equal, 3).orderBy("at", true).limitTo(10);
}

double writeThousand(DocumentStore& store, const QString& collection)
{
    QElapsedTimer timer;
    timer.start();
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    WriteBatch batch;
    for (int i = 0; i < documentCount; ++i) {
        batch.set(QStringLiteral("%1/d%2").arg(collection).arg(i, 4, 10, QLatin1Char('0')),
                  {{"i", i}, {"group", i % 10}, {"at", start.addSecs(i)}});
        if (batch.operations().size() == batchSize) {
            if (!runTask(store.commitBatch(batch)))
                throw std::runtime_error("a batch failed");
            batch = WriteBatch();
        }
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    auto all = runTask(store.runQuery(Query(collection).orderBy("i")));
    if (!all || all.value().documents.size() != documentCount)
        throw std::runtime_error("documents were lost or repeated");
    for (int i = 0; i < documentCount; ++i) {
        if (all.value().documents.at(i).data.value("i").toInt() != i)
            throw std::runtime_error("documents were lost or repeated");
    }
    return ms;
}

double queryPage(DocumentStore& store, const QString& collection)
{
    QElapsedTimer timer;
    timer.start();
    auto page = runTask(store.runQuery(pageQuery(collection)));
    if (!page || page.value().documents.size() != 10)
        throw std::runtime_error("the page query failed");
    return double(timer.nsecsElapsed()) / 1e6;
}

double firstSnapshot(DocumentStore& store, const QString& collection)
{
    QElapsedTimer timer;
    timer.start();
    bool seen = false;
    auto registration = store.listenQuery(pageQuery(collection), [&](const StoreResult<QuerySnapshot>& event) {
        if (!event || event.value().documents.size() != 10)
            throw std::runtime_error("the listener failed");
        seen = true;
    });
    if (!processEventsWhile([&] { return !seen; }))
        throw std::runtime_error("no first snapshot");
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    auto opened = LocalDocumentBackend::open(dir.filePath(QStringLiteral("bench.sqlite")));
    if (!opened) {
        std::fprintf(stderr, "%s\n", qPrintable(opened.error().toString()));
        return 1;
    }
    auto backend = opened.value();
    FirestoreTestServer server(backend, QStringLiteral("demo-orvane"));
    auto tokens = std::make_shared<TestIdTokenSource>();
    tokens->signedIn = true;
    tokens->token = QStringLiteral("owner");
    CloudDocumentStoreConfig config;
    config.projectId = QStringLiteral("demo-orvane");
    config.emulatorHost = server.address();
    config.idTokens = tokens;
    const std::map<QString, std::shared_ptr<DocumentStore>> stores{
        {QStringLiteral("embedded"), backend->storeActingAs(ActingUser::service())},
        {QStringLiteral("cloud"), createCloudDocumentStore(config)},
    };

    std::map<QString, std::map<QString, std::vector<double>>> figures;
    try {
        for (const auto& [name, store] : stores)
            figures[QStringLiteral("1,000 writes in batches")][name].push_back(writeThousand(*store, "Bulk_" + name));
        for (int round = 0; round < rounds; ++round) {
            for (const auto& [name, store] : stores) {
                figures[QStringLiteral("query page of 10")][name].push_back(queryPage(*store, "Bulk_embedded"));
                figures[QStringLiteral("listener's first snapshot")][name].push_back(
                    firstSnapshot(*store, "Bulk_embedded"));
            }
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    std::printf("%-28s %12s %12s %8s\n", "median of rounds (ms)", "embedded", "cloud", "ratio");
    for (const auto& [what, sides] : figures) {
        const double embedded = median(sides.at(QStringLiteral("embedded")));
        const double cloud = median(sides.at(QStringLiteral("cloud")));
        std::printf("%-28s %12.3f %12.3f %7.2fx\n", qPrintable(what), embedded, cloud,
                    embedded > 0 ? cloud / embedded : 0.0);
    }
    return 0;
}
