/*
 * Serves the Firestore gRPC protocol on a loopback port and answers it from an embedded document
 * store. Handlers run on gRPC threads: they decode protobuf requests into store operations, pass
 * those to the store's thread through onMain, wait, and encode the outcome as the reply. Listen
 * works the other way round: its handler just reads targets, while store callbacks write the
 * differences between one snapshot and the next to the stream. A transaction is a map from
 * document path to the version read, which Commit compares again before it writes. A mutex guards
 * the state both sides share, and it must not be held while waiting for the store's thread, which
 * takes it too.
 */
#include "firestore_test_server.h"

#include "firebase/firestore/firestore_codec.h"
#include "firebase/firestore/firestore_connection.h"
#include "firebase/common/value_codec.h"
#include "google/firestore/v1/firestore.grpc.pb.h"

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/server_context.h>

#include <QHash>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <set>

using namespace orvane::platform::firebase;
using namespace orvane::platform::firebase::firestore;
using namespace std::chrono_literals;

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new StoreErrorCode. Until such a code gets a case of its own it falls through to UNAVAILABLE.
grpc::StatusCode statusCodeOf(StoreErrorCode code)
{
    switch (code) {
    case StoreErrorCode::PermissionDenied: return grpc::StatusCode::PERMISSION_DENIED;
    case StoreErrorCode::NotFound: return grpc::StatusCode::NOT_FOUND;
    case StoreErrorCode::DeadlineExceeded: return grpc::StatusCode::DEADLINE_EXCEEDED;
    case StoreErrorCode::Aborted: return grpc::StatusCode::ABORTED;
    case StoreErrorCode::InvalidArgument: return grpc::StatusCode::INVALID_ARGUMENT;
    case StoreErrorCode::Unavailable: break;
    }
    return grpc::StatusCode::UNAVAILABLE;
}

grpc::Status statusOf(const StoreError& error)
{
    return grpc::Status(statusCodeOf(error.code), error.message.toStdString());
}

grpc::Status invalid(const char* message)
{
    return grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, message);
}

// Gives the text after "Bearer ", so "Bearer abc" yields "abc". A missing header and another
// scheme both yield an empty string, so callers cannot tell the two apart. The prefix is compared
// with its case.
std::string bearerOf(const grpc::ServerContext& context)
{
    const auto& metadata = context.client_metadata();
    const auto found = metadata.find("authorization");
    if (found == metadata.end())
        return {};
    // Metadata values are views that need not end in a null character, so the string is built from
    // pointer and length.
    const std::string value(found->second.data(), found->second.size());
    const std::string prefix = "Bearer ";
    if (value.compare(0, prefix.size(), prefix) != 0)
        return {};
    return value.substr(prefix.size());
}

ActingUser userOf(const grpc::ServerContext& context)
{
    return actingUserOfToken(bearerOf(context));
}

// The service's update times are distinct per write of a document; the
// embedded store keeps milliseconds on a clock that tests hold still, so the
// store's version counter fills the microseconds.
void encodeUpdateTime(const DocumentSnapshot& snapshot, google::protobuf::Timestamp* out)
{
    encodeTimestamp(snapshot.updateTime, out);
    // The version's last three digits become microseconds: version 1234 adds 234 * 1000 = 234000
    // nanoseconds. On top of whole milliseconds the sum stays below one second, as 999000000 +
    // 999000 is still under 1000000000. Versions that differ by a multiple of 1000 within one
    // millisecond would share a time.
    out->set_nanos(out->nanos() + int(snapshot.version % 1000) * 1000);
}

// `created` is the update time of the write that made the document, when
// the server saw it; otherwise the document counts as made by its last write.
void encodeStored(const ResourceNames& names, const DocumentSnapshot& snapshot, v1::Document* out,
                  const std::optional<google::protobuf::Timestamp>& created = std::nullopt)
{
    out->set_name(names.nameOf(snapshot.path));
    for (auto it = snapshot.data.cbegin(); it != snapshot.data.cend(); ++it)
        (void)encodeValue(it.value(), &(*out->mutable_fields())[it.key().toStdString()]);
    // The update time has to be filled first, because the creation time below falls back to a copy
    // of it.
    encodeUpdateTime(snapshot, out->mutable_update_time());
    *out->mutable_create_time() = created ? *created : out->update_time();
}

// Sets a value deep inside nested maps and keeps its siblings: {a: {x: 1}} with the segments a, b
// and the value 2 becomes {a: {x: 1, b: 2}}. QVariant hands out maps by value, so each level is
// copied, changed and put back. A missing or non-map value on the way is replaced by a new map.
// The segments must not be empty.
void insertAt(QVariantMap& map, const QStringList& segments, const QVariant& value)
{
    if (segments.size() == 1) {
        map.insert(segments.first(), value);
        return;
    }
    QVariantMap child = map.value(segments.first()).toMap();
    insertAt(child, segments.mid(1), value);
    map.insert(segments.first(), child);
}

// Turns a field transform into the FieldValue marker that goes into the write's data in place of a
// plain value. Nothing is computed here: the result depends on the stored document, which only the
// store knows when it writes.
StoreResult<QVariant> transformValue(const v1::DocumentTransform::FieldTransform& transform)
{
    switch (transform.transform_type_case()) {
    case v1::DocumentTransform::FieldTransform::kSetToServerValue: return FieldValue::serverTimestamp();
    case v1::DocumentTransform::FieldTransform::kIncrement: {
        const QVariant by = decodeValue(transform.increment());
        // The operand's type picks the overload, so an integer increment stays an integer and is
        // not widened to a double.
        return by.typeId() == QMetaType::Double ? FieldValue::increment(by.toDouble())
                                                : FieldValue::increment(by.toLongLong());
    }
    case v1::DocumentTransform::FieldTransform::kAppendMissingElements: {
        QVariantList list;
        for (const v1::Value& value : transform.append_missing_elements().values())
            list.append(decodeValue(value));
        return FieldValue::arrayUnion(list);
    }
    case v1::DocumentTransform::FieldTransform::kRemoveAllFromArray: {
        QVariantList list;
        for (const v1::Value& value : transform.remove_all_from_array().values())
            list.append(decodeValue(value));
        return FieldValue::arrayRemove(list);
    }
    // Transforms such as maximum and minimum end up here, as does a transform with no type set.
    default: break;
    }
    return store::invalidArgument(QStringLiteral("This transform is not served here."));
}

// What a write asks of the document before it: to exist or not, or to have
// been last written at an update time.
struct WriteCondition {
    QString path;
    v1::Precondition precondition;
};

