// The table of document operations in document_cases.json, run by two
// clients (the cloud store and the official Node client) on two servers (the
// in-test server over the embedded store, and an independent server of the
// same protocol in Node), and by the embedded store directly. Each runner
// starts from an empty store of its own; all must print the same documents,
// orders, errors and snapshot sequences, step by step. A case may be skipped
// on a server ("skip": {server: reason}) where that server is wrong or lacks
// what the case needs; the reason stays in the table.
//
// Where the table asks for what the store's interface has no word for (a
// field mask, a batch get, limit to last, an exists precondition on a
// delete), the C++ runner does what the client library does for it.

#include "firestore_test_server.h"
#include "support/coro_test.h"
#include "support/test_id_token_source.h"
#include "infra/clock/app_store_clock.h"

#include "firebase/firestore/cloud_document_store.h"
#include "firebase/store/local_document_backend.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>

using namespace orvane::platform::firebase;

namespace {

// Shared by the cloud store's configuration, the in-test servers and the Node client's arguments,
// which must all name the same project to see the same documents.
constexpr const char* projectId = "demo-cases";
// The fixtures directory lies two levels below the root: with fixtures in /src/tests/fixtures this
// is /src. cleanPath folds the ".." parts away.
const QString repositoryRoot = QDir::cleanPath(QStringLiteral(ORVANE_TEST_FIXTURES "/../.."));
const QString casesFile = QDir::cleanPath(QStringLiteral(ORVANE_TEST_FIXTURES "/../platform/firebase/document_cases.json"));

using Outputs = std::map<std::pair<QString, int>, QJsonValue>;

// ---- values between the table and the store

QVariant toStore(const QJsonValue& value)
{
    // Arrays and maps convert item by item through this same function, so a "$" marker works at
    // any depth.
    if (value.isArray()) {
        QVariantList list;
        for (const QJsonValue& item : value.toArray())
            list.append(toStore(item));
        return list;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // An object with one of these "$" keys stands for a single value, not a map. The keys are
        // tried in this order and the first one present decides; other keys beside it are ignored.
        // {"$double": 3} gives the double 3.0, where a plain 3 gives the integer 3.
        if (object.contains("$double"))
            return object.value("$double").toDouble();
        if (object.contains("$serverTime"))
            return FieldValue::serverTimestamp();
        if (object.contains("$delete"))
            return FieldValue::deleteField();
        if (object.contains("$increment")) {
            // The operand goes through toStore too, so its kind picks the overload: {"$increment":
            // 2} adds the integer 2, {"$increment": {"$double": 2}} adds 2.0.
            const QVariant by = toStore(object.value("$increment"));
            return by.typeId() == QMetaType::Double ? FieldValue::increment(by.toDouble())
                                                    : FieldValue::increment(by.toLongLong());
        }
        if (object.contains("$arrayUnion"))
            return FieldValue::arrayUnion(toStore(object.value("$arrayUnion")).toList());
        if (object.contains("$arrayRemove"))
            return FieldValue::arrayRemove(toStore(object.value("$arrayRemove")).toList());
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), toStore(it.value()));
        return map;
    }
    // A bare number becomes an integer. toInteger() gives 0 for a number that is not whole, so a
    // fraction has to be written in the table as {"$double": 1.5}.
    if (value.isDouble())
        return qint64(value.toInteger());
    // Null is an invalid QVariant, which fromStore prints as null again.
    if (value.isNull())
        return QVariant();
    // Booleans and strings arrive here, and so does the undefined value of a key the table leaves
    // out, which also becomes an invalid QVariant.
    return value.toVariant();
}

// toMap() gives an empty map for anything that is not one, so a write without "data" writes an
// empty map.
QVariantMap mapToStore(const QJsonValue& value)
{
    return toStore(value).toMap();
}

// Numbers print as doubles (the Node client reads both kinds as numbers),
// timestamps as "$timestamp".
QJsonValue fromStore(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), fromStore(it.value()));
        return object;
    }
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& item : value.toList())
            array.append(fromStore(item));
        return array;
    }
    // The time itself differs from run to run, so just the fact that there is one is printed.
    case QMetaType::QDateTime: return QStringLiteral("$timestamp");
    case QMetaType::Bool: return value.toBool();
    case QMetaType::QString: return value.toString();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double: return value.toDouble();
    default: break;
    }
    // Nulls end here, and so does a type without a case above: a new kind of value in the table
    // needs its own case before it can be compared.
    return QJsonValue::Null;
}

QJsonValue normalised(const QJsonValue& value)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& item : value.toArray())
            out.append(normalised(item));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(it.key(), normalised(it.value()));
        return out;
    }
    if (value.isDouble())
        return value.toDouble();
    return value;
}

