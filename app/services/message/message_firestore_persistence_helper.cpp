// Saving, deleting and loading a chat's message documents (primary and overflow) through CRUDFirestore.
#include "services/message/message_firestore_persistence_helper.h"

#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "infra/async/event_loop_yield.h"
#include "services/message/message_firestore_overflow_helper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <coroutine>
#include <numeric>
#include <vector>

namespace {

using Overflow = MessageFirestoreOverflowHelper;

void logPersistenceWarning(const char* operation, const QString& text)
{
    qWarning().noquote() << QStringLiteral("MessageFirestorePersistenceHelper.") + QLatin1String(operation) +
                                QStringLiteral(": ") + text;
}

// The time a map sorts by, in milliseconds since the epoch (as times compare);
// none without a valid timestamp at "createdAt".
std::optional<qint64> sortTimeOf(const QVariantMap& map)
{
    const auto found = map.constFind(QStringLiteral("createdAt"));
    if (found == map.cend() || found->typeId() != QMetaType::QDateTime)
        return std::nullopt;
    const QDateTime time = found->toDateTime();
    if (!time.isValid())
        return std::nullopt;
    return time.toMSecsSinceEpoch();
}

// Whether the chain may go on to `id`: an unvisited overflow id of the message.
// A foreign link is printed; it ends the chain.
bool mayFollow(const char* operation, const QString& messageId, const QString& id, const QSet<QString>& visited)
{
    if (id.isEmpty() || visited.contains(id))
        return false;
    if (Overflow::isOverflowIdOf(messageId, id))
        return true;
    logPersistenceWarning(operation,
                          QStringLiteral("the link \"%1\" is no overflow document of %2; the chain ends").arg(id, messageId));
    return false;
}

// Whether `a` goes after `b` (b is newer); false whenever either lacks a time.
bool newerFirstAfter(const std::optional<qint64>& ta, const std::optional<qint64>& tb)
{
    return ta && tb && *tb > *ta;
}

// Maps and the time each sorts by, position for position.
struct TimedMaps {
    QList<QVariantMap> maps;
    std::vector<std::optional<qint64>> times;
};

// A merge sort of our own: the order is not a strict weak one (maps without a
// time equal everything), which the library's sorts do not allow. It sorts the
// positions and then moves each map once to its place.
QList<QVariantMap> newestFirst(TimedMaps timed)
{
    const auto& times = timed.times;
    // Pages come newest first: when every map has a time and none is newer
    // than the one before, the sort would keep every map in its place.
    const bool inOrder = std::all_of(times.begin(), times.end(), [](const auto& t) { return t.has_value(); })
                         && std::is_sorted(times.begin(), times.end(), [](const auto& a, const auto& b) { return *a > *b; });
    if (inOrder)
        return std::move(timed.maps);
    const auto count = qsizetype(timed.maps.size());
    std::vector<qsizetype> items(static_cast<std::size_t>(count));
    std::iota(items.begin(), items.end(), qsizetype(0));
    std::vector<qsizetype> buffer(items.size());
    for (qsizetype width = 1; width < count; width *= 2) {
        for (qsizetype left = 0; left < count; left += 2 * width) {
            const qsizetype mid = std::min(left + width, count);
            const qsizetype right = std::min(left + 2 * width, count);
            qsizetype i = left, j = mid, out = left;
            while (i < mid && j < right)
                buffer[out++] = newerFirstAfter(times[items[i]], times[items[j]]) ? items[j++] : items[i++];
            while (i < mid)
                buffer[out++] = items[i++];
            while (j < right)
                buffer[out++] = items[j++];
        }
        std::swap(items, buffer);
    }
    QList<QVariantMap> sorted;
    sorted.reserve(count);
    for (const qsizetype index : items)
        sorted.append(std::move(timed.maps[index]));
    return sorted;
}

// co_await PaintYield{}: resumes after the work queued now and the paints it
// asks for. A paint request waits behind every other queued event, so the
// resume goes behind them three times at the same low priority: once behind
// what is queued, once behind the work that work queues (the transcript's
// scroll to the newest page runs at the end of the frame that shows it), then
// behind the paint that asked for.
class PaintYieldEvent final : public QObject {
public:
    explicit PaintYieldEvent(std::coroutine_handle<> handle) : m_handle(handle) { post(); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != type())
            return QObject::event(event);
        if (++m_hops < 3) {
            post();
        } else {
            deleteLater();
            m_handle.resume();
        }
        return true;
    }

private:
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }
    void post() { QCoreApplication::postEvent(this, new QEvent(type()), Qt::LowEventPriority); }

    std::coroutine_handle<> m_handle;
    int m_hops = 0;
};