// Turns a protobuf write into one store operation and appends to `conditions` what has to be
// checked beforehand. A write without a mask replaces the document (Set). A mask with exists=true
// or an update time becomes an Update, and a mask with anything else becomes a merging Set. On an
// error, conditions from earlier writes remain in the list, so the caller has to drop the whole
// request.
StoreResult<WriteOperation> decodeWrite(const ResourceNames& names, const v1::Write& write,
                                        QList<WriteCondition>* conditions)
{
    if (write.operation_case() == v1::Write::kDelete) {
        const auto path = names.pathOf(write.delete_());
        if (!path)
            return store::invalidArgument(QStringLiteral("A document outside this database."));
        if (write.has_current_document())
            conditions->append({*path, write.current_document()});
        return WriteOperation{WriteOperation::Kind::Delete, *path, {}, false};
    }
    if (write.operation_case() != v1::Write::kUpdate)
        return store::invalidArgument(QStringLiteral("Only updates and deletes are served here."));
    const auto path = names.pathOf(write.update().name());
    if (!path)
        return store::invalidArgument(QStringLiteral("A document outside this database."));
    const QVariantMap fields = decodeFields(write.update().fields());
    // An update of an existing document; any other condition is checked
    // before a plain set.
    const bool mustExist = write.has_current_document() && write.has_update_mask()
                           && ((write.current_document().has_exists() && write.current_document().exists())
                               || write.current_document().has_update_time());
    // A masked write with exists=true is left out, since the Update kind itself expresses that the
    // document must exist. An update time is queued even for an Update, because the operation has
    // nowhere to carry the time.
    if (write.has_current_document() && !(mustExist && write.current_document().has_exists()))
        conditions->append({*path, write.current_document()});

    WriteOperation operation{WriteOperation::Kind::Set, *path, {}, false};
    QList<QStringList> masked;
    if (!write.has_update_mask()) {
        operation.data = fields;
    } else {
        operation.kind = mustExist ? WriteOperation::Kind::Update : WriteOperation::Kind::Set;
        operation.merge = !mustExist;
        for (const std::string& text : write.update_mask().field_paths()) {
            auto segments = parseServiceFieldPath(text);
            if (!segments)
                return segments.error();
            // Remembered for the transforms below, which have to know which fields this write
            // replaces.
            masked.append(segments.value());
            // A path that the mask names but the fields lack is how the protocol asks for a field
            // to be removed, hence the delete marker.
            const QVariant value = store::valueAtPath(fields, segments.value()).value_or(FieldValue::deleteField());
            // The two kinds want different shapes. For the mask path a.b with the value 1, an
            // Update gets the single key "a.b", which leaves the rest of a alone, while a merging
            // Set gets the nested map {a: {b: 1}}.
            if (mustExist)
                operation.data.insert(store::formatFieldPath(segments.value()), value);
            else
                insertAt(operation.data, segments.value(), value);
        }
    }
    for (const v1::DocumentTransform::FieldTransform& transform : write.update_transforms()) {
        auto segments = parseServiceFieldPath(transform.field_path());
        if (!segments)
            return segments.error();
        auto value = transformValue(transform);
        if (!value)
            return value.error();
        // A Set holds nested maps, so the marker can go straight to its place, beside the values
        // already there.
        if (operation.kind != WriteOperation::Kind::Update) {
            insertAt(operation.data, segments.value(), value.value());
            continue;
        }
        // A transform inside a field the update replaces goes into its new value.
        const auto outer = std::find_if(masked.cbegin(), masked.cend(), [&](const QStringList& field) {
            // Only a strictly shorter path counts as an outer field: a contains a.b, but a.b does
            // not contain itself. A transform on exactly a masked path therefore takes the plain
            // branch and overwrites that key.
            return field.size() < segments.value().size() && segments.value().mid(0, field.size()) == field;
        });
        if (outer == masked.cend()) {
            operation.data.insert(store::formatFieldPath(segments.value()), value.value());
            continue;
        }
        const QString key = store::formatFieldPath(*outer);
        QVariantMap replaced = operation.data.value(key).toMap();
        // With the mask path a and a transform on a.b, the marker is put at b inside the new value
        // of a, and a is stored again. Otherwise the update would carry both keys "a" and "a.b",
        // one inside the other.
        insertAt(replaced, segments.value().mid(outer->size()), value.value());
        operation.data.insert(key, replaced);
    }
    return operation;
}

// Only the fields a mask names (those the document has).
DocumentSnapshot masked(DocumentSnapshot snapshot, const v1::DocumentMask& mask)
{
    QVariantMap kept;
    for (const std::string& text : mask.field_paths()) {
        const auto segments = parseServiceFieldPath(text);
        // A path that does not parse is passed over in the same way as one the document lacks, so
        // a mask never makes the read fail.
        if (!segments)
            continue;
        if (const auto value = store::valueAtPath(snapshot.data, segments.value()))
            insertAt(kept, segments.value(), *value);
    }
    // Only the data is cut down. Path, version and update time stay, so the masked document is
    // encoded under the same name and time as the full one.
    snapshot.data = kept;
    return snapshot;
}

// Decodes a single filter. The top-level AND is unwrapped by decodeQuery, which calls this for
// each part, so a composite filter that arrives here is nested and is refused.
StoreResult<QueryFilter> decodeFilter(const v1::StructuredQuery::Filter& filter)
{
    if (filter.has_unary_filter()) {
        const auto& unary = filter.unary_filter();
        auto segments = parseServiceFieldPath(unary.field().field_path());
        if (!segments)
            return segments.error();
        const QString field = store::formatFieldPath(segments.value());
        switch (unary.op()) {
        // The store has no unary operators in use here, so the four tests become equality or
        // inequality with a constant: a null QVariant for null and a quiet NaN for NaN.
        case v1::StructuredQuery::UnaryFilter::IS_NULL: return QueryFilter{field, FilterOperator::Equal, QVariant()};
        case v1::StructuredQuery::UnaryFilter::IS_NOT_NULL:
            return QueryFilter{field, FilterOperator::NotEqual, QVariant()};
        case v1::StructuredQuery::UnaryFilter::IS_NAN: return QueryFilter{field, FilterOperator::Equal, qQNaN()};
        case v1::StructuredQuery::UnaryFilter::IS_NOT_NAN:
            return QueryFilter{field, FilterOperator::NotEqual, qQNaN()};
        default: break;
        }
        return store::invalidArgument(QStringLiteral("Unknown unary filter."));
    }
    if (!filter.has_field_filter())
        return store::invalidArgument(QStringLiteral("Only AND of field filters is served here."));
    const auto& field = filter.field_filter();
    if (field.field().field_path() == documentNameField) {
        if (field.op() != v1::StructuredQuery::FieldFilter::IN)
            return store::invalidArgument(QStringLiteral("Only IN is served on the document name."));
        // A filter on the document name compares ids instead of a field, so the field stays empty.
        // Each reference is cut to its last segment: a name ending in /documents/notes/n1 gives
        // n1.
        QStringList ids;
        for (const v1::Value& value : field.value().array_value().values())
            ids.append(QString::fromStdString(value.reference_value()).section(QLatin1Char('/'), -1));
        return QueryFilter{QString(), FilterOperator::DocumentIdIn, QVariant(ids)};
    }
    auto segments = parseServiceFieldPath(field.field().field_path());
    if (!segments)
        return segments.error();
    // Equal is a placeholder until the switch below sets the operator or refuses the filter.
    QueryFilter decoded{store::formatFieldPath(segments.value()), FilterOperator::Equal, decodeValue(field.value())};
    switch (field.op()) {
    case v1::StructuredQuery::FieldFilter::EQUAL: decoded.op = FilterOperator::Equal; break;
    case v1::StructuredQuery::FieldFilter::NOT_EQUAL: decoded.op = FilterOperator::NotEqual; break;
    case v1::StructuredQuery::FieldFilter::GREATER_THAN_OR_EQUAL: decoded.op = FilterOperator::GreaterOrEqual; break;
    case v1::StructuredQuery::FieldFilter::LESS_THAN_OR_EQUAL: decoded.op = FilterOperator::LessOrEqual; break;
    case v1::StructuredQuery::FieldFilter::IN: decoded.op = FilterOperator::In; break;
    case v1::StructuredQuery::FieldFilter::ARRAY_CONTAINS_ANY: decoded.op = FilterOperator::ArrayContainsAny; break;
    case v1::StructuredQuery::FieldFilter::ARRAY_CONTAINS: decoded.op = FilterOperator::ArrayContains; break;
    // Strict comparisons and NOT_IN are among the operators that end here. Refusing them makes the
    // query fail visibly instead of returning documents for a different filter.
    default: return store::invalidArgument(QStringLiteral("This filter operator is not served here."));
    }
    return decoded;
}