// QJsonDocument takes an array or an object at its top, so the value is wrapped in an array: "ok"
// prints as ["ok"]. QJsonObject keeps its keys sorted, so two maps with the same fields give the
// same text in whatever order they were filled, while the order of an array still counts.
std::string text(const QJsonValue& value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

// The code alone is printed, so the wording of an error message plays no part in the comparison.
QJsonObject errorOut(const StoreError& error)
{
    return QJsonObject{{"error", error.codeText()}};
}

// Keeps the fields a mask names, by dotted path. From {a: {b: 1, c: 2}, d: 3} the mask ["a.b",
// "d"] gives {a: {b: 1}, d: 3}. Each dot separates two segments, so a key that itself contains a
// dot cannot be named.
QVariantMap maskedData(const QVariantMap& data, const QJsonArray& mask)
{
    QVariantMap out;
    for (const QJsonValue& field : mask) {
        const QStringList segments = field.toString().split(QLatin1Char('.'));
        // First walk down the source. A path that ends early, or that passes through something
        // other than a map, is left out whole: "a.x" above adds nothing, not even an empty "a".
        QVariant value = data;
        bool found = true;
        for (const QString& segment : segments) {
            const QVariantMap map = value.toMap();
            if (value.typeId() != QMetaType::QVariantMap || !map.contains(segment)) {
                found = false;
                break;
            }
            value = map.value(segment);
        }
        if (!found)
            continue;
        // Then walk the same path down the result, making the parents that are missing, so that
        // "a.b" and "a.c" end up in one "a".
        QVariantMap* into = &out;
        for (int i = 0; i + 1 < segments.size(); ++i) {
            // operator[] inserts an invalid QVariant for a new key, which is turned into a map. A
            // parent already there is a map, since the walk above went through the same field in
            // the source.
            QVariant& child = (*into)[segments.at(i)];
            if (child.typeId() != QMetaType::QVariantMap)
                child = QVariantMap();
            // data() gives the map held inside the variant, so the insert below changes it in
            // place; toMap() would give a copy and the insert would be lost.
            into = reinterpret_cast<QVariantMap*>(child.data());
        }
        // A later mask may overlap an earlier one: "a.b" and then "a" replaces the part with the
        // whole, and the other order writes the same value again.
        into->insert(segments.last(), value);
    }
    return out;
}

// With `times`, whether the document came with its update time.
QJsonObject documentOut(const DocumentSnapshot& snapshot, bool times = false)
{
    // A missing document prints its id and the mark, with no data and no "updated" even when times
    // are asked for.
    if (!snapshot.exists)
        return QJsonObject{{"id", snapshot.id}, {"missing", true}};
    QJsonObject out{{"id", snapshot.id}, {"data", fromStore(snapshot.data)}};
    if (times)
        out.insert("updated", snapshot.updateTime.isValid() ? QJsonValue("$timestamp") : QJsonValue::Null);
    return out;
}

// The case is not run on `server`: the table names why.
bool skippedOn(const QJsonObject& testCase, const QString& server)
{
    // An empty server name matches no skip. A case without "skip" reads as an empty object here
    // and is run.
    return !server.isEmpty() && testCase.value("skip").toObject().contains(server);
}

// ---- runner of the C++ stores

class StoreRunner {
public:
    // `server` names the server the store talks to, for the table's skips
    // (empty for the embedded store, which runs every case).
    StoreRunner(std::shared_ptr<DocumentStore> store, std::function<void()> drop, QString server = {})
        : m_store(std::move(store)), m_drop(std::move(drop)), m_server(std::move(server))
    {
    }

    // The cases share one store: first the seeds of all cases are written, then the steps run in
    // table order. What one case writes stays there for the later ones, so cases need paths and
    // collections of their own.
    Outputs run(const QJsonArray& cases)
    {
        for (const QJsonValue& testCase : cases) {
            // The same test guards both loops, so a skipped case leaves neither seeds nor outputs
            // behind.
            if (skippedOn(testCase.toObject(), m_server))
                continue;
            const QJsonObject seed = testCase.toObject().value("seed").toObject();
            WriteBatch batch;
            for (auto it = seed.begin(); it != seed.end(); ++it)
                batch.set(it.key(), mapToStore(it.value()));
            // One batch per case; a case without a seed commits an empty batch, which must succeed
            // as well.
            auto written = runTask(m_store->commitBatch(batch));
            // The message is evaluated when the check fails, so error() is not asked of a good
            // result.
            EXPECT_TRUE(written.ok()) << qPrintable(written.error().toString());
        }
        Outputs out;
        for (const QJsonValue& testCase : cases) {
            const QJsonObject object = testCase.toObject();
            if (skippedOn(object, m_server))
                continue;
            const QJsonArray steps = object.value("steps").toArray();
            // The key is the case's name and the step's index from 0, the same pair the Node
            // client prints. Two cases with one name would overwrite each other's outputs, so
            // names must be unique.
            for (int i = 0; i < steps.size(); ++i)
                out[{object.value("name").toString(), i}] = runStep(steps.at(i).toObject());
        }
        return out;
    }

private:
    // The step's kind is the first of these keys it contains, so a step should hold one of them.
    // The other keys, such as "mask" or "times", adjust it.
    QJsonValue runStep(const QJsonObject& step)
    {
        if (step.contains("get")) {
            const QJsonValue out = get(step.value("get").toString(), step);
            return out;
        }
        // The documents are read one after another, each with the step's mask and times. The first
        // error stands for the whole step, in place of the list.
        if (step.contains("getAll")) {
            QJsonArray out;
            for (const QJsonValue& path : step.value("getAll").toArray()) {
                const QJsonValue one = get(path.toString(), step);
                if (one.toObject().contains("error"))
                    return one;
                out.append(one);
            }
            return out;
        }
        if (step.contains("query"))
            return query(step.value("query").toObject());
        if (step.contains("commit"))
            return commit(step.value("commit").toArray(), step.value("report").toBool());
        if (step.contains("transaction"))
            return transaction(step.value("transaction").toObject());
        if (step.contains("listen"))
            return listen(step.value("listen").toObject());
        // Fails the test without ending it: the step prints null and the rest of the table still
        // runs.
        ADD_FAILURE() << "unknown step " << text(step);
        return {};
    }

    QJsonValue get(const QString& path, const QJsonObject& step)
    {
        auto read = runTask(m_store->getDocument(path));
        if (!read)
            return errorOut(read.error());
        DocumentSnapshot snapshot = read.value();
        // A missing document is left as it is, since there is no data to mask.
        if (step.contains("mask") && snapshot.exists)
            snapshot.data = maskedData(snapshot.data, step.value("mask").toArray());
        QJsonObject out = documentOut(snapshot, step.value("times").toBool());
        // The store's snapshots carry no creation time: the table's word for
        // it stands, for the official client to check on each server.
        if (step.contains("created") && snapshot.exists)
            out.insert("created", step.value("created"));
        return out;
    }

    // A new operator in the table needs an entry here. An unknown one fails the test, but the
    // query still runs, with the enum's zero value.
    static FilterOperator operatorOf(const QString& op)
    {
        static const QHash<QString, FilterOperator> operators = {
            {"==", FilterOperator::Equal},
            {"!=", FilterOperator::NotEqual},
            {">=", FilterOperator::GreaterOrEqual},
            {"<=", FilterOperator::LessOrEqual},
            {"in", FilterOperator::In},
            {"array-contains-any", FilterOperator::ArrayContainsAny},
            {"array-contains", FilterOperator::ArrayContains},
        };
        EXPECT_TRUE(operators.contains(op)) << qPrintable(op);
        return operators.value(op);
    }

    // Builds the query in the order filters, orderings, cursors, limit. It can fail because a
    // cursor given as a document has to be read from the store first.
    StoreResult<Query> buildQuery(const QJsonObject& spec)
    {
        Query query(spec.value("collection").toString());
        for (const QJsonValue& filter : spec.value("where").toArray()) {
            const QJsonArray parts = filter.toArray();
            // A filter on "__id__" goes to the store's own call for document ids. Its third part
            // is the list of ids; its operator is not read.
            if (parts.at(0).toString() == "__id__") {
                QStringList ids;
                for (const QJsonValue& id : parts.at(2).toArray())
                    ids.append(id.toString());
                query.whereDocumentIdIn(ids);
                continue;
            }
            query.where(parts.at(0).toString(), operatorOf(parts.at(1).toString()), toStore(parts.at(2)));
        }
        for (const QJsonValue& order : spec.value("orderBy").toArray()) {
            const QJsonArray parts = order.toArray();
            // at() gives an undefined value past the end, so ["age"] without a direction sorts
            // ascending, like anything but "desc".
            query.orderBy(parts.at(0).toString(), parts.at(1).toString() == "desc");
        }
        // A cursor is either a whole document, read now and handed over as a snapshot, or a list
        // of values to set against the orderings. Values pass through toStore, so they may carry
        // markers such as "$double".
        const auto cursorOf = [this](const QJsonObject& cursor, bool inclusive) -> StoreResult<QueryCursor> {
            QueryCursor out;
            out.inclusive = inclusive;
            if (cursor.contains("doc")) {
                auto read = runTask(m_store->getDocument(cursor.value("doc").toString()));
                if (!read)
                    return read.error();
                out.document = read.value();
            } else {
                out.values = toStore(cursor.value("values")).toList();
            }
            return out;
        };
        // The key's name decides whether the cursor's own position belongs to the result. If a
        // query gives both keys, the second replaces the first.
        const std::pair<const char*, bool> starts[] = {{"startAt", true}, {"startAfter", false}};
        for (const auto& [name, inclusive] : starts) {
            if (!spec.contains(name))
                continue;
            auto cursor = cursorOf(spec.value(name).toObject(), inclusive);
            if (!cursor)
                return cursor.error();
            query.start = cursor.value();
        }
        const std::pair<const char*, bool> ends[] = {{"endAt", true}, {"endBefore", false}};
        for (const auto& [name, inclusive] : ends) {
            if (!spec.contains(name))
                continue;
            auto cursor = cursorOf(spec.value(name).toObject(), inclusive);
            if (!cursor)
                return cursor.error();
            query.end = cursor.value();
        }
        // Without the key no limit is set at all, rather than a limit of 0.
        if (spec.contains("limit"))
            query.limitTo(spec.value("limit").toInt());
        return query;
    }

    QJsonValue query(const QJsonObject& spec)
    {
        auto built = buildQuery(spec);
        if (!built)
            return errorOut(built.error());
        // A copy, since limit to last rewrites it below.
        Query query = built.value();
        // The last documents are the first of the reversed query, reversed.
        const bool fromEnd = spec.contains("limitToLast");
        // For a, b, c, d in ascending order and a limitToLast of 2, the store is asked for the
        // first two in descending order, d and c, and they are turned round to c, d.
        if (fromEnd) {
            for (QueryOrder& order : query.orderings)
                order.descending = !order.descending;
            // In the reversed order the old end comes first, so the cursors change places. Each
            // keeps its own inclusive flag: an endBefore becomes a start that leaves its position
            // out.
            std::swap(query.start, query.end);
            query.limitTo(spec.value("limitToLast").toInt());
        }
        auto result = runTask(m_store->runQuery(query));
        if (!result)
            return errorOut(result.error());
        QList<DocumentSnapshot> documents = result.value().documents;
        // The store answered in reversed order; this brings back the order the table asked for.
        if (fromEnd)
            std::reverse(documents.begin(), documents.end());
        QJsonArray out;
        for (const DocumentSnapshot& document : documents)
            out.append(documentOut(document, spec.value("times").toBool()));
        return out;
    }

    // With `report`, each write against a read of its document after the
    // commit. The store's commit gives no write results: a written document
    // must read back with an update time, a deleted one must be gone.
    QJsonValue commit(const QJsonArray& writes, bool report = false)
    {
        // The writes are gathered first and sent as one batch at the end. The reads that stand in
        // for preconditions happen while gathering, so a failed one returns with nothing of the
        // batch written.
        WriteBatch batch;
        for (const QJsonValue& value : writes) {
            const QJsonObject write = value.toObject();
            if (write.contains("set")) {
                batch.set(write.value("set").toString(), mapToStore(write.value("data")));
            } else if (write.contains("merge")) {
                // The last argument makes the set a merge, which keeps the fields the data does
                // not name.
                batch.set(write.value("merge").toString(), mapToStore(write.value("data")), true);
            } else if (write.contains("update")) {
                const QString path = write.value("update").toString();
                // With any word but "stale" the two reads should find the same version and the
                // update joins the batch. With "stale" a write is put between them, the versions
                // differ and the step prints an error instead.
                if (write.contains("lastUpdate")) {
                    // The store's update has no update-time condition: the
                    // document is read again just before the batch.
                    auto read = runTask(m_store->getDocument(path));
                    if (!read)
                        return errorOut(read.error());
                    if (write.value("lastUpdate").toString() == "stale") {
                        // This write goes straight to the store, outside the batch, so the
                        // "touched" field stays in the document although the step then fails.
                        auto touched = runTask(m_store->updateDocument(path, {{"touched", FieldValue::increment(qint64(1))}}));
                        if (!touched)
                            return errorOut(touched.error());
                    }
                    auto again = runTask(m_store->getDocument(path));
                    if (!again)
                        return errorOut(again.error());
                    // No message is given, since errorOut prints nothing but the code.
                    if (again.value().version != read.value().version)
                        return errorOut(StoreError{StoreErrorCode::InvalidArgument, {}});
                }
                batch.update(path, mapToStore(write.value("data")));
            } else {
                // Whatever is not a set, merge or update is taken as a delete.
                const QString path = write.value("delete").toString();
                // Without "exists" the delete goes into the batch unasked, whether or not the
                // document is there.
                if (write.value("exists").toBool()) {
                    // The store's delete has no precondition: asked first.
                    auto read = runTask(m_store->getDocument(path));
                    if (!read)
                        return errorOut(read.error());
                    if (!read.value().exists)
                        return errorOut(StoreError{StoreErrorCode::NotFound, {}});
                }
                batch.remove(path);
            }
        }
        auto written = runTask(m_store->commitBatch(batch));
        if (!written)
            return errorOut(written.error());
        // heard() compares with this exact word to tell that a listener's write went through.
        if (!report)
            return QStringLiteral("ok");
        // The reads come after the whole batch, so each write is judged by the final state. If one
        // batch sets a document and then deletes it, the set reports "differs" and the delete
        // "deleted".
        QJsonArray results;
        for (const QJsonValue& value : writes) {
            const QJsonObject write = value.toObject();
            const bool deletes = write.contains("delete");
            QString path;
            // A write holds one of these keys, and its value is the document's path.
            for (const char* kind : {"set", "merge", "update", "delete"})
                if (write.contains(kind))
                    path = write.value(kind).toString();
            auto read = runTask(m_store->getDocument(path));
            if (!read)
                return errorOut(read.error());
            if (deletes)
                results.append(read.value().exists ? "not deleted" : "deleted");
            else
                results.append(read.value().exists && read.value().updateTime.isValid() ? "same" : "differs");
        }
        return QJsonObject{{"results", results}};
    }

    QJsonValue transaction(const QJsonObject& spec)
    {
        if (spec.contains("readOnly")) {
            QStringList paths;
            for (const QJsonValue& path : spec.value("readOnly").toArray())
                paths.append(path.toString());
            // The documents leave the transaction through this shared list, as the transaction's
            // own result is just a placeholder.
            auto read = std::make_shared<QList<DocumentSnapshot>>();
            auto result = runTask(m_store->runTransaction([paths, read](Transaction& transaction) {
                // The coroutine is a lambda without captures that gets everything as parameters.
                // Parameters are copied into the coroutine's frame, but captures would live in the
                // lambda object, a temporary that is gone once the call has returned, while the
                // coroutine may still be suspended.
                return [](Transaction& tx, QStringList wanted,
                          std::shared_ptr<QList<DocumentSnapshot>> into) -> QCoro::Task<StoreResult<QVariant>> {
                    // A transaction's body may run more than once; without this a second run would
                    // add the documents again.
                    into->clear();
                    for (const QString& path : wanted) {
                        auto snapshot = co_await tx.get(path);
                        if (!snapshot)
                            co_return snapshot.error();
                        into->append(snapshot.value());
                    }
                    co_return QVariant(true);
                }(transaction, paths, read);
            }));
            if (!result)
                return errorOut(result.error());
            QJsonArray out;
            for (const DocumentSnapshot& document : *read)
                out.append(documentOut(document));
            return out;
        }
        // With "create", the document is missing when first read and the
        // other writer makes it: the transaction writes with a merge.
        const QString path = spec.value("increment").toString();
        const QString field = spec.value("field").toString();
        const QVariant meanwhile = toStore(spec.value("meanwhile"));
        const bool creates = spec.value("create").toBool();
        // Counts the runs of the body. It is shared because it must outlive each single run and be
        // read after the last one.
        auto attempts = std::make_shared<int>(0);
        auto store = m_store;
        auto result = runTask(store->runTransaction([store, attempts, path, field, meanwhile, creates](Transaction& transaction) {
            // Parameters in place of captures, for the same reason as in the read-only transaction
            // above.
            return [](Transaction& tx, std::shared_ptr<DocumentStore> outside, std::shared_ptr<int> tries,
                      QString doc, QString name, QVariant other, bool create) -> QCoro::Task<StoreResult<QVariant>> {
                ++*tries;
                auto read = tx.get(doc);
                auto snapshot = co_await read;
                if (!snapshot)
                    co_return snapshot.error();
                // On the first run another writer changes the document after the transaction has
                // read it. The write goes through the store, not through tx, so it is a conflict
                // for the transaction. Later runs leave the document alone, or the conflict would
                // never end.
                if (*tries == 1) {
                    QVariantMap change;
                    change.insert(name, other);
                    // Updating needs a document that exists, so when the transaction is to find
                    // none, the other writer sets it instead.
                    auto write = create ? outside->setDocument(doc, change, false) : outside->updateDocument(doc, change);
                    auto written = co_await write;
                    if (!written)
                        co_return written.error();
                }
                QVariantMap next;
                // The sum uses what this run read. With 5 in the document and a "meanwhile" of 10,
                // the first run works out 6; a second run reads 10 and writes 11. A missing field
                // or document counts as 0.
                next.insert(name, snapshot.value().data.value(name).toLongLong() + 1);
                if (create)
                    tx.set(doc, next, true);
                else
                    tx.update(doc, next);
                co_return QVariant(true);
            }(transaction, store, attempts, path, field, meanwhile, creates);
        }));
        if (!result)
            return errorOut(result.error());
        return QJsonObject{{"attempts", *attempts}};
    }

    // A query listener prints each snapshot's documents and changes; a
    // document listener ("doc") prints each snapshot of its document.
    QJsonValue listen(const QJsonObject& spec)
    {
        // The callbacks below write to these locals by reference, so the listener must have ended
        // before this method returns; heard() sees to that. The registration is declared last and
        // so is destroyed first.
        QJsonArray snapshots;
        QList<DocumentSnapshot> previous;
        std::optional<StoreError> failure;
        std::unique_ptr<ListenerRegistration> registration;
        if (spec.contains("doc")) {
            registration = m_store->listenDocument(spec.value("doc").toString(),
                                                   [&](const StoreResult<DocumentSnapshot>& event) {
                                                       if (!event) {
                                                           failure = event.error();
                                                           return;
                                                       }
                                                       snapshots.append(documentOut(event.value()));
                                                   });
            // heard() gets references, not copies: it watches the list grow while the event loop
            // runs the callback.
            return heard(spec, snapshots, failure, registration);
        }
        auto built = buildQuery(spec.value("query").toObject());
        if (!built)
            return errorOut(built.error());
        registration = m_store->listenQuery(built.value(), [&](const StoreResult<QuerySnapshot>& event) {
            if (!event) {
                failure = event.error();
                return;
            }
            // The store gives documents without a list of changes, so the changes are worked out
            // against the last snapshot. From a and b to c and an a of a new version this gives a
            // modified, b removed, c added.
            QHash<QString, qint64> before;
            for (const DocumentSnapshot& document : previous)
                before.insert(document.id, document.version);
            QStringList now;
            QList<QPair<QString, QString>> changes;
            QJsonArray docs;
            for (const DocumentSnapshot& document : event.value().documents) {
                now.append(document.id);
                docs.append(documentOut(document));
                if (!before.contains(document.id))
                    changes.append({document.id, "added"});
                else if (before.value(document.id) != document.version)
                    changes.append({document.id, "modified"});
            }
            for (const DocumentSnapshot& document : previous) {
                if (!now.contains(document.id))
                    changes.append({document.id, "removed"});
            }
            // The pairs hold the id first, so this sorts by id. The documents themselves keep the
            // order the query gave them, which is part of what is compared.
            std::sort(changes.begin(), changes.end());
            QJsonArray changeList;
            for (const auto& [id, type] : changes)
                changeList.append(QJsonArray{type, id});
            // Kept for the next snapshot, and set only after the comparison above has used the old
            // list.
            previous = event.value().documents;
            snapshots.append(QJsonObject{{"docs", docs}, {"changes", changeList}});
        });
        return heard(spec, snapshots, failure, registration);
    }

    // Runs the listener's steps, each write waited on until a snapshot
    // follows it, and what the listener heard.
    QJsonValue heard(const QJsonObject& spec, const QJsonArray& snapshots, const std::optional<StoreError>& failure,
                     std::unique_ptr<ListenerRegistration>& registration)
    {
        // Waits until enough snapshots have come, the listener has failed, or ten seconds have
        // passed. Running out of time is no failure by itself; the output then simply holds the
        // snapshots that did come.
        const auto waitFor = [&](qsizetype count) {
            processEventsWhile([&] { return snapshots.size() < count && !failure; }, 10000);
        };
        // The first snapshot has to be in before the first write, or the two could arrive as one.
        waitFor(1);
        for (const QJsonValue& step : spec.value("then").toArray()) {
            // Any string is a drop, whatever it says; listenerDrops() counts the same way. Nothing
            // is waited for here: the wait after the next write also covers the listener's return.
            if (step.isString()) {
                m_drop();
                continue;
            }
            // Counted before the commit, because the snapshot may already arrive while the commit
            // runs. Counting afterwards would then wait for one more that never comes.
            const qsizetype before = snapshots.size();
            const QJsonValue written = commit(step.toArray());
            EXPECT_EQ(written, QJsonValue("ok")) << text(written);
            // A write in the table should change something this listener hears, or this waits out
            // its full time.
            waitFor(before + 1);
        }
        // Listens on for 300 ms, so that a snapshot too many shows up in the output as well.
        QElapsedTimer quiet;
        quiet.start();
        processEventsWhile([&] { return quiet.elapsed() < 300; });
        // Ends the listener while the caller's locals, which its callback writes to, still exist.
        registration.reset();
        QJsonObject out{{"snapshots", snapshots}};
        if (failure)
            out.insert("error", failure->codeText());
        return out;
    }

    std::shared_ptr<DocumentStore> m_store;
    // Called for a listener's "drop" step. The embedded store has no connection to lose and is
    // given a function that does nothing.
    std::function<void()> m_drop;
    QString m_server;
};

// ---- the Node client as a child process

struct NodeRun {
    // Keyed like the outputs of StoreRunner::run, so that expectSame can set the two side by side.
    Outputs outputs;
    QString skipped; // why the client could not run, when it could not
    // Collects every complaint, one after the other; empty when the run went well.
    QString failure;
};

// The client against the server at `address`, skipping the cases the table
// skips on `server`; `drop` ends the server's Listen streams.
NodeRun runNodeClient(const QString& address, const QString& server, const std::function<void()>& drop)
{
    NodeRun run;
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        run.skipped = QStringLiteral("node is not installed");
        return run;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The official client reads this variable and talks to the given address instead of the cloud.
    environment.insert(QStringLiteral("FIRESTORE_EMULATOR_HOST"), address);
    // Credentials set up on the machine must play no part in the test.
    environment.remove(QStringLiteral("GOOGLE_APPLICATION_CREDENTIALS"));
    // The client looks for a cloud machine's metadata server unless told there is none.
    environment.insert(QStringLiteral("METADATA_SERVER_DETECTION"), QStringLiteral("none"));
    process.setProcessEnvironment(environment);
    // Output arrives in pieces that need not end at a line's end. What follows the last newline
    // waits here for the next piece.
    QByteArray pending;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        pending += process.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            // The line is taken off before it is handled, since drop() below may run the event
            // loop.
            pending.remove(0, end + 1);
            QJsonParseError error;
            const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
            if (error.error != QJsonParseError::NoError) {
                // A stray line is noted as a failure, but the lines after it are still read.
                run.failure += QStringLiteral("not JSON: ") + QString::fromUtf8(line) + QLatin1Char('\n');
                continue;
            }
            // The client asks for a drop by printing a line and gets an empty line back on its
            // standard input. That goes out after drop() has returned, so it tells the client that
            // the streams have been ended.
            if (object.value("drop").toBool()) {
                drop();
                process.write("\n");
                continue;
            }
            run.outputs[{object.value("case").toString(), object.value("step").toInt()}] = object.value("out");
        }
    });
    // The script gets the table, the project and the server's name, by which it finds the cases to
    // skip.
    process.start(node, {QDir(repositoryRoot).filePath(QStringLiteral("tests/firestore_client/run_cases.mjs")), casesFile,
                         QString::fromLatin1(projectId), server});
    if (!process.waitForStarted()) {
        run.skipped = QStringLiteral("node does not start");
        return run;
    }
    // Keeps the event loop going while the client runs, so that its results and its requests for a
    // drop are handled as they come, for at most four minutes.
    processEventsWhile([&] { return process.state() != QProcess::NotRunning; }, 240000);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        run.failure += QStringLiteral("the Node client did not finish\n");
    }
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    // Exit code 3 means the client could not run here, and its error output says why. Any other
    // code but 0 is a failure of the test.
    if (process.exitCode() == 3)
        run.skipped = errors.trimmed();
    else if (process.exitCode() != 0)
        run.failure += QStringLiteral("the Node client failed:\n") + errors;
    return run;
}

