// The local document store under load: 10,000 single-document writes, and
// 1,000 filtered queries over a collection of 10,000 documents (the shapes the
// application runs: equality with ordering and limit, list membership with
// ordering, and the name-prefix range).

#include "firebase/store/local_document_backend.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>
#include <stdexcept>

using namespace orvane::platform::firebase;

namespace {

constexpr int documentCount = 10000;
constexpr int queryCount = 1000;

// The local store completes without waiting, so the task is done on return.
template <class T>
T finished(QCoro::Task<T> task)
{
    std::optional<T> result;
    auto wrapper = [&]() -> QCoro::Task<void> { result.emplace(co_await task); }();
    if (!result)
        throw std::runtime_error("the store did not complete at once");
    return std::move(*result);
}

QVariantMap documentNumber(int i)
{
    static const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return {{"status", QStringLiteral("s%1").arg(i % 10)},
            {"ownerUid", QStringLiteral("u%1").arg(i % 100)},
            {"memberUids", QVariantList{QStringLiteral("u%1").arg(i % 100), QStringLiteral("u%1").arg((i + 1) % 100)}},
            {"nameSortKey", QStringLiteral("project %1").arg(i, 5, 10, QLatin1Char('0'))},
            {"updatedAt", start.addSecs(i)},
            {"size", i},
            {"title", QStringLiteral("Document number %1 with a little text").arg(i)}};
}

struct Store {
    QTemporaryDir dir;
    std::shared_ptr<LocalDocumentBackend> backend;
    std::shared_ptr<DocumentStore> service;

    Store()
    {
        auto opened = LocalDocumentBackend::open(dir.filePath("bench.sqlite"));
        if (!opened)
            throw std::runtime_error(opened.error().toString().toStdString());
        backend = opened.value();
        service = backend->storeActingAs(ActingUser::service());
    }

    void fill(const QString& collection)
    {
        WriteBatch batch;
        for (int i = 0; i < documentCount; ++i) {
            batch.set(collection + QStringLiteral("/d%1").arg(i), documentNumber(i));
            if (batch.operations().size() == 500 || i + 1 == documentCount) {
                if (!finished(service->commitBatch(batch)))
                    throw std::runtime_error("fill failed");
                batch = WriteBatch();
            }
        }
    }
};

void BM_TenThousandDocumentWrites(benchmark::State& state)
{
    Store store;
    int round = 0;
    for (auto _ : state) {
        const QString collection = QStringLiteral("Writes%1").arg(round++);
        for (int i = 0; i < documentCount; ++i) {
            auto written = finished(store.service->setDocument(collection + QStringLiteral("/d%1").arg(i),
                                                               documentNumber(i)));
            if (!written)
                state.SkipWithError("write failed");
        }
    }
    state.counters["writes/s"] =
        benchmark::Counter(double(documentCount) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TenThousandDocumentWrites)->Unit(benchmark::kMillisecond)->Iterations(3);

enum class Shape { EqualityOrdered, MemberOrdered, NamePrefix };

void runQueries(benchmark::State& state, Shape shape)
{
    // Filled once for every shape; a static (not leaked) so that its folder
    // is removed at exit.
    static Store store;
    static const bool filled = (store.fill("Projects"), true);
    (void)filled;
    qint64 found = 0;
    for (auto _ : state) {
        for (int i = 0; i < queryCount; ++i) {
            Query query("Projects");
            switch (shape) {
            case Shape::EqualityOrdered:
                query.where("status", FilterOperator::Equal, QStringLiteral("s%1").arg(i % 10))
                    .orderBy("updatedAt", true)
                    .limitTo(20);
                break;
            case Shape::MemberOrdered:
                query.where("memberUids", FilterOperator::ArrayContains, QStringLiteral("u%1").arg(i % 100))
                    .orderBy("updatedAt", true)
                    .limitTo(10);
                break;
            case Shape::NamePrefix: {
                const QString prefix = QStringLiteral("project %1").arg(i % 1000, 3, 10, QLatin1Char('0'));
                query.where("memberUids", FilterOperator::ArrayContains, QStringLiteral("u%1").arg(i % 100))
                    .orderBy("nameSortKey")
                    .startAt({prefix})
                    .endAt({prefix + QChar(char16_t(0xF8FF))})
                    .limitTo(10);
                break;
            }
            }
            auto result = finished(store.service->runQuery(query));
            if (!result) {
                state.SkipWithError(result.error().toString().toStdString().c_str());
                return;
            }
            found += result.value().documents.size();
        }
    }
    state.counters["queries/s"] =
        benchmark::Counter(double(queryCount) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["docs/query"] = double(found) / double(queryCount * state.iterations());
}

void BM_ThousandQueries_EqualityOrderedLimit20(benchmark::State& state)
{
    runQueries(state, Shape::EqualityOrdered);
}
void BM_ThousandQueries_ArrayContainsOrderedLimit10(benchmark::State& state)
{
    runQueries(state, Shape::MemberOrdered);
}
void BM_ThousandQueries_NamePrefixRange(benchmark::State& state)
{
    runQueries(state, Shape::NamePrefix);
}
BENCHMARK(BM_ThousandQueries_EqualityOrderedLimit20)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ThousandQueries_ArrayContainsOrderedLimit10)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ThousandQueries_NamePrefixRange)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