// Decodes a cursor in one of two forms: plain values for the leading orderings, or a document
// position when the last value is a document reference. `orderings` must already be complete,
// since its length decides between the two.
QueryCursor decodeCursor(const QString& collectionPath, const QList<QueryOrder>& orderings, const v1::Cursor& cursor,
                         bool isStart, const ResourceNames& names)
{
    QueryCursor decoded;
    // The protocol says whether the cursor sits just before or just after its position. A start
    // with before=true includes documents at that position, while an end with before=true stops
    // ahead of them and excludes them.
    decoded.inclusive = isStart ? cursor.before() : !cursor.before();
    const int count = cursor.values_size();
    // decodeQuery leaves the name order out of the orderings, so a cursor with one value too many
    // whose last value is a reference ends in the document's name. One ordering gives two values,
    // and no ordering gives the reference alone.
    if (count == orderings.size() + 1 && cursor.values(count - 1).has_reference_value()) {
        DocumentSnapshot document;
        document.path = names.pathOf(cursor.values(count - 1).reference_value()).value_or(QString());
        document.id = document.path.section(QLatin1Char('/'), -1);
        document.exists = true;
        for (int i = 0; i < orderings.size(); ++i)
            insertAt(document.data, store::parseFieldPath(orderings.at(i).field).value(), decodeValue(cursor.values(i)));
        Q_UNUSED(collectionPath);
        decoded.document = document;
        return decoded;
    }
    for (const v1::Value& value : cursor.values())
        decoded.values.append(decodeValue(value));
    return decoded;
}

// `namesDescending` (when given) is set for a query whose final order is the
// document name descending: the store orders ties by id ascending, so such a
// query is read without its cursors and limit and ordered here (orderedByName).
StoreResult<Query> decodeQuery(const ResourceNames& names, const std::string& parent, const v1::StructuredQuery& in,
                               bool* namesDescending = nullptr)
{
    if (in.from_size() != 1 || in.from(0).all_descendants())
        return store::invalidArgument(QStringLiteral("Only one collection is served here."));
    QString collection = QString::fromStdString(in.from(0).collection_id());
    // A parent equal to the documents root means a top-level collection. Any other parent is a
    // document, and its path goes in front: users/u1 and notes give users/u1/notes.
    if (parent != names.documentsRoot()) {
        const auto parentPath = names.pathOf(parent);
        if (!parentPath)
            return store::invalidArgument(QStringLiteral("A parent outside this database."));
        collection = *parentPath + QLatin1Char('/') + collection;
    }
    Query query(collection);
    if (in.has_where()) {
        if (in.where().has_composite_filter()) {
            if (in.where().composite_filter().op() != v1::StructuredQuery::CompositeFilter::AND)
                return store::invalidArgument(QStringLiteral("Only AND is served here."));
            for (const auto& filter : in.where().composite_filter().filters()) {
                auto decoded = decodeFilter(filter);
                if (!decoded)
                    return decoded.error();
                query.filters.append(decoded.value());
            }
        } else {
            auto decoded = decodeFilter(in.where());
            if (!decoded)
                return decoded.error();
            query.filters.append(decoded.value());
        }
    }
    for (int i = 0; i < in.order_by_size(); ++i) {
        const auto& order = in.order_by(i);
        if (order.field().field_path() == documentNameField) {
            // The store orders ties by id ascending of its own accord.
            if (i + 1 != in.order_by_size())
                return store::invalidArgument(QStringLiteral("Only a final name order is served here."));
            if (order.direction() == v1::StructuredQuery::DESCENDING) {
                // A caller that passes no flag could not know that it has to reorder the result,
                // so the query is refused instead of being answered in the wrong order.
                if (!namesDescending)
                    return store::invalidArgument(QStringLiteral("A descending name order is not served here."));
                *namesDescending = true;
            }
            // The name order is never added to the query's orderings. decodeCursor relies on this
            // when it compares the number of cursor values with the number of orderings.
            continue;
        }
        auto segments = parseServiceFieldPath(order.field().field_path());
        if (!segments)
            return segments.error();
        query.orderBy(store::formatFieldPath(segments.value()), order.direction() == v1::StructuredQuery::DESCENDING);
    }
    if (in.has_limit())
        query.limitTo(in.limit().value());
    // The cursors are decoded after the loop over order_by, because their values are matched by
    // position to the finished list of orderings.
    if (in.has_start_at())
        query.start = decodeCursor(collection, query.orderings, in.start_at(), true, names);
    if (in.has_end_at())
        query.end = decodeCursor(collection, query.orderings, in.end_at(), false, names);
    return query;
}

// The query without what the store cannot apply once ties order by id descending.
Query widened(Query query)
{
    query.start.reset();
    query.end.reset();
    // The limit has to go as well as the cursors. For tied documents a, b and c and a limit of 2,
    // the store would return a and b, while the wanted order starts with c and b.
    query.limit.reset();
    return query;
}

// Makes a key whose byte order stands for the order of values, so values of different types can be
// compared with a plain less-than. A value that cannot be normalised is keyed as it is.
QByteArray orderKey(const QVariant& value)
{
    const auto normalised = store::normaliseValue(value);
    return store::valueKey(normalised ? normalised.value() : value);
}

// <0, 0 or >0 as `document` comes before, at or after `cursor` in the query's
// order with ties by id descending.
int compareToCursor(const Query& query, const DocumentSnapshot& document, const QueryCursor& cursor)
{
    // Null for a cursor made of plain values. In that case no id is available, and ties on the
    // ordered fields count as being at the cursor.
    const DocumentSnapshot* at = cursor.document ? &*cursor.document : nullptr;
    for (int i = 0; i < query.orderings.size(); ++i) {
        const QueryOrder& order = query.orderings.at(i);
        const auto segments = store::parseFieldPath(order.field);
        if (!segments)
            return 0;
        QVariant bound;
        // A field the document or cursor lacks is compared as null here and in orderedByName, so
        // both place such documents alike.
        if (at)
            bound = store::valueAtPath(at->data, segments.value()).value_or(QVariant());
        else if (i < cursor.values.size())
            bound = cursor.values.at(i);
        else
            return 0;
        const QByteArray mine = orderKey(store::valueAtPath(document.data, segments.value()).value_or(QVariant()));
        const QByteArray theirs = orderKey(bound);
        // A descending order flips the sign: a smaller key gives -1 when ascending and 1 when
        // descending. The first ordering that differs decides.
        if (mine != theirs)
            return (mine < theirs ? -1 : 1) * (order.descending ? -1 : 1);
    }
    if (!at || document.id == at->id)
        return 0;
    // Ties run by id descending, so document a compared with a cursor at b gives 1, as it comes
    // after b.
    return document.id < at->id ? 1 : -1;
}