// ---- the independent server as a child process

// tests/firestore_server/serve.mjs: a server of the same protocol that this
// repository did not write, on 127.0.0.1 at a port the system picks. It stops
// when its standard input closes.
class IndependentServer {
public:
    // Asks the server to stop by closing its standard input, gives it five seconds and then kills
    // it, so no process outlives the test, even when an assertion ends it early.
    ~IndependentServer()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Empty when the server listens; otherwise why it does not run.
    QString start()
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty()) {
            m_missing = true;
            return QStringLiteral("node is not installed");
        }
        m_process.start(node, {QDir(repositoryRoot).filePath(QStringLiteral("tests/firestore_server/serve.mjs"))});
        if (!m_process.waitForStarted()) {
            m_missing = true;
            return QStringLiteral("node does not start");
        }
        // Once it listens, the server prints one line of JSON with its port. Nothing may connect
        // before that, as the port is not known earlier.
        const QJsonObject ready = nextLine(20000);
        if (ready.contains("port")) {
            m_address = QStringLiteral("127.0.0.1:%1").arg(ready.value("port").toInt());
            return {};
        }
        // No port came, so the server is probably ending; its exit code is needed to tell the
        // reasons apart.
        m_process.waitForFinished(5000);
        // Only a normal exit with code 3 counts as not installed. A crash, another code or a
        // server that still runs without having named a port is a real failure.
        m_missing = m_process.state() == QProcess::NotRunning && m_process.exitStatus() == QProcess::NormalExit
                    && m_process.exitCode() == 3;
        const QString errors = QString::fromUtf8(m_process.readAllStandardError()).trimmed();
        return errors.isEmpty() ? QStringLiteral("the server did not start") : errors;
    }

    // Whether the server could not run for want of node or of its package,
    // rather than failing.
    bool notInstalled() const { return m_missing; }

    // Empty until start() has succeeded.
    QString address() const { return m_address; }

    // Ends every open Listen call, as a lost connection would: a listener's
    // "drop" step has one open.
    void dropListenStreams()
    {
        m_process.write("drop\n");
        // The server answers with the number of streams it ended. If no answer comes in time the
        // object is empty, the number reads as 0 and the check fails.
        const QJsonObject answer = nextLine(5000);
        EXPECT_GE(answer.value("dropped").toInt(), 1) << "the independent server dropped no Listen stream";
    }