struct PaintYield {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { new PaintYieldEvent(handle); }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<MessageFirestoreSaveResult> MessageFirestorePersistenceHelper::saveMessage(
    QString collectionPath, MessageModel message, std::optional<QString> previousOverflowNextPartId)
{
    const MessageFirestoreSavePlan plan = Overflow::splitMessage(message);
    QList<FirestoreDocumentSet> sets;
    QSet<QString> written;
    for (const MessageFirestoreOverflowDoc& doc : plan.overflowDocs) {
        sets.append({doc.id, doc.data});
        written.insert(doc.id);
    }
    sets.append({message.uid, plan.primary});
    auto commit = CRUDFirestore::commitDocumentSets(collectionPath, sets);
    const bool committed = co_await commit;
    if (!committed)
        co_return MessageFirestoreSaveResult{};
    const QString previous = previousOverflowNextPartId.value_or(QString()).trimmed();
    if (!previous.isEmpty() && previous != plan.firstOverflowId.value_or(QString())) {
        auto deletion = deleteOverflowChain(collectionPath, message.uid, previous, written);
        co_await deletion;
    }
    co_return MessageFirestoreSaveResult{true, plan.firstOverflowId};
}

QCoro::Task<bool> MessageFirestorePersistenceHelper::deleteMessageCascade(QString collectionPath, QString messageId,
                                                                           QString firstOverflowId)
{
    if (!firstOverflowId.trimmed().isEmpty()) {
        auto chain = deleteOverflowChain(collectionPath, messageId, firstOverflowId.trimmed());
        co_await chain;
    }
    auto primary = CRUDFirestore::deleteDocument(collectionPath, messageId);
    co_return co_await primary;
}

QCoro::Task<void> MessageFirestorePersistenceHelper::deleteOverflowChain(QString collectionPath, QString messageId,
                                                                         QString firstOverflowId, QSet<QString> keep)
{
    QSet<QString> visited;
    QString current = firstOverflowId.trimmed();
    while (!keep.contains(current) && mayFollow("deleteOverflowChain", messageId, current, visited)) {
        visited.insert(current);
        auto read = CRUDFirestore::getDocument(collectionPath, current);
        const std::optional<QVariantMap> document = co_await read;
        const QString next = Overflow::overflowNextPartIdFromMap(document.value_or(QVariantMap())).value_or(QString());
        auto deletion = CRUDFirestore::deleteDocument(collectionPath, current);
        co_await deletion;
        current = next;
    }
}

QCoro::Task<QList<QVariantMap>> MessageFirestorePersistenceHelper::fetchOverflowMaps(
    QString collectionPath, QString messageId, std::optional<QString> firstOverflowId)
{
    QList<QVariantMap> maps;
    QSet<QString> visited;
    QString current = firstOverflowId.value_or(QString()).trimmed();
    while (mayFollow("fetchOverflowMaps", messageId, current, visited)) {
        visited.insert(current);
        auto read = CRUDFirestore::getDocument(collectionPath, current);
        const std::optional<QVariantMap> document = co_await read;
        if (!document)
            break;
        maps.append(*document);
        current = Overflow::overflowNextPartIdFromMap(*document).value_or(QString());
    }
    co_return maps;
}

QCoro::Task<MessageModel> MessageFirestorePersistenceHelper::loadMergedMessage(QString collectionPath,
                                                                               QVariantMap primary)
{
    const MessageModel head = Overflow::readPrimary(primary);
    auto chain = fetchOverflowMaps(collectionPath, head.uid, head.overflowNextPartId);
    const QList<QVariantMap> overflowMaps = co_await chain;
    co_return Overflow::mergeFromMaps(overflowMaps, primary);
}

QList<MessageModel> MessageFirestorePersistenceHelper::mapPrimaryMessages(const QList<QVariantMap>& primaryMaps)
{
    QList<MessageModel> messages;
    for (const QVariantMap& map : primaryMaps) {
        try {
            messages.append(Overflow::readPrimary(map));
        } catch (const std::exception& error) {
            logPersistenceWarning("mapPrimaryMessages", QStringLiteral("skipping message %1: %2")
                                                            .arg(map.value(QStringLiteral("uid")).toString(), error.what()));
        }
    }
    return messages;
}

QCoro::Task<QList<MessageModel>> MessageFirestorePersistenceHelper::loadMessagesProgressive(
    QString collectionPath, Progress progress, QList<QVariantMap> primaryMaps)
{
    if (primaryMaps.isEmpty())
        co_return QList<MessageModel>();
    QList<MessageModel> messages;
    QList<int> sourceOf; // index into primaryMaps of each message
    const auto readAt = [&](int index) {
        try {
            messages.append(Overflow::readPrimary(primaryMaps.at(index)));
            sourceOf.append(index);
        } catch (const std::exception& error) {
            logPersistenceWarning("loadMessagesProgressive",
                                  QStringLiteral("skipping message %1: %2")
                                      .arg(primaryMaps.at(index).value(QStringLiteral("uid")).toString(), error.what()));
        }
    };
    const int total = int(primaryMaps.size());
    messages.reserve(total);
    sourceOf.reserve(total);
    const int head = std::min(total, firstPaintMessageCount);
    for (int i = 0; i < head; ++i)
        readAt(i);
    if (progress)
        progress(messages);
    for (int i = head; i < total; ++i) {
        readAt(i);
        if ((i - head + 1) % yieldEveryMessages == 0)
            co_await yieldToEventLoop();
    }
    if (progress)
        progress(messages);

    for (int m = 0; m < messages.size(); ++m) {
        if (!messages.at(m).overflowNextPartId)
            continue;
        co_await yieldToEventLoop();
        auto merged = loadMergedMessage(collectionPath, primaryMaps.at(sourceOf.at(m)));
        messages[m] = co_await merged;
    }
    co_return messages;
}

QList<QueryDescending> MessageFirestorePersistenceHelper::primaryMessageQueryOrderings()
{
    return {QueryDescending{AppConstant::fieldIsOverflowPart, false},
            QueryDescending{QStringLiteral("createdAt"), true}};
}

QList<QVariantMap> MessageFirestorePersistenceHelper::sortPrimaryMessageDocsByCreatedAtDesc(
    const QList<QVariantMap>& maps)
{
    TimedMaps timed{maps, {}};
    timed.times.reserve(std::size_t(maps.size()));
    for (const QVariantMap& map : maps)
        timed.times.push_back(sortTimeOf(map));
    return newestFirst(std::move(timed));
}

QList<QVariantMap> MessageFirestorePersistenceHelper::primaryMessageDocs(const QList<QVariantMap>& maps)
{
    QList<QVariantMap> primaries;
    for (const QVariantMap& map : maps)
        if (!Overflow::isOverflowPartMap(map))
            primaries.append(map);
    return primaries;
}

QCoro::Task<QList<QVariantMap>> MessageFirestorePersistenceHelper::fetchAllPrimaryMessageDocsDesc(
    QString collectionPath, bool includeCreatedAtOrder, FirstPage firstPage)
{
    FirestorePageOptions options;
    options.orderings = includeCreatedAtOrder ? primaryMessageQueryOrderings()
                                              : QList<QueryDescending>{{AppConstant::fieldIsOverflowPart, false}};
    const QList<QueryCondition> conditions = {
        QueryCondition{AppConstant::fieldIsOverflowPart, true, QueryType::isNotEqualTo}};
    // Each page's primaries and their times are taken as the page comes,
    // while its maps are at hand.
    TimedMaps timed;
    for (bool first = true;; first = false) {
        const int pageSize = first ? primaryPageSize : laterPrimaryPageSize;
        auto request = CRUDFirestore::getDocumentsConditionsPage(collectionPath, conditions, pageSize,
                                                                 options);
        std::optional<FirestorePageResult> page = co_await request;
        if (!page)
            break;
        for (QVariantMap& map : page->documents) {
            if (Overflow::isOverflowPartMap(map))
                continue;
            timed.times.push_back(sortTimeOf(map));
            timed.maps.append(std::move(map));
        }
        if (first && firstPage && includeCreatedAtOrder && page->hasMore) {
            firstPage(timed.maps);
            // The store may answer the next pages at once: the newest page is
            // shown and painted (queued work, then the paint that it asks
            // for, which waits behind queued work) before they are read.
            const PaintYield painted;
            co_await painted;
        }
        if (!page->hasMore)
            break;
        options.startAfter = page->lastDocument;
        // The later pages too: a store that answers at once would otherwise
        // keep the event loop in the read until the last page, and the paints
        // asked for meanwhile (the newest page brought into view) behind it.
        if (!first && firstPage) {
            const PaintYield painted;
            co_await painted;
        }
    }
    co_return newestFirst(std::move(timed));
}