// The widened query's documents in the query's order, ties by id descending,
// then its cursors and limit.
QList<DocumentSnapshot> orderedByName(const Query& query, QList<DocumentSnapshot> documents)
{
    // Compares along each ordering in turn and reaches the id only when all keys are equal. The
    // direction of an ordering swaps the operands; the id comparison is always descending.
    std::stable_sort(documents.begin(), documents.end(), [&query](const DocumentSnapshot& a, const DocumentSnapshot& b) {
        for (const QueryOrder& order : query.orderings) {
            const auto segments = store::parseFieldPath(order.field);
            if (!segments)
                continue;
            const QByteArray left = orderKey(store::valueAtPath(a.data, segments.value()).value_or(QVariant()));
            const QByteArray right = orderKey(store::valueAtPath(b.data, segments.value()).value_or(QVariant()));
            if (left != right)
                return order.descending ? right < left : left < right;
        }
        return b.id < a.id;
    });
    QList<DocumentSnapshot> out;
    for (const DocumentSnapshot& document : documents) {
        // An exclusive start also drops documents that compare equal to the cursor. With a value
        // cursor that covers only the first of two orderings, every document sharing that first
        // value compares as 0 and is dropped together.
        if (query.start) {
            const int at = compareToCursor(query, document, *query.start);
            if (at < 0 || (at == 0 && !query.start->inclusive))
                continue;
        }
        if (query.end) {
            const int at = compareToCursor(query, document, *query.end);
            if (at > 0 || (at == 0 && !query.end->inclusive))
                continue;
        }
        // The limit counts only documents that passed both cursors, and it is tested before
        // appending, so a limit of 0 yields an empty list.
        if (query.limit && out.size() >= *query.limit)
            break;
        out.append(document);
    }
    return out;
}

template <class T>
QCoro::Task<void> fulfil(QCoro::Task<T> task, std::shared_ptr<std::promise<T>> promise)
{
    // Links the coroutine to the blocked handler thread. The frame holds its own share of the
    // promise, so a result that arrives after the handler gave up is still stored in a live
    // object, where nobody reads it.
    promise->set_value(co_await task);
}

// The embedded work of each call, as functions whose arguments live in the
// coroutine frame.
QCoro::Task<StoreResult<QList<DocumentSnapshot>>> readDocuments(std::shared_ptr<DocumentStore> store,
                                                                 QStringList paths)
{
    // Holds one snapshot per path, in the order of the paths, and includes documents that do not
    // exist. The first failing read discards everything and becomes the result.
    QList<DocumentSnapshot> out;
    for (const QString& path : paths) {
        auto read = store->getDocument(path);
        auto snapshot = co_await read;
        if (!snapshot)
            co_return snapshot.error();
        out.append(snapshot.value());
    }
    co_return out;
}

QCoro::Task<StoreResult<QuerySnapshot>> readQuery(std::shared_ptr<DocumentStore> store, Query query)
{
    auto run = store->runQuery(query);
    co_return co_await run;
}

// The service's code for a condition a document does not meet, or OK.
QCoro::Task<grpc::StatusCode> unmetCondition(std::shared_ptr<DocumentStore> store, QList<WriteCondition> conditions,
                                             const ResourceNames* names)
{
    // Conditions are checked in the order of the writes, and the first one that fails decides the
    // status code.
    for (const WriteCondition& condition : conditions) {
        auto read = store->getDocument(condition.path);
        auto snapshot = co_await read;
        if (!snapshot)
            co_return statusCodeOf(snapshot.error().code);
        // exists=true on a missing document gives NOT_FOUND, and exists=false on a present one
        // gives ALREADY_EXISTS. The protocol allows a single kind of condition per write, so the
        // update time needs no look once this one is set.
        if (condition.precondition.has_exists()) {
            if (condition.precondition.exists() && !snapshot.value().exists)
                co_return grpc::StatusCode::NOT_FOUND;
            if (!condition.precondition.exists() && snapshot.value().exists)
                co_return grpc::StatusCode::ALREADY_EXISTS;
            continue;
        }
        if (!snapshot.value().exists)
            co_return grpc::StatusCode::NOT_FOUND;
        // The stored document is encoded exactly as it would be for a client, because the time the
        // client holds has the version mixed into its microseconds. Comparing with the snapshot's
        // own update time would miss that part.
        v1::Document stored;
        encodeStored(*names, snapshot.value(), &stored);
        if (stored.update_time().seconds() != condition.precondition.update_time().seconds()
            || stored.update_time().nanos() != condition.precondition.update_time().nanos())
            co_return grpc::StatusCode::FAILED_PRECONDITION;
    }
    co_return grpc::StatusCode::OK;
}

// Each write's document as it reads right after the commit (a read the acting
// user may not make leaves a missing snapshot), for the commit's reply.
QCoro::Task<QList<DocumentSnapshot>> writtenDocuments(std::shared_ptr<DocumentStore> store,
                                                      QList<WriteOperation> writes)
{
    QList<DocumentSnapshot> out;
    for (const WriteOperation& write : writes) {
        auto read = store->getDocument(write.documentPath);
        auto snapshot = co_await read;
        // A failed read still adds an entry, since noteCreations and Commit pair this list with
        // the writes by index. When two writes name the same document, both entries show its final
        // state.
        out.append(snapshot ? snapshot.value() : DocumentSnapshot{});
    }
    co_return out;
}

// Collects the writes in request order into one batch and commits them together. The documents are
// read back only after the commit has succeeded; a failed commit returns its error and reads
// nothing.
QCoro::Task<StoreResult<QList<DocumentSnapshot>>> writeBatch(std::shared_ptr<DocumentStore> store,
                                                             QList<WriteOperation> writes)
{
    WriteBatch batch;
    for (const WriteOperation& write : writes) {
        if (write.kind == WriteOperation::Kind::Set)
            batch.set(write.documentPath, write.data, write.merge);
        else if (write.kind == WriteOperation::Kind::Update)
            batch.update(write.documentPath, write.data);
        else
            batch.remove(write.documentPath);
    }
    auto commit = store->commitBatch(batch);
    auto committed = co_await commit;
    if (!committed)
        co_return committed.error();
    co_return co_await writtenDocuments(store, writes);
}