private:
    // The next whole line of the server's output as JSON. Gives an empty object when the time runs
    // out, the server ends without a line, or the line is not a JSON object.
    QJsonObject nextLine(int limitMs)
    {
        processEventsWhile(
            [&] { return !m_process.canReadLine() && m_process.state() == QProcess::Running; }, limitMs);
        // Asks for a line again rather than for the process's state: a server that has just ended
        // may have left a last line to read.
        if (!m_process.canReadLine())
            return {};
        return QJsonDocument::fromJson(m_process.readLine()).object();
    }

    QProcess m_process;
    QString m_address;
    bool m_missing = false;
};

class DocumentCases : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test's body from running.
    void SetUp() override
    {
        QFile file(casesFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(casesFile);
        cases = QJsonDocument::fromJson(file.readAll()).object().value("cases").toArray();
        // A file that is not valid JSON also gives an empty list. Without this check the test
        // would compare nothing and pass.
        ASSERT_FALSE(cases.isEmpty());
    }

    // A store in a file of its own in the test's temporary directory. Each runner must use another
    // name, or it would find the documents of the one before. Gives null on failure, which the
    // callers assert on.
    std::shared_ptr<LocalDocumentBackend> freshBackend(const QString& name)
    {
        auto opened = LocalDocumentBackend::open(dir.filePath(name), appStoreClock());
        EXPECT_TRUE(opened.ok()) << qPrintable(opened.error().toString());
        return opened ? opened.value() : nullptr;
    }

    std::shared_ptr<DocumentStore> cloudStoreOn(const QString& address)
    {
        CloudDocumentStoreConfig config;
        config.projectId = QString::fromLatin1(projectId);
        config.emulatorHost = address;
        auto tokens = std::make_shared<TestIdTokenSource>();
        tokens->signedIn = true;
        // The Firestore emulator takes this word as a token with full access, the counterpart of
        // the service user the embedded store acts as.
        tokens->token = QStringLiteral("owner");
        config.idTokens = tokens;
        config.clock = appStoreClock();
        return createCloudDocumentStore(config);
    }

    // Every step of `actual` prints what the embedded store printed, save
    // the cases skipped on `server`. The cases where one differs go into
    // `differing`.
    void expectSame(const char* runner, const QString& server, const Outputs& expected, const Outputs& actual,
                    std::set<QString>* differing)
    {
        // Goes by the expected outputs; an output that only the runner has is not looked at. The
        // embedded store skips no case, so each step of the table is expected here.
        for (const auto& [key, value] : expected) {
            if (skipped(key.first, server))
                continue;
            const auto found = actual.find(key);
            // A step without output is reported on its own, so a client that stopped halfway shows
            // exactly which steps it never reached.
            if (found == actual.end()) {
                ADD_FAILURE() << runner << ", case \"" << qPrintable(key.first) << "\" step " << key.second
                              << ": no output";
                differing->insert(key.first);
                continue;
            }
            const std::string left = text(normalised(found->second));
            const std::string right = text(normalised(value));
            // EXPECT rather than ASSERT, so one run lists every difference and not just the first.
            EXPECT_EQ(left, right) << runner << ", case \"" << qPrintable(key.first) << "\" step " << key.second
                                   << " (left: " << runner << ", right: the embedded store)";
            if (left != right)
                differing->insert(key.first);
        }
    }

    // Looks the case up by name, since the outputs carry nothing else of it. An unknown name
    // counts as not skipped.
    bool skipped(const QString& name, const QString& server) const
    {
        for (const QJsonValue& testCase : cases)
            if (testCase.toObject().value("name").toString() == name)
                return skippedOn(testCase.toObject(), server);
        return false;
    }

    // "<server>: N rows passed, M skipped", with each skip's reason.
    std::string tally(const QString& server, const std::set<QString>& differing) const
    {
        // Rows are cases, not steps: one differing step keeps its whole case out of the count.
        // Both clients on a server share one set, so a case has to agree for both.
        int passed = 0;
        QStringList skips;
        for (const QJsonValue& testCase : cases) {
            const QJsonObject object = testCase.toObject();
            const QString name = object.value("name").toString();
            if (skippedOn(object, server))
                skips.append(QStringLiteral("  skipped \"%1\": %2")
                                 .arg(name, object.value("skip").toObject().value(server).toString()));
            else if (!differing.count(name))
                ++passed;
        }
        QString out = QStringLiteral("%1: %2 rows passed, %3 skipped").arg(server).arg(passed).arg(skips.size());
        for (const QString& skip : skips)
            out += QLatin1Char('\n') + skip;
        return out.toStdString();
    }

    // The "drop" steps of the table's listeners: after each, the listener
    // comes back with the resume token of the last snapshot it heard.
    int listenerDrops() const
    {
        // Counts over the whole table, skips included. It can be set against a server's resumed
        // targets as long as that server skips no case with a drop.
        int drops = 0;
        for (const QJsonValue& testCase : cases)
            for (const QJsonValue& step : testCase.toObject().value("steps").toArray())
                for (const QJsonValue& then : step.toObject().value("listen").toObject().value("then").toArray())
                    drops += then.isString() ? 1 : 0;
        return drops;
    }

    // Removed with its files when the fixture goes, which is after the test's body has let go of
    // its backends.
    QTemporaryDir dir;
    QJsonArray cases;
};

} // namespace

