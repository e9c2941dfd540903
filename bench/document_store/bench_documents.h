#pragma once
// What the store's benchmarks share: the documents they write and the way a
// store call is awaited.

#include <QCoro/QCoroTask>

#include <QDate>
#include <QDateTime>
#include <QLatin1Char>
#include <QString>
#include <QTime>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>
#include <utility>

namespace bench_documents {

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

// Document number `i` of a project list: a status of ten, an owner of a
// hundred, three members, a sort key, a time, a size and a title.
inline QVariantMap documentNumber(int i)
{
    static const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    return {{"status", QStringLiteral("s%1").arg(i % 10)},
            {"ownerUid", QStringLiteral("u%1").arg(i % 100)},
            {"memberUids", QVariantList{QStringLiteral("u%1").arg(i % 100), QStringLiteral("u%1").arg((i + 1) % 100),
                                        QStringLiteral("everyone")}},
            {"nameSortKey", QStringLiteral("project %1").arg(i, 5, 10, QLatin1Char('0'))},
            {"updatedAt", start.addSecs(i)},
            {"size", i},
            {"title", QStringLiteral("Document number %1 with a little text").arg(i)}};
}

} // namespace bench_documents