// Repeats the client's transaction inside one store transaction. The client's reads took place in
// earlier calls, so each document is read again here and its version compared: read at version 3
// and now at version 4 means Aborted, and nothing is written.
QCoro::Task<StoreResult<QList<DocumentSnapshot>>> commitTransaction(std::shared_ptr<DocumentStore> store,
                                                     QHash<QString, qint64> readVersions,
                                                     QList<WriteOperation> writes)
{
    auto run = store->runTransaction(
        [readVersions, writes](Transaction& transaction) -> QCoro::Task<StoreResult<QVariant>> {
            // The outer lambda is not a coroutine; it calls one that captures nothing and takes
            // its data by value. A coroutine lambda with captures would reach them through the
            // lambda object, which may be gone when it resumes, whereas parameters live in the
            // frame.
            return [](Transaction& tx, QHash<QString, qint64> versions,
                      QList<WriteOperation> ops) -> QCoro::Task<StoreResult<QVariant>> {
                // All reads and version checks come before the first write, so a mismatch leaves
                // the transaction without queued writes.
                for (auto it = versions.cbegin(); it != versions.cend(); ++it) {
                    auto read = tx.get(it.key());
                    auto snapshot = co_await read;
                    if (!snapshot)
                        co_return snapshot.error();
                    if (snapshot.value().version != it.value())
                        co_return StoreError{StoreErrorCode::Aborted,
                                             QStringLiteral("A document read by the transaction changed.")};
                }
                for (const WriteOperation& op : ops) {
                    if (op.kind == WriteOperation::Kind::Set)
                        tx.set(op.documentPath, op.data, op.merge);
                    else if (op.kind == WriteOperation::Kind::Update)
                        tx.update(op.documentPath, op.data);
                    else
                        tx.remove(op.documentPath);
                }
                // The value carries no information. The caller looks only at whether the
                // transaction succeeded.
                co_return QVariant(true);
            }(transaction, readVersions, writes);
        },
        TransactionOptions{1, 0ms});
    auto committed = co_await run;
    if (!committed)
        co_return committed.error();
    co_return co_await writtenDocuments(store, writes);
}

} // namespace