TEST_F(DocumentCases, TwoClientsOnTwoServersPrintWhatTheEmbeddedStorePrints)
{
    // The embedded store runs first and alone: its outputs are the yardstick for the four runs
    // that follow.
    auto embeddedBackend = freshBackend("embedded.sqlite");
    ASSERT_TRUE(embeddedBackend);
    const Outputs embedded = StoreRunner(embeddedBackend->storeActingAs(ActingUser::service()), [] {}).run(cases);
    QStringList notRun;

    const QString inTest = QStringLiteral("in-test server");
    std::set<QString> inTestDiffering;
    {
        // The locals go in reverse order at the end of the block: the store before the server it
        // talks to, and the server before the backend it serves.
        auto cloudBackend = freshBackend("cloud.sqlite");
        ASSERT_TRUE(cloudBackend);
        FirestoreTestServer cloudServer(cloudBackend, QString::fromLatin1(projectId));
        auto cloudStore = cloudStoreOn(cloudServer.address());
        const Outputs cloud = StoreRunner(cloudStore, [&] { cloudServer.dropListenStreams(); }, inTest).run(cases);
        expectSame("the cloud store on the in-test server", inTest, embedded, cloud, &inTestDiffering);
        // A listener that came back without a token would start over and might still print the
        // right documents, so the server's own count is checked too.
        EXPECT_EQ(cloudServer.resumedTargets(), listenerDrops()) << "the cloud store's listeners resumed without a token";

        // A second backend and a second server, so that the Node client finds an empty store and
        // the resumed targets are counted for it alone.
        auto nodeBackend = freshBackend("node.sqlite");
        ASSERT_TRUE(nodeBackend);
        FirestoreTestServer nodeServer(nodeBackend, QString::fromLatin1(projectId));
        const NodeRun node = runNodeClient(nodeServer.address(), inTest, [&] { nodeServer.dropListenStreams(); });
        // A client that cannot run here is noted and leads to a skip at the end; one that ran
        // badly fails the test.
        if (!node.skipped.isEmpty()) {
            notRun.append(QStringLiteral("the official client: ") + node.skipped);
        } else {
            EXPECT_TRUE(node.failure.isEmpty()) << qPrintable(node.failure);
            expectSame("the official client on the in-test server", inTest, embedded, node.outputs, &inTestDiffering);
            EXPECT_EQ(nodeServer.resumedTargets(), listenerDrops())
                << "the official client's listeners resumed without a token";
        }
    }

    const QString independent = QStringLiteral("independent server");
    std::set<QString> independentDiffering;
    {
        IndependentServer cloudServer;
        const QString cloudProblem = cloudServer.start();
        if (!cloudProblem.isEmpty()) {
            // A missing node or package is a reason to skip; any other trouble in starting is a
            // failure and ends the test.
            ASSERT_TRUE(cloudServer.notInstalled()) << qPrintable(cloudProblem);
            notRun.append(QStringLiteral("the independent server: ") + cloudProblem);
        } else {
            auto cloudStore = cloudStoreOn(cloudServer.address());
            const Outputs cloud =
                StoreRunner(cloudStore, [&] { cloudServer.dropListenStreams(); }, independent).run(cases);
            expectSame("the cloud store on the independent server", independent, embedded, cloud,
                       &independentDiffering);

            // A second process for the Node client, so that it does not meet the documents the
            // cloud store has just written.
            IndependentServer nodeServer;
            const QString nodeProblem = nodeServer.start();
            // The same server started a moment ago, so a missing installation is no longer an
            // excuse.
            ASSERT_TRUE(nodeProblem.isEmpty()) << qPrintable(nodeProblem);
            const NodeRun node =
                runNodeClient(nodeServer.address(), independent, [&] { nodeServer.dropListenStreams(); });
            if (!node.skipped.isEmpty()) {
                notRun.append(QStringLiteral("the official client: ") + node.skipped);
            } else {
                EXPECT_TRUE(node.failure.isEmpty()) << qPrintable(node.failure);
                expectSame("the official client on the independent server", independent, embedded, node.outputs,
                           &independentDiffering);
            }
        }
    }

    // Printed before the skip below, so that the tally and the reasons show in either case.
    std::cout << "[  table   ] " << tally(inTest, inTestDiffering) << "\n[  table   ] "
              << tally(independent, independentDiffering) << std::endl;
    // Comes last, so that everything that could run has been compared. Skipping marks the run as
    // incomplete instead of passed, and a failure recorded earlier still makes the test fail.
    if (!notRun.isEmpty())
        GTEST_SKIP() << "not run: " << qPrintable(notRun.join(QStringLiteral("; ")));
}
