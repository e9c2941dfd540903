// The cloud document store beside the embedded one, on the same data in the
// same run: a query page of 10 documents, a listener's first snapshot, and
// 1,000 writes committed in batches of 250 (then read back: none lost, none
// twice). The cloud store talks gRPC on 127.0.0.1 to the test server of the
// document service's protocol, which serves from an embedded store, so its
// figures are the embedded ones plus the protocol's cost (encoding, the call,
// the stream). Prints medians of the rounds in milliseconds and their ratio.
//
// The page is the "bench" entry of the document table the stores' tests share
// (tests/platform/firebase/document_cases.json). The official Node client
// queries it and listens to it too, against the same server, when node and the
// client (.cache/firestore_client, installed by ./dev) are there: its figures
// stand beside the cloud store's with the cloud store's ratio to them.

#include "firebase/firestore/cloud_document_store.h"
#include "firebase/store/local_document_backend.h"
#include "firestore_test_server.h"
#include "support/coro_test.h"
#include "support/test_id_token_source.h"

#include "common/bench_figures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

using namespace orvane::platform::firebase;

namespace {

constexpr int documentCount = 1000;
constexpr int batchSize = 250;
constexpr int rounds = 30;

const QString casesFile = QStringLiteral(ORVANE_SOURCE_ROOT "/tests/platform/firebase/document_cases.json");

QJsonObject pageSpec()
{
    QFile file(casesFile);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the document table cannot be read");
    return QJsonDocument::fromJson(file.readAll()).object().value("bench").toObject().value("pageQuery").toObject();
}

// The table's page query (equality filters, orderings and a limit) on `collection`.
Query pageQuery(const QString& collection)
{
    static const QJsonObject spec = pageSpec();
    Query query(collection);
    for (const QJsonValue& filter : spec.value("where").toArray()) {
        const QJsonArray parts = filter.toArray();
        if (parts.at(1).toString() != "==")
            throw std::runtime_error("the page query's filters are equalities");
        query.where(parts.at(0).toString(), FilterOperator::Equal, parts.at(2).toVariant());
    }
    for (const QJsonValue& order : spec.value("orderBy").toArray())
        query.orderBy(order.toArray().at(0).toString(), order.toArray().at(1).toString() == "desc");
    return query.limitTo(spec.value("limit").toInt());
}

// The official client's rounds against `server`; none when it cannot run here.
std::map<QString, std::vector<double>> officialClientRounds(FirestoreTestServer& server, const QString& projectId)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        std::fprintf(stderr, "the official client's figures are left out: node is not installed\n");
        return {};
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIRESTORE_EMULATOR_HOST"), server.address());
    environment.insert(QStringLiteral("METADATA_SERVER_DETECTION"), QStringLiteral("none"));
    process.setProcessEnvironment(environment);
    process.start(node, {QStringLiteral(ORVANE_SOURCE_ROOT "/tests/firestore_client/bench_client.mjs"), casesFile,
                         projectId, QString::number(rounds)});
    // The server answers on this thread: events go on while the client runs.
    processEventsWhile([&] { return process.state() != QProcess::NotRunning; }, 120000);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "the official client's figures are left out: %s\n",
                     qPrintable(QString::fromUtf8(process.readAllStandardError()).trimmed()));
        return {};
    }
    std::map<QString, std::vector<double>> out;
    const QJsonObject figures = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    for (auto it = figures.begin(); it != figures.end(); ++it)
        for (const QJsonValue& ms : it.value().toArray())
            out[it.key()].push_back(ms.toDouble());
    return out;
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
    const auto official = officialClientRounds(server, config.projectId);
    std::printf("%-28s %12s %12s %8s %16s %10s\n", "median of rounds (ms)", "embedded", "cloud", "ratio",
                "official client", "cloud/it");
    for (const auto& [what, sides] : figures) {
        const double embedded = median(sides.at(QStringLiteral("embedded")));
        const double cloud = median(sides.at(QStringLiteral("cloud")));
        std::printf("%-28s %12.3f %12.3f %7.2fx", qPrintable(what), embedded, cloud,
                    embedded > 0 ? cloud / embedded : 0.0);
        if (const auto theirs = official.find(what); theirs != official.end()) {
            const double them = median(theirs->second);
            std::printf(" %16.3f %9.2fx", them, them > 0 ? cloud / them : 0.0);
        }
        std::printf("\n");
    }
    return 0;
}