// Owns the gRPC server and implements its service. Handlers run concurrently on gRPC threads,
// while store work, listener callbacks and resume states belong to the thread of m_anchor.
// Whatever both sides touch is atomic or guarded by m_mutex.
class FirestoreTestServer::Impl final : public v1::Firestore::Service {
public:
    Impl(std::shared_ptr<LocalDocumentBackend> backend, QString projectId)
        : m_backend(std::move(backend)), m_names(projectId, QStringLiteral("(default)"))
    {
        grpc::ServerBuilder builder;
        // Port 0 lets the system choose a free port, which BuildAndStart writes to m_port. Calls
        // can arrive as soon as the server is started, before this constructor returns; all
        // members are initialised by then.
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &m_port);
        builder.RegisterService(this);
        // 32 MiB, where gRPC's default limit for received messages is 4 MiB, so larger commits get
        // through.
        builder.SetMaxReceiveMessageSize(32 * 1024 * 1024);
        m_server = builder.BuildAndStart();
    }

    ~Impl() override
    {
        // Set before anything else, so that handlers waiting in onMain leave at their next poll.
        // If the destructor runs on the store's thread, that thread cannot serve their queued
        // work, and without the flag they would wait in vain.
        m_stopping = true;
        dropListenStreams();
        // Listen handlers sit in a blocking read, so their streams are cancelled first. Shutdown
        // then gives running calls up to five seconds before it cancels them, and Wait returns
        // once the server has shut down.
        m_server->Shutdown(std::chrono::system_clock::now() + 5s);
        m_server->Wait();
        std::lock_guard lock(m_mutex);
        for (const auto& session : m_sessions)
            session->registrations.clear();
    }

    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // Takes effect for calls that start afterwards; an open Listen stream has already passed its
    // check. Refusing an empty string refuses calls without a bearer token, since bearerOf gives
    // an empty string for them.
    void refuseToken(const std::string& token)
    {
        std::lock_guard lock(m_mutex);
        m_refusedTokens.insert(token);
    }
    bool refuses(const grpc::ServerContext& context)
    {
        std::lock_guard lock(m_mutex);
        return m_refusedTokens.count(bearerOf(context)) > 0;
    }
    static grpc::Status refusedToken()
    {
        return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "The token has expired.");
    }
    int listenCalls() const { return m_listenCalls; }
    int resumedTargets() const { return m_resumedTargets; }

    // Cancelling makes the blocked read in each Listen handler return false, and the handler then
    // does its own cleanup. The contexts are valid while the lock is held, because Listen takes
    // its session out of the set under the same lock before it returns.
    void dropListenStreams()
    {
        std::lock_guard lock(m_mutex);
        for (const auto& session : m_sessions)
            session->context->TryCancel();
    }

    grpc::Status BatchGetDocuments(grpc::ServerContext* context, const v1::BatchGetDocumentsRequest* request,
                                   grpc::ServerWriter<v1::BatchGetDocumentsResponse>* writer) override
    {
        if (refuses(*context))
            return refusedToken();
        // Every name is checked before the store is asked, so one foreign name fails the call
        // before any response has been streamed.
        QStringList paths;
        for (const std::string& name : request->documents()) {
            const auto path = m_names.pathOf(name);
            if (!path)
                return invalid("A document outside this database.");
            paths.append(*path);
        }
        const auto store = m_backend->storeActingAs(userOf(*context));
        // The lambda is a plain function that calls a coroutine. Store and paths are passed by
        // value into that coroutine's frame, so nothing depends on the lambda's captures once it
        // has returned.
        auto read = onMain<StoreResult<QList<DocumentSnapshot>>>([store, paths] { return readDocuments(store, paths); });
        if (!read)
            return grpc::Status::CANCELLED;
        if (!*read)
            return statusOf(read->error());
        // A read may begin its transaction; the first response names it.
        std::string begun;
        // The transaction begins only after the read has succeeded, so a failed read leaves no
        // entry behind in m_transactions.
        if (request->consistency_selector_case() == v1::BatchGetDocumentsRequest::kNewTransaction)
            begun = beginTransaction();
        // A transaction begun just now and one named by the request are handled alike from here
        // on. When neither applies, the string is empty and nothing is recorded.
        const std::string transaction = begun.empty() ? request->transaction() : begun;
        if (!transaction.empty() && !recordReads(transaction, read->value()))
            return invalid("Unknown transaction.");
        v1::BatchGetDocumentsResponse first;
        first.set_transaction(begun);
        bool sentFirst = false;
        for (const DocumentSnapshot& snapshot : read->value()) {
            v1::BatchGetDocumentsResponse response = sentFirst ? v1::BatchGetDocumentsResponse() : first;
            sentFirst = true;
            encodeTimestamp(QDateTime::currentDateTimeUtc(), response.mutable_read_time());
            // The mask narrows only what is sent. The versions recorded above belong to the whole
            // documents, so a change to an unmasked field still makes the transaction abort.
            if (snapshot.exists && request->has_mask())
                encodeStored(m_names, masked(snapshot, request->mask()), response.mutable_found(),
                             createTimeOf(snapshot.path));
            else if (snapshot.exists)
                encodeStored(m_names, snapshot, response.mutable_found(), createTimeOf(snapshot.path));
            else
                response.set_missing(m_names.nameOf(snapshot.path));
            writer->Write(response);
        }
        return grpc::Status::OK;
    }

    grpc::Status RunQuery(grpc::ServerContext* context, const v1::RunQueryRequest* request,
                          grpc::ServerWriter<v1::RunQueryResponse>* writer) override
    {
        if (refuses(*context))
            return refusedToken();
        bool namesDescending = false;
        auto query = decodeQuery(m_names, request->parent(), request->structured_query(), &namesDescending);
        if (!query)
            return statusOf(query.error());
        const auto store = m_backend->storeActingAs(userOf(*context));
        // The store gets the widened query, while query.value() keeps the cursors and limit that
        // orderedByName applies further down.
        const Query decoded = namesDescending ? widened(query.value()) : query.value();
        auto result = onMain<StoreResult<QuerySnapshot>>([store, decoded] { return readQuery(store, decoded); });
        if (!result)
            return grpc::Status::CANCELLED;
        if (!*result)
            return statusOf(result->error());
        if (namesDescending)
            result->value().documents = orderedByName(query.value(), result->value().documents);
        std::string begun;
        if (request->consistency_selector_case() == v1::RunQueryRequest::kNewTransaction)
            begun = beginTransaction();
        const std::string transaction = begun.empty() ? request->transaction() : begun;
        // Runs after the reordering, so it records just the documents that the client is about to
        // receive and not those cut off by a cursor or limit.
        if (!transaction.empty() && !recordReads(transaction, result->value().documents))
            return invalid("Unknown transaction.");
        // Every response carries the read time; the first names a transaction the query began.
        v1::RunQueryResponse first;
        first.set_transaction(begun);
        bool sentFirst = false;
        for (const DocumentSnapshot& snapshot : result->value().documents) {
            v1::RunQueryResponse response = sentFirst ? v1::RunQueryResponse() : first;
            sentFirst = true;
            encodeTimestamp(QDateTime::currentDateTimeUtc(), response.mutable_read_time());
            encodeStored(m_names, snapshot, response.mutable_document(), createTimeOf(snapshot.path));
            writer->Write(response);
        }
        // A query without results still sends one response, since the read time and the id of a
        // transaction begun here have no other way to reach the client.
        if (!sentFirst) {
            encodeTimestamp(QDateTime::currentDateTimeUtc(), first.mutable_read_time());
            writer->Write(first);
        }
        return grpc::Status::OK;
    }

    grpc::Status BeginTransaction(grpc::ServerContext* context, const v1::BeginTransactionRequest*,
                                  v1::BeginTransactionResponse* response) override
    {
        if (refuses(*context))
            return refusedToken();
        response->set_transaction(beginTransaction());
        return grpc::Status::OK;
    }

    // A document's creation time is the update time of the write that made
    // it; a delete forgets it. Every write comes through Commit.
    void noteCreations(const QList<WriteOperation>& writes, const QList<DocumentSnapshot>& written)
    {
        std::lock_guard lock(m_mutex);
        for (qsizetype i = 0; i < writes.size(); ++i) {
            const DocumentSnapshot& document = written.value(i);
            // This covers deletes and also documents that could not be read back after the commit.
            if (!document.exists) {
                m_createTimes.remove(writes.at(i).documentPath);
                continue;
            }
            // Later writes keep the first time. A document that is deleted in one commit and set
            // again in another gets a new one, because the delete removed its entry.
            if (m_createTimes.contains(document.path))
                continue;
            google::protobuf::Timestamp created;
            encodeUpdateTime(document, &created);
            m_createTimes.insert(document.path, created);
        }
    }

    // Returns a copy made under the lock, as both handler threads and the store's thread call
    // this. It takes m_mutex itself, and std::mutex is not recursive, so a caller must not hold it
    // already.
    std::optional<google::protobuf::Timestamp> createTimeOf(const QString& path)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_createTimes.constFind(path);
        if (found == m_createTimes.cend())
            return std::nullopt;
        return *found;
    }

    std::string beginTransaction()
    {
        std::lock_guard lock(m_mutex);
        // The counter goes up before use, so the ids run tx-1, tx-2 and so on, and none is given
        // out twice by the same server.
        const std::string id = "tx-" + std::to_string(++m_nextTransaction);
        m_transactions[id] = {};
        return id;
    }

    // False for a transaction this server does not know.
    bool recordReads(const std::string& transaction, const QList<DocumentSnapshot>& read)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_transactions.find(transaction);
        if (found == m_transactions.end())
            return false;
        // A second read of the same path overwrites the first, so the commit checks the version
        // seen last. Documents found missing are recorded too, with the version their snapshot
        // carries.
        for (const DocumentSnapshot& snapshot : read)
            found->second.insert(snapshot.path, snapshot.version);
        return true;
    }

    grpc::Status Rollback(grpc::ServerContext*, const v1::RollbackRequest* request, google::protobuf::Empty*) override
    {
        std::lock_guard lock(m_mutex);
        // Erasing an unknown id does nothing and the answer is still OK, so a client may roll back
        // after a failed commit that has already dropped the transaction.
        m_transactions.erase(request->transaction());
        return grpc::Status::OK;
    }

    // Decodes all writes, checks their preconditions, commits them as a batch or a transaction,
    // and then reports a result for each write. Decoding comes first for the whole request, so one
    // unusable write fails the call before the store is touched.
    grpc::Status Commit(grpc::ServerContext* context, const v1::CommitRequest* request,
                        v1::CommitResponse* response) override
    {
        if (refuses(*context))
            return refusedToken();
        QList<WriteOperation> writes;
        QList<WriteCondition> conditions;
        for (const v1::Write& write : request->writes()) {
            auto decoded = decodeWrite(m_names, write, &conditions);
            if (!decoded)
                return statusOf(decoded.error());
            writes.append(decoded.value());
        }
        const auto store = m_backend->storeActingAs(userOf(*context));
        if (!conditions.isEmpty()) {
            // Checked and written on the store's thread, one call after the other.
            const ResourceNames* names = &m_names;
            auto unmet = onMain<grpc::StatusCode>([store, conditions, names] {
                return unmetCondition(store, conditions, names);
            });
            if (!unmet)
                return grpc::Status::CANCELLED;
            // This happens before the transaction is looked up, so a failed precondition leaves a
            // named transaction open.
            if (*unmet != grpc::StatusCode::OK)
                return grpc::Status(*unmet, "A write's precondition does not hold.");
        }
        QList<DocumentSnapshot> written;
        if (request->transaction().empty()) {
            auto committed = onMain<StoreResult<QList<DocumentSnapshot>>>([store, writes] { return writeBatch(store, writes); });
            if (!committed)
                return grpc::Status::CANCELLED;
            if (!*committed)
                return statusOf(committed->error());
            written = committed->value();
        } else {
            QHash<QString, qint64> versions;
            {
                // The lock ends with this block, before onMain waits. The store's thread takes
                // m_mutex in createTimeOf while it serves listeners, so waiting with the lock held
                // could leave each thread waiting for the other.
                std::lock_guard lock(m_mutex);
                auto found = m_transactions.find(request->transaction());
                if (found == m_transactions.end())
                    return invalid("Unknown transaction.");
                versions = found->second;
                // An id is good for one attempt. After an Aborted commit the client has to begin a
                // new transaction and read again.
                m_transactions.erase(found);
            }
            auto committed = onMain<StoreResult<QList<DocumentSnapshot>>>(
                [store, versions, writes] { return commitTransaction(store, versions, writes); });
            if (!committed)
                return grpc::Status::CANCELLED;
            if (!*committed)
                return statusOf(committed->error());
            written = committed->value();
        }
        // A listener may see a new document before this line has run. It then finds no creation
        // time and falls back to the update time, which is the same value for a document just
        // created.
        noteCreations(writes, written);
        // One result per write, in the writes' order: the update time a read of
        // the document gives now (none for a delete, as at the service), and the
        // commit's time, the latest of those (the clock's time when none).
        google::protobuf::Timestamp latest;
        encodeTimestamp(QDateTime::currentDateTimeUtc(), &latest);
        // Until the first update time is seen, the clock's value in `latest` is just a default.
        // The flag lets that first time replace it even if it is earlier, which happens when the
        // store's clock is held in the past.
        bool anyTime = false;
        for (qsizetype i = 0; i < writes.size(); ++i) {
            // The result is added before the test below, so a delete still takes up its place in
            // the list, with an empty entry.
            v1::WriteResult* result = response->add_write_results();
            const DocumentSnapshot& document = written.value(i);
            if (writes.at(i).kind == WriteOperation::Kind::Delete || !document.exists)
                continue;
            encodeUpdateTime(document, result->mutable_update_time());
            const auto& time = result->update_time();
            // Seconds are compared first and nanoseconds only on a tie: 10 s and 7000 ns is later
            // than 10 s and 5000 ns.
            if (!anyTime || time.seconds() > latest.seconds()
                || (time.seconds() == latest.seconds() && time.nanos() > latest.nanos()))
                latest = time;
            anyTime = true;
        }
        *response->mutable_commit_time() = latest;
        return grpc::Status::OK;
    }

    // Holds a gRPC thread for as long as the stream is open. This thread reads requests and queues
    // each new target for the store's thread; the responses are written from over there by
    // sendState and sendRemoval.
    grpc::Status Listen(grpc::ServerContext* context,
                        grpc::ServerReaderWriter<v1::ListenResponse, v1::ListenRequest>* stream) override
    {
        if (refuses(*context))
            return refusedToken();
        ++m_listenCalls;
        auto session = std::make_shared<ListenCall>();
        session->context = context;
        session->stream = stream;
        {
            std::lock_guard lock(m_mutex);
            // The session is registered before the first read, so that dropListenStreams can reach
            // a stream that has not sent a target yet.
            m_sessions.insert(session);
        }
        const ActingUser user = userOf(*context);
        v1::ListenRequest request;
        while (!m_stopping && stream->Read(&request)) {
            // Only requests that add a target are acted on. A listener, once started, lasts until
            // the stream ends.
            if (!request.has_add_target())
                continue;
            // Copied because the next Read overwrites `request`, possibly before the queued
            // function has run.
            const v1::Target target = request.add_target();
            QMetaObject::invokeMethod(
                &m_anchor, [this, session, user, target] { addTarget(session, user, target); }, Qt::QueuedConnection);
        }
        {
            // The stream is no longer valid once this handler returns. send holds the same mutex
            // while it writes, so taking it here waits for a batch in progress, and the flag stops
            // later ones.
            std::lock_guard lock(session->mutex);
            session->closed = true;
        }
        {
            std::lock_guard lock(m_mutex);
            m_sessions.erase(session);
        }
        // Listening ends on the store's thread, where it began.
        QMetaObject::invokeMethod(&m_anchor, [session] { session->registrations.clear(); }, Qt::QueuedConnection);
        return grpc::Status::OK;
    }

