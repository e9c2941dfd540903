/*
 * Stands in for the accounting controller's document store and session, so that a test decides
 * when each query result, failure or lookup answer arrives. Every stream request is kept as a
 * shared record and sorted into a kind by its user id, path and conditions; deliver() and refuse()
 * then call the callbacks of the live records of that kind. Dropping the returned handle only
 * marks a record dead, so opened() still counts it. Lookups for one value share one pending
 * result, which answer() completes.
 */
#pragma once
// A document store for the accounting controller whose queries deliver only
// when a test says so, whose collections can be refused, and whose per-user
// lookups answer when released; a session on the manual clock.

#include "controller/accounting_controller/accounting_neighbours.h"
#include "infra/clock/app_clock.h"
#include "infra/clock/app_timer.h"
#include "support/fake_clock.h"
#include "support/pending_result.h"

#include <QMap>

#include <map>
#include <memory>

class ManualAccountingStore final : public AccountingDocumentStore {
public:
    struct Stream {
        QString path;
        QList<QueryCondition> conditions;
        FirestoreConditionStreamOptions options;
        std::optional<QString> userId;
        Documents onData;
        Failure onError;
        // Cleared by the handle, while the callbacks stay in the record: a test can still call
        // those of a cancelled stream to play a late result.
        bool live = true;
    };

    class Handle final : public orvane::platform::firebase::ListenerRegistration {
    public:
        explicit Handle(std::shared_ptr<Stream> stream) : m_stream(std::move(stream)) {}
        ~Handle() override { m_stream->live = false; }
        void remove() override { m_stream->live = false; }

    private:
        std::shared_ptr<Stream> m_stream;
    };

    Subscription streamDocumentsConditions(const QString& collectionPath, const QList<QueryCondition>& conditions,
                                           FirestoreConditionStreamOptions options, Documents onData,
                                           Failure onError) override
    {
        return open({collectionPath, conditions, options, std::nullopt, std::move(onData), std::move(onError)});
    }
    Subscription streamDocuments(const QString& collectionPath, Documents onData, Failure onError) override
    {
        return open({collectionPath, {}, {}, std::nullopt, std::move(onData), std::move(onError)});
    }
    Subscription streamDocumentsWhere(const QString& userId, Documents onData, Failure onError) override
    {
        // This overload gets no path, so a marker stands in its place; kindOf() goes by the user
        // id.
        return open({QStringLiteral("own"), {}, {}, userId, std::move(onData), std::move(onError)});
    }
    QCoro::Task<std::optional<QList<QVariantMap>>> getDocumentsWhere(QString, QString, QVariant value) override
    {
        // Noted before the wait, so a test can see who was asked about while the answers are still
        // held back.
        lookedUp.append(value.toString());
        auto& pending = lookups[value.toString()];
        if (!pending)
            pending = std::make_shared<PendingResult<std::optional<QList<QVariantMap>>>>();
        // The coroutine's own pointer keeps the result alive while it is suspended, whatever
        // happens to the map entry.
        auto held = pending;
        co_return co_await held->get();
    }

    // The live streams of a kind: "ledger", "usage", "all", "own".
    QList<std::shared_ptr<Stream>> live(const QString& kind) const
    {
        QList<std::shared_ptr<Stream>> found;
        for (const auto& stream : streams)
            if (stream->live && kindOf(*stream) == kind)
                found.append(stream);
        return found;
    }
    int opened(const QString& kind) const
    {
        int count = 0;
        for (const auto& stream : streams)
            count += kindOf(*stream) == kind;
        return count;
    }
    void deliver(const QString& kind, const QList<QVariantMap>& documents)
    {
        // live() returns a new list, so a callback may open or cancel streams during the loop; a
        // stream opened meanwhile does not get this delivery.
        for (const auto& stream : live(kind))
            stream->onData(documents);
    }
    void refuse(const QString& kind)
    {
        // The failure leaves the stream live, so the same stream can deliver later, as a
        // collection that has become readable would.
        for (const auto& stream : live(kind))
            stream->onError();
    }
    void answer(const QString& user, std::optional<QList<QVariantMap>> documents)
    {
        // Makes the entry when nobody has asked yet, so a later lookup of this user finds the same
        // result.
        auto& pending = lookups[user];
        if (!pending)
            pending = std::make_shared<PendingResult<std::optional<QList<QVariantMap>>>>();
        pending->complete(std::move(documents));
    }

    QList<std::shared_ptr<Stream>> streams;
    QStringList lookedUp;
    std::map<QString, std::shared_ptr<PendingResult<std::optional<QList<QVariantMap>>>>> lookups;

private:
    static QString kindOf(const Stream& stream)
    {
        // The order decides: a user id wins over any path, and a createdAt condition is the only
        // thing that tells usage from ledger.
        if (stream.userId)
            return QStringLiteral("own");
        if (stream.path.endsWith(QLatin1String("Subscriptions")))
            return QStringLiteral("all");
        for (const QueryCondition& condition : stream.conditions)
            if (condition.field == QLatin1String("createdAt"))
                return QStringLiteral("usage");
        return QStringLiteral("ledger");
    }
    Subscription open(Stream stream)
    {
        auto shared = std::make_shared<Stream>(std::move(stream));
        streams.append(shared);
        return std::make_unique<Handle>(shared);
    }
};

class ManualAccountingSession final : public AccountingSession {
public:
    std::optional<QString> userId = QStringLiteral("me");
    // Set apart from the clock: advancing the fake clock does not move this day.
    QDate day = QDate(2025, 4, 10);
    std::optional<QString> signedInUserId() override { return userId; }
    std::unique_ptr<AppTimer> createTimer() override { return AppClock::instance().createTimer(); }
    QDate today() override { return day; }
};