private:
    // One open stream, shared between its handler and the store's thread. The context and stream
    // pointers belong to gRPC and are valid only until the handler returns, which is why `closed`
    // is tested under the mutex before writing.
    struct ListenCall {
        grpc::ServerContext* context = nullptr;
        grpc::ServerReaderWriter<v1::ListenResponse, v1::ListenRequest>* stream = nullptr;
        std::mutex mutex;
        bool closed = false;
        // Touched on the store's thread only.
        std::vector<std::unique_ptr<ListenerRegistration>> registrations;

        // Writes the whole batch under one lock. gRPC allows one write at a time on a stream, and
        // the lock also keeps two batches from mixing.
        void send(const std::vector<v1::ListenResponse>& responses)
        {
            std::lock_guard lock(mutex);
            if (closed)
                return;
            for (const v1::ListenResponse& response : responses)
                stream->Write(response);
        }
    };

    // What a target has shown: document paths and their versions.
    struct TargetState {
        int id = 0;
        bool sentCurrent = false;
        bool resumed = false; // from a resume token: only what changed since is sent
        // The baseline for the next comparison in sendState. For a resumed target it starts as
        // what the token's snapshot contained.
        QHash<QString, qint64> shown;
    };

    static v1::ListenResponse targetChange(v1::TargetChange::TargetChangeType type, int id)
    {
        v1::ListenResponse response;
        response.mutable_target_change()->set_target_change_type(type);
        // Zero stands for no id. In the protocol, a target change without ids applies to all
        // targets of the stream.
        if (id != 0)
            response.mutable_target_change()->add_target_ids(id);
        return response;
    }

    // Sends the difference between what the target has shown and `documents`, which is taken as
    // the full current result. With a at 1 and b at 2 shown, and a at 1 and c at 1 now, it sends c
    // as a change and b as gone, and says nothing about a. Runs on the store's thread.
    void sendState(ListenCall& session, TargetState& state, const QList<DocumentSnapshot>& documents, bool isQuery)
    {
        std::vector<v1::ListenResponse> out;
        if (!state.sentCurrent) {
            out.push_back(targetChange(v1::TargetChange::ADD, state.id));
            // RESET tells the client to forget what it holds for the target. A resumed target
            // skips it, since its client is to keep the documents that the token covers.
            if (!state.resumed)
                out.push_back(targetChange(v1::TargetChange::RESET, state.id));
        }
        QHash<QString, qint64> now;
        for (const DocumentSnapshot& document : documents) {
            if (!document.exists)
                continue;
            now.insert(document.path, document.version);
            // The default of -1 stands for a path not shown before, so a new document is sent
            // whatever its version.
            if (state.shown.value(document.path, -1) == document.version)
                continue;
            v1::ListenResponse change;
            encodeStored(m_names, document, change.mutable_document_change()->mutable_document(),
                         createTimeOf(document.path));
            change.mutable_document_change()->add_target_ids(state.id);
            out.push_back(change);
        }
        for (auto it = state.shown.cbegin(); it != state.shown.cend(); ++it) {
            if (now.contains(it.key()))
                continue;
            v1::ListenResponse gone;
            // A document that leaves a query may still exist and merely no longer match, so it is
            // removed from the target. For a single document target, leaving means that the
            // document does not exist, so it is reported as deleted.
            if (isQuery) {
                gone.mutable_document_remove()->set_document(m_names.nameOf(it.key()));
                gone.mutable_document_remove()->add_removed_target_ids(state.id);
            } else {
                gone.mutable_document_delete()->set_document(m_names.nameOf(it.key()));
                gone.mutable_document_delete()->add_removed_target_ids(state.id);
            }
            out.push_back(gone);
        }
        state.shown = now;
        const std::string token = "resume-" + std::to_string(++m_resumeTokens);
        // Each snapshot gets a token of its own and earlier entries are kept, so a client that
        // missed the latest snapshots can resume from the token it holds.
        m_resumeStates[token] = now;
        // CURRENT goes out once per target, after the documents of the first snapshot, and says
        // that the client has caught up. A single document that is missing from the start yields
        // just ADD, RESET, CURRENT and the message below.
        if (!state.sentCurrent) {
            v1::ListenResponse current = targetChange(v1::TargetChange::CURRENT, state.id);
            current.mutable_target_change()->set_resume_token(token);
            out.push_back(current);
            state.sentCurrent = true;
        }
        // A change without target ids but with a read time marks a consistent point, at which a
        // client may show what it has received. It has to come last, after the document changes it
        // covers.
        v1::ListenResponse consistent = targetChange(v1::TargetChange::NO_CHANGE, 0);
        consistent.mutable_target_change()->set_resume_token(token);
        encodeTimestamp(QDateTime::currentDateTimeUtc(), consistent.mutable_target_change()->mutable_read_time());
        out.push_back(consistent);
        session.send(out);
    }

    // Tells the client that the target has ended and why. The cause carries the gRPC status code
    // as a number. The stream and its other targets go on.
    void sendRemoval(ListenCall& session, int id, const StoreError& error)
    {
        v1::ListenResponse removal = targetChange(v1::TargetChange::REMOVE, id);
        removal.mutable_target_change()->mutable_cause()->set_code(int(statusCodeOf(error.code)));
        removal.mutable_target_change()->mutable_cause()->set_message(error.message.toStdString());
        session.send({removal});
    }

    // Starts the store listener for one target. It runs on the store's thread, queued there by
    // Listen, and may therefore touch m_resumeStates and the registrations without a lock.
    void addTarget(const std::shared_ptr<ListenCall>& session, const ActingUser& user, const v1::Target& target)
    {
        {
            std::lock_guard lock(session->mutex);
            // The stream may have ended while this call was waiting in the queue, and then there
            // is nobody left to send to.
            if (session->closed)
                return;
        }
        const auto store = m_backend->storeActingAs(user);
        auto state = std::make_shared<TargetState>();
        state->id = target.target_id();
        // A missing or unknown token is not found, and the target then starts from nothing with a
        // full snapshot.
        if (const auto resumed = m_resumeStates.find(target.resume_token()); resumed != m_resumeStates.end()) {
            state->resumed = true;
            state->shown = resumed->second;
            ++m_resumedTargets;
        }
        // The callbacks get a plain pointer. The call owns the registrations that keep them
        // active, so a shared pointer inside them could keep the call alive in a circle. The
        // state, in contrast, is shared into the callback, as it has to last from one event to the
        // next.
        ListenCall* call = session.get();
        if (target.has_documents() && target.documents().documents_size() == 1) {
            const auto path = m_names.pathOf(target.documents().documents(0));
            if (!path) {
                sendRemoval(*call, state->id, store::invalidArgument(QStringLiteral("Outside this database.")));
                return;
            }
            session->registrations.push_back(store->listenDocument(
                *path, [this, call, state](const StoreResult<DocumentSnapshot>& event) {
                    if (!event) {
                        sendRemoval(*call, state->id, event.error());
                        return;
                    }
                    sendState(*call, *state, {event.value()}, false);
                }));
            return;
        }
        if (target.has_query()) {
            bool namesDescending = false;
            auto query = decodeQuery(m_names, target.query().parent(), target.query().structured_query(),
                                     &namesDescending);
            if (!query) {
                sendRemoval(*call, state->id, query.error());
                return;
            }
            // The callback keeps the full query, because the store listens to the widened one and
            // each event has to be ordered and cut again. A document that another pushes past the
            // limit is missing from the new list, and sendState reports it as removed.
            const Query wanted = query.value();
            session->registrations.push_back(store->listenQuery(
                namesDescending ? widened(wanted) : wanted,
                [this, call, state, wanted, namesDescending](const StoreResult<QuerySnapshot>& event) {
                    if (!event) {
                        sendRemoval(*call, state->id, event.error());
                        return;
                    }
                    sendState(*call, *state,
                              namesDescending ? orderedByName(wanted, event.value().documents) : event.value().documents,
                              true);
                }));
            return;
        }
        // Also reached by a documents target that names no document or more than one.
        sendRemoval(*call, state->id, store::invalidArgument(QStringLiteral("This target is not served here.")));
    }

    // Runs the store's part of a call on the store's thread and waits for it;
    // none when the server stops meanwhile.
    template <class T, class Start>
    std::optional<T> onMain(Start start)
    {
        // Shared between waiter and worker, since either may finish first. Do not call this on the
        // anchor's thread: the queued work could not start while that thread is blocked here.
        auto promise = std::make_shared<std::promise<T>>();
        std::future<T> future = promise->get_future();
        // start is called inside the queued function, so the coroutine begins on the store's
        // thread. The returned task is dropped on purpose; a QCoro coroutine runs on without it,
        // and the promise delivers the result.
        QMetaObject::invokeMethod(
            &m_anchor, [start, promise] { (void)fulfil<T>(start(), promise); }, Qt::QueuedConnection);
        // Waits in steps of 20 ms instead of blocking for good, so that a stopping server is
        // noticed. The future is looked at first, so a result that is ready is returned even while
        // stopping.
        while (future.wait_for(20ms) != std::future_status::ready) {
            if (m_stopping)
                return std::nullopt;
        }
        return future.get();
    }

    std::shared_ptr<LocalDocumentBackend> m_backend;
    ResourceNames m_names;
    // A QObject belongs to the thread that creates it, here the one that constructs the server.
    // That thread has to run an event loop, or the queued calls are never delivered.
    QObject m_anchor; // lives on the store's thread; the calls' work runs there
    // The members declared below, the mutex among them, are destroyed before this one. That works
    // because the destructor's body has already shut the server down and waited for it.
    std::unique_ptr<grpc::Server> m_server;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_listenCalls{0};
    std::atomic<int> m_resumedTargets{0};
    // Guards m_transactions, m_nextTransaction, m_sessions, m_refusedTokens and m_createTimes. The
    // work under it is short and never waits for the store.
    std::mutex m_mutex;
    // Transaction id to the documents it has read, each with the version seen. An entry lives from
    // beginTransaction until Commit or Rollback takes it out.
    std::map<std::string, QHash<QString, qint64>> m_transactions;
    quint64 m_nextTransaction = 0;
    std::set<std::shared_ptr<ListenCall>> m_sessions;
    std::set<std::string> m_refusedTokens;
    QHash<QString, google::protobuf::Timestamp> m_createTimes;
    // What each resume token's snapshot showed (the store's thread only).
    std::map<std::string, QHash<QString, qint64>> m_resumeStates;
    // Counted up in sendState alone, on the store's thread, so it needs no lock.
    quint64 m_resumeTokens = 0;
};

FirestoreTestServer::FirestoreTestServer(std::shared_ptr<LocalDocumentBackend> backend, QString projectId)
    : m_impl(std::make_unique<Impl>(std::move(backend), std::move(projectId)))
{
}

// Defaulted here, where Impl is a complete type, as deleting it through a unique_ptr requires.
FirestoreTestServer::~FirestoreTestServer() = default;

QString FirestoreTestServer::address() const
{
    return m_impl->address();
}

void FirestoreTestServer::dropListenStreams()
{
    m_impl->dropListenStreams();
}

int FirestoreTestServer::listenCalls() const
{
    return m_impl->listenCalls();
}

int FirestoreTestServer::resumedTargets() const
{
    return m_impl->resumedTargets();
}

void FirestoreTestServer::refuseToken(const QString& token)
{
    m_impl->refuseToken(token.toStdString());
}

// Builds an unsigned token of three parts joined by dots, whose middle part names the user: for
// the uid u1 the payload is {"sub":"u1"}. The uid is inserted as it is, so it must not contain
// characters that JSON needs escaped. The URL form of Base64 without padding adds no dots or
// equals signs that could disturb the three parts.
QString FirestoreTestServer::tokenFor(const QString& uid)
{
    const QByteArray payload = QByteArrayLiteral("{\"sub\":\"") + uid.toUtf8() + QByteArrayLiteral("\"}");
    return QStringLiteral("e30.%1.unsigned")
        .arg(QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
}
