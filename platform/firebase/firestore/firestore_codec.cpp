/*
 * Translates between the store's own types and the messages of the Firestore v1 service, in both
 * directions, without making any call itself. Writes and queries are checked while they are
 * encoded, so invalid input comes back as an error before a request goes out. A write is split
 * into plain values, a mask of field paths and transforms, which must agree with each other for
 * the service to change just the intended fields. Answers are decoded into snapshots, and failed
 * gRPC statuses into store errors. ResourceNames joins both directions by mapping document paths
 * to full resource names and back.
 */
#include "firebase/firestore/firestore_codec.h"

#include "firebase/common/value_codec.h"
#include "orvane/platform/firebase/field_value.h"

#include <grpcpp/support/status.h>

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace orvane::platform::firebase::firestore {

namespace {

using Fields = google::protobuf::Map<std::string, v1::Value>;

// Nested maps a write may carry before the client gives up walking them; the
// service decides the real limit, this only bounds the recursion.
constexpr int maxWalkDepth = 64;

// Protobuf string fields hold UTF-8, which is what toStdString produces.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

// The slot for a field path inside `fields`, creating the maps on the way.
v1::Value* slotAt(Fields* fields, const QStringList& segments)
{
    // For a.b.c the loop steps through a and b, and the slot returned is c. An existing map is
    // reused, so a.b and a.c end up side by side in one a. `segments` must not be empty.
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        v1::Value& step = (*fields)[utf8(segments.at(i))];
        fields = step.mutable_map_value()->mutable_fields();
    }
    return &(*fields)[utf8(segments.last())];
}

// Compares whole segments: a.b is a prefix of a.b.c but not of a.bc. Equal paths count as prefixes
// of each other.
bool isPrefixOf(const QStringList& shorter, const QStringList& longer)
{
    if (shorter.size() > longer.size())
        return false;
    for (qsizetype i = 0; i < shorter.size(); ++i) {
        if (shorter.at(i) != longer.at(i))
            return false;
    }
    return true;
}

// Normalises the whole value before encoding it, so a value the store refuses leaves `out` as it
// was.
StoreResult<void> encodePlain(const QVariant& value, v1::Value* out)
{
    auto normalised = store::normaliseValue(value);
    if (!normalised)
        return normalised.error();
    return encodeValue(normalised.value(), out);
}

// A write value at `segments` as a field transform; false for deleteField,
// which is no transform.
StoreResult<bool> addTransform(const QVariant& value, const QStringList& segments, v1::Write& write)
{
    // Must come before add_update_transforms, or a deletion would leave an empty transform in the
    // write.
    if (value.userType() == qMetaTypeId<DeleteFieldValue>())
        return false;
    // Added to the write before its value is encoded. On an error the write is left half filled,
    // so callers must drop it, as encodeWrite does by returning the error.
    v1::DocumentTransform::FieldTransform* transform = write.add_update_transforms();
    transform->set_field_path(serviceFieldPath(segments));
    const int type = value.userType();
    if (type == qMetaTypeId<ServerTimestampValue>()) {
        // The service fills in the time at which it handles the request; no client time is sent.
        transform->set_set_to_server_value(v1::DocumentTransform::FieldTransform::REQUEST_TIME);
    } else if (type == qMetaTypeId<IncrementValue>()) {
        auto encoded = encodePlain(value.value<IncrementValue>().by, transform->mutable_increment());
        if (!encoded)
            return encoded.error();
    } else if (type == qMetaTypeId<ArrayUnionValue>() || type == qMetaTypeId<ArrayRemoveValue>()) {
        const bool isUnion = type == qMetaTypeId<ArrayUnionValue>();
        const QVariantList elements =
            isUnion ? value.value<ArrayUnionValue>().elements : value.value<ArrayRemoveValue>().elements;
        // The mutable call already selects the kind of transform, so an empty element list is
        // still sent as a union or removal of nothing.
        v1::ArrayValue* array =
            isUnion ? transform->mutable_append_missing_elements() : transform->mutable_remove_all_from_array();
        for (const QVariant& element : elements) {
            auto encoded = encodePlain(element, array->add_values());
            if (!encoded)
                return encoded.error();
        }
    }
    return true;
}

// State shared by all levels of one walkSet recursion. `write` is a reference that collects the
// transforms, so the walk must not outlive it. The lists hold full paths from the document's root,
// not paths relative to a level.
struct SetWalk {
    v1::Write& write;
    bool merge;
    QList<QStringList> mask;
    QList<QStringList> leaves; // paths of plain values, empty maps included
};

// The fields of a set: plain values into `fields`, write values as transforms;
// with merge, every leaf's path into the mask (nested maps merge).
StoreResult<void> walkSet(SetWalk& walk, const QVariantMap& data, const QStringList& prefix, Fields* fields,
                          int depth)
{
    // A set starts at depth 0 and a map inside an update at 1, so depth 64 still passes and 65 is
    // refused.
    if (depth > maxWalkDepth)
        return store::invalidArgument(QStringLiteral("A value is nested too deeply."));
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (it.key().isEmpty())
            return store::invalidArgument(QStringLiteral("A field name is empty."));
        const QStringList path = prefix + QStringList{it.key()};
        const QVariant& value = it.value();
        if (FieldValue::isWriteValue(value)) {
            const bool isDelete = value.userType() == qMetaTypeId<DeleteFieldValue>();
            if (isDelete && !walk.merge)
                return store::invalidArgument(QStringLiteral("deleteField() is allowed only in an update or a merging set."));
            // The path goes into the mask while `fields` gets no value for it; the service reads a
            // masked field without a value as one to delete.
            if (isDelete) {
                walk.mask.append(path);
                continue;
            }
            // The path stays out of the mask: a transform names its own field, and masking it
            // without a value would ask for a deletion as well.
            auto added = addTransform(value, path, walk.write);
            if (!added)
                return added.error();
            continue;
        }
        const int type = value.typeId();
        const bool isMap = type == QMetaType::QVariantMap || type == QMetaType::QVariantHash;
        // Only a map with entries is walked. An empty one is encoded below as a plain value and
        // recorded as a leaf, so a merge sets the field to an empty map.
        if (isMap && !value.toMap().isEmpty()) {
            // The slot is made before its content is known. For {a: {b: increment}} the walk
            // leaves an empty a behind, since b becomes a transform; dropEmptyMaps clears that up
            // for a set.
            v1::Value& slot = (*fields)[utf8(it.key())];
            auto nested = walkSet(walk, value.toMap(), path, slot.mutable_map_value()->mutable_fields(), depth + 1);
            if (!nested)
                return nested;
            continue;
        }
        auto encoded = encodePlain(value, &(*fields)[utf8(it.key())]);
        if (!encoded)
            return encoded;
        walk.leaves.append(path);
        // With merge, {a: {b: 1}, c: 2} puts a.b and c into the mask but not a, so other fields
        // inside a survive.
        if (walk.merge)
            walk.mask.append(path);
    }
    return {};
}

// Removes maps that a walk created only to hold transforms or deletions.
void dropEmptyMaps(Fields* fields, const QList<QStringList>& keep, const QStringList& prefix)
{
    // Goes into a map before testing whether it is empty, so a chain collapses from the inside:
    // with only a transform at a.b.c, first b goes and then a. Paths in `keep` are empty maps the
    // caller really set, and they stay. erase returns the next entry, hence no step forward after
    // it.
    for (auto it = fields->begin(); it != fields->end();) {
        const QStringList path = prefix + QStringList{QString::fromStdString(it->first)};
        if (it->second.has_map_value()) {
            dropEmptyMaps(it->second.mutable_map_value()->mutable_fields(), keep, path);
            if (it->second.map_value().fields().empty() && !keep.contains(path)) {
                it = fields->erase(it);
                continue;
            }
        }
        ++it;
    }
}

bool isNaN(const QVariant& value)
{
    return value.typeId() == QMetaType::Double && std::isnan(value.toDouble());
}

// Fills `out` with one of three forms: a list of document names, a unary test for null or NaN, or
// a comparison of a field with a value. On an error `out` may be partly filled, and the query must
// be dropped.
StoreResult<void> encodeFilter(const ResourceNames& names, const QString& collectionPath, const QueryFilter& filter,
                               v1::StructuredQuery::Filter* out)
{
    const bool takesList = filter.op == FilterOperator::In || filter.op == FilterOperator::ArrayContainsAny
                           || filter.op == FilterOperator::DocumentIdIn;
    // Checked for all three list operators at once, so the branches below can rely on a list
    // within the limit. An empty list passes here.
    if (takesList) {
        const int type = filter.value.typeId();
        if (type != QMetaType::QVariantList && type != QMetaType::QStringList)
            return store::invalidArgument(QStringLiteral("The filter needs a list of values."));
        if (filter.value.toList().size() > maxDisjunctionValues)
            return store::invalidArgument(
                QStringLiteral("A filter takes at most %1 values.").arg(maxDisjunctionValues));
    }
    if (filter.op == FilterOperator::DocumentIdIn) {
        v1::StructuredQuery::FieldFilter* field = out->mutable_field_filter();
        field->mutable_field()->set_field_path(documentNameField);
        field->set_op(v1::StructuredQuery::FieldFilter::IN);
        v1::ArrayValue* array = field->mutable_value()->mutable_array_value();
        for (const QVariant& id : filter.value.toList()) {
            const QString text = id.toString();
            // A slash would turn the id into the path of something deeper, and an empty id would
            // name no document.
            if (text.isEmpty() || text.contains(QLatin1Char('/')))
                return store::invalidArgument(QStringLiteral("\"%1\" is not a document id.").arg(text));
            // Document names are compared as full references, so the id "ann" in the collection
            // users is sent as the resource name of users/ann.
            array->add_values()->set_reference_value(names.nameOf(collectionPath + QLatin1Char('/') + text));
        }
        return {};
    }
    auto segments = store::parseFieldPath(filter.field);
    if (!segments)
        return segments.error();
    const std::string fieldPath = serviceFieldPath(segments.value());
    // An invalid QVariant and an explicit nullptr both stand for null.
    const bool isNull = !filter.value.isValid() || filter.value.typeId() == QMetaType::Nullptr;
    // NaN does not even equal itself, so equality with NaN or null is sent as a unary test without
    // an operand. With other operators such a value goes on to the field filter below.
    if ((filter.op == FilterOperator::Equal || filter.op == FilterOperator::NotEqual)
        && (isNull || isNaN(filter.value))) {
        v1::StructuredQuery::UnaryFilter* unary = out->mutable_unary_filter();
        unary->mutable_field()->set_field_path(fieldPath);
        const bool equal = filter.op == FilterOperator::Equal;
        unary->set_op(isNull ? (equal ? v1::StructuredQuery::UnaryFilter::IS_NULL
                                      : v1::StructuredQuery::UnaryFilter::IS_NOT_NULL)
                             : (equal ? v1::StructuredQuery::UnaryFilter::IS_NAN
                                      : v1::StructuredQuery::UnaryFilter::IS_NOT_NAN));
        return {};
    }
    v1::StructuredQuery::FieldFilter* field = out->mutable_field_filter();
    field->mutable_field()->set_field_path(fieldPath);
    switch (filter.op) {
    case FilterOperator::Equal: field->set_op(v1::StructuredQuery::FieldFilter::EQUAL); break;
    case FilterOperator::NotEqual: field->set_op(v1::StructuredQuery::FieldFilter::NOT_EQUAL); break;
    case FilterOperator::GreaterOrEqual: field->set_op(v1::StructuredQuery::FieldFilter::GREATER_THAN_OR_EQUAL); break;
    case FilterOperator::LessOrEqual: field->set_op(v1::StructuredQuery::FieldFilter::LESS_THAN_OR_EQUAL); break;
    case FilterOperator::In: field->set_op(v1::StructuredQuery::FieldFilter::IN); break;
    case FilterOperator::ArrayContainsAny: field->set_op(v1::StructuredQuery::FieldFilter::ARRAY_CONTAINS_ANY); break;
    case FilterOperator::ArrayContains: field->set_op(v1::StructuredQuery::FieldFilter::ARRAY_CONTAINS); break;
    // Handled and returned above; the case only keeps the switch complete.
    case FilterOperator::DocumentIdIn: break;
    }
    return encodePlain(filter.value, field->mutable_value());
}

// Describes a position in the ordered results, either by the values given or by a document. The
// values have to follow the query's order_by entries one by one.
StoreResult<void> encodeCursor(const ResourceNames& names, const Query& query, const QueryCursor& cursor, bool isStart,
                               v1::Cursor* out)
{
    // `before` places the cursor just ahead of the matching entry. An inclusive start needs that
    // and an exclusive start does not; for the end it is the other way round. Ending at 5
    // inclusively gives false, so the entries equal to 5 are still returned.
    out->set_before(isStart ? cursor.inclusive : !cursor.inclusive);
    if (!cursor.document) {
        for (const QVariant& value : cursor.values) {
            auto encoded = encodePlain(value, out->add_values());
            if (!encoded)
                return encoded;
        }
        return {};
    }
    const DocumentSnapshot& document = *cursor.document;
    for (const QueryOrder& order : query.orderings) {
        auto segments = store::parseFieldPath(order.field);
        if (!segments)
            return segments.error();
        const std::optional<QVariant> value = store::valueAtPath(document.data, segments.value());
        // The position would be undefined without this value, so the cursor is refused instead of
        // being sent with a gap.
        if (!value)
            return store::invalidArgument(
                QStringLiteral("The cursor document has no value for the ordering \"%1\".").arg(order.field));
        auto encoded = encodePlain(*value, out->add_values());
        if (!encoded)
            return encoded;
    }
    const QString path =
        document.path.isEmpty() ? query.collectionPath + QLatin1Char('/') + document.id : document.path;
    // The document's name comes last, matching the name ordering that encodeQuery appends. Ordered
    // by age, users/ann with age 30 gives the values 30 and the reference to users/ann, which
    // tells her apart from others aged 30.
    out->add_values()->set_reference_value(names.nameOf(path));
    return {};
}

} // namespace

ResourceNames::ResourceNames(QString projectId, QString databaseId)
    : m_root(QStringLiteral("projects/%1/databases/%2").arg(projectId, databaseId))
{
}

std::string ResourceNames::database() const
{
    return utf8(m_root);
}

std::string ResourceNames::documentsRoot() const
{
    return utf8(m_root + QStringLiteral("/documents"));
}

// With project p and database (default), users/ann becomes
// projects/p/databases/(default)/documents/users/ann.
std::string ResourceNames::nameOf(const QString& path) const
{
    return documentsRoot() + '/' + utf8(path);
}

// Undoes nameOf. A name under another project or database, or the bare root with nothing after it,
// gives none, and the callers in the document store then skip that answer. The slash at the end of
// `root` makes the match stop at a segment boundary.
std::optional<QString> ResourceNames::pathOf(const std::string& name) const
{
    const std::string root = documentsRoot() + '/';
    if (name.size() <= root.size() || name.compare(0, root.size(), root) != 0)
        return std::nullopt;
    return QString::fromStdString(name.substr(root.size()));
}

// Joins the segments with dots and puts those that are not simple identifiers in backticks, so a
// dot inside a name is not taken for a separator. The segments address and "zip code" give
// address.`zip code`.
std::string serviceFieldPath(const QStringList& segments)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QStringList parts;
    parts.reserve(segments.size());
    for (const QString& segment : segments) {
        if (plain.match(segment).hasMatch()) {
            parts.append(segment);
            continue;
        }
        QString quoted = segment;
        // Backslashes are doubled first. The other way round, the backslash just put before a
        // backtick would be doubled too and would no longer escape it.
        quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('`'), QLatin1String("\\`"));
        parts.append(QLatin1Char('`') + quoted + QLatin1Char('`'));
    }
    return utf8(parts.join(QLatin1Char('.')));
}

StoreResult<QStringList> parseServiceFieldPath(const std::string& text)
{
    // The store's own field-path form reads the service's: both quote with
    // backticks and escape with backslashes.
    return store::parseFieldPath(QString::fromStdString(text));
}

// Encodes the value kinds of the store's normal form directly and normalises any other kind first.
// It calls itself for the entries of lists and maps with a depth one higher. After an error `out`
// may hold part of the value.
StoreResult<void> encodeValue(const QVariant& value, v1::Value* out, int depth)
{
    if (depth > store::maxValueDepth + 1)
        return store::invalidArgument(QStringLiteral("A value is nested too deeply."));
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        out->set_null_value(google::protobuf::NULL_VALUE);
        return {};
    case QMetaType::Bool:
        out->set_boolean_value(value.toBool());
        return {};
    case QMetaType::LongLong:
        out->set_integer_value(value.toLongLong());
        return {};
    case QMetaType::Double:
        out->set_double_value(value.toDouble());
        return {};
    case QMetaType::QString:
        out->set_string_value(utf8(value.toString()));
        return {};
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // The length is passed along because the bytes may contain zeros, which would otherwise
        // end the string early.
        out->set_bytes_value(std::string(bytes.constData(), size_t(bytes.size())));
        return {};
    }
    case QMetaType::QDateTime:
        encodeTimestamp(value.toDateTime(), out->mutable_timestamp_value());
        return {};
    case QMetaType::QVariantList: {
        v1::ArrayValue* array = out->mutable_array_value();
        for (const QVariant& element : value.toList()) {
            auto encoded = encodeValue(element, array->add_values(), depth + 1);
            if (!encoded)
                return encoded;
        }
        return {};
    }
    case QMetaType::QVariantMap: {
        Fields* fields = out->mutable_map_value()->mutable_fields();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            auto encoded = encodeValue(it.value(), &(*fields)[utf8(it.key())], depth + 1);
            if (!encoded)
                return encoded;
        }
        return {};
    }
    default:
        // Everything else goes through the store's normal form first.
        auto normalised = store::normaliseValue(value);
        if (!normalised)
            return normalised.error();
        // Keeps the same depth, as no level was entered. The call ends because the normal form is
        // expected to be one of the kinds handled above; a new kind in normaliseValue needs its
        // own case here.
        return encodeValue(normalised.value(), out, depth);
    }
}

// Gives the plain Qt value for each kind the service can send. Null and an unset value both become
// an invalid QVariant, which encodeValue writes as null again.
QVariant decodeValue(const v1::Value& value)
{
    switch (value.value_type_case()) {
    case v1::Value::kBooleanValue: return QVariant(value.boolean_value());
    case v1::Value::kIntegerValue: return QVariant(qint64(value.integer_value()));
    case v1::Value::kDoubleValue: return QVariant(value.double_value());
    case v1::Value::kTimestampValue: return QVariant(decodeTimestamp(value.timestamp_value()));
    case v1::Value::kStringValue: return QVariant(QString::fromStdString(value.string_value()));
    case v1::Value::kBytesValue:
        return QVariant(QByteArray(value.bytes_value().data(), qsizetype(value.bytes_value().size())));
    // The full resource name is kept as text; it is not shortened to a document path.
    case v1::Value::kReferenceValue: return QVariant(QString::fromStdString(value.reference_value()));
    // Becomes an ordinary map with two keys, which encodeValue would write as a map.
    case v1::Value::kGeoPointValue:
        return QVariantMap{{QStringLiteral("latitude"), value.geo_point_value().latitude()},
                           {QStringLiteral("longitude"), value.geo_point_value().longitude()}};
    case v1::Value::kArrayValue: {
        QVariantList list;
        list.reserve(value.array_value().values_size());
        for (const v1::Value& element : value.array_value().values())
            list.append(decodeValue(element));
        return list;
    }
    case v1::Value::kMapValue: return decodeFields(value.map_value().fields());
    case v1::Value::kNullValue:
    case v1::Value::VALUE_TYPE_NOT_SET: break;
    }
    return QVariant();
}

QVariantMap decodeFields(const Fields& fields)
{
    QVariantMap map;
    for (const auto& [key, value] : fields)
        map.insert(QString::fromStdString(key), decodeValue(value));
    return map;
}

QDateTime decodeTimestamp(const google::protobuf::Timestamp& timestamp)
{
    // Nanoseconds count forward from the second, also before 1970: -1 seconds with 500000000 nanos
    // gives -500 ms. What is finer than a millisecond is cut off.
    const qint64 ms = qint64(timestamp.seconds()) * 1000 + timestamp.nanos() / 1000000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

void encodeTimestamp(const QDateTime& time, google::protobuf::Timestamp* out)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    qint64 seconds = ms / 1000;
    qint64 rest = ms % 1000;
    // C++ division rounds toward zero, while a Timestamp needs nanos that are not negative. For
    // -1500 ms it gives -1 and -500, which becomes -2 seconds and 500 ms.
    if (rest < 0) {
        rest += 1000;
        seconds -= 1;
    }
    out->set_seconds(seconds);
    out->set_nanos(int(rest * 1000000));
}

DocumentSnapshot decodeDocument(const v1::Document& document, const QString& path)
{
    DocumentSnapshot snapshot = missingDocument(path);
    snapshot.exists = true;
    snapshot.data = decodeFields(document.fields());
    snapshot.updateTime = decodeTimestamp(document.update_time());
    // The update time in microseconds, finer than updateTime: 12 s and 345678000 ns give the
    // version 12345678 but only 12345 ms. Two writes within one millisecond can so still have
    // different versions.
    snapshot.version = qint64(document.update_time().seconds()) * 1000000 + document.update_time().nanos() / 1000;
    return snapshot;
}

// Fills in only the path and the id, its last segment; decodeDocument builds on this, so both
// kinds of snapshot name their document alike.
DocumentSnapshot missingDocument(const QString& path)
{
    DocumentSnapshot snapshot;
    snapshot.path = path;
    snapshot.id = path.section(QLatin1Char('/'), -1);
    return snapshot;
}

// Builds the message for one operation. A delete carries just the name. A set without merge has no
// mask and so replaces the whole document, while a merging set and an update carry a mask that
// limits the change to the listed fields.
StoreResult<v1::Write> encodeWrite(const ResourceNames& names, const WriteOperation& operation)
{
    auto segments = store::parseDocumentPath(operation.documentPath);
    if (!segments)
        return segments.error();
    v1::Write write;
    const std::string name = names.nameOf(operation.documentPath);
    if (operation.kind == WriteOperation::Kind::Delete) {
        write.set_delete_(name);
        return write;
    }
    v1::Document* document = write.mutable_update();
    document->set_name(name);
    Fields* fields = document->mutable_fields();

    if (operation.kind == WriteOperation::Kind::Set) {
        SetWalk walk{write, operation.merge, {}, {}};
        auto walked = walkSet(walk, operation.data, {}, fields, 0);
        if (!walked)
            return walked.error();
        // Has to follow the whole walk, since the list of leaves is complete only then.
        dropEmptyMaps(fields, walk.leaves, {});
        if (operation.merge) {
            for (const QStringList& path : walk.mask)
                write.mutable_update_mask()->add_field_paths(serviceFieldPath(path));
            // A merge with nothing to mask still has to leave the other fields alone.
            if (walk.mask.isEmpty())
                write.mutable_update_mask();
        }
        return write;
    }

    // An update: keys are field paths, none may lie inside another.
    QList<QStringList> paths;
    for (auto it = operation.data.cbegin(); it != operation.data.cend(); ++it) {
        auto path = store::parseFieldPath(it.key());
        if (!path)
            return path.error();
        // Each path is compared with those before it, in both directions, because the map's order
        // alone does not rule out either case. "a" together with "a.b" is refused, as one would
        // overwrite the other.
        for (const QStringList& other : paths) {
            if (isPrefixOf(other, path.value()) || isPrefixOf(path.value(), other))
                return store::invalidArgument(QStringLiteral("The field paths of an update overlap."));
        }
        paths.append(path.value());
        const QVariant& value = it.value();
        if (FieldValue::isWriteValue(value)) {
            auto added = addTransform(value, path.value(), write);
            if (!added)
                return added.error();
            if (!added.value()) // deleteField: in the mask, without a value
                write.mutable_update_mask()->add_field_paths(serviceFieldPath(path.value()));
            continue;
        }
        const int type = value.typeId();
        if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
            // A map replaces the field; write values inside it become transforms.
            SetWalk walk{write, false, {}, {}};
            v1::Value* slot = slotAt(fields, path.value());
            // The walk's own mask and leaves are not used here: the field's path is masked as a
            // whole below, so old entries of the map disappear. An empty map works too, as the
            // slot is already made a map in this call. Without merge, a deleteField inside the map
            // is refused.
            auto walked = walkSet(walk, value.toMap(), path.value(), slot->mutable_map_value()->mutable_fields(), 1);
            if (!walked)
                return walked.error();
        } else {
            auto encoded = encodePlain(value, slotAt(fields, path.value()));
            if (!encoded)
                return encoded.error();
        }
        write.mutable_update_mask()->add_field_paths(serviceFieldPath(path.value()));
    }
    // Makes the mask present even when no path was added, as in an update made up only of
    // transforms. Without a mask the empty document would replace all the fields.
    write.mutable_update_mask();
    // An update applies only to a document that exists; otherwise the service refuses the commit.
    // A set carries no such condition.
    write.mutable_current_document()->set_exists(true);
    return write;
}

StoreResult<EncodedQuery> encodeQuery(const ResourceNames& names, const Query& query)
{
    auto segments = store::parseCollectionPath(query.collectionPath);
    if (!segments)
        return segments.error();
    EncodedQuery encoded;
    // Splits off the collection's own id: users/ann/orders gives the parent users/ann and the id
    // orders, while a top-level users has the documents root as its parent.
    const QStringList parentSegments = segments.value().mid(0, segments.value().size() - 1);
    encoded.parent = parentSegments.isEmpty() ? names.documentsRoot()
                                              : names.nameOf(parentSegments.join(QLatin1Char('/')));
    v1::StructuredQuery& structured = encoded.query;
    structured.add_from()->set_collection_id(utf8(segments.value().last()));

    // A single filter stands directly in `where`, several are joined with AND, and with none
    // `where` stays unset.
    if (query.filters.size() == 1) {
        auto filter = encodeFilter(names, query.collectionPath, query.filters.first(), structured.mutable_where());
        if (!filter)
            return filter.error();
    } else if (query.filters.size() > 1) {
        v1::StructuredQuery::CompositeFilter* all = structured.mutable_where()->mutable_composite_filter();
        all->set_op(v1::StructuredQuery::CompositeFilter::AND);
        for (const QueryFilter& filter : query.filters) {
            auto added = encodeFilter(names, query.collectionPath, filter, all->add_filters());
            if (!added)
                return added.error();
        }
    }
    for (const QueryOrder& order : query.orderings) {
        auto path = store::parseFieldPath(order.field);
        if (!path)
            return path.error();
        v1::StructuredQuery::Order* out = structured.add_order_by();
        out->mutable_field()->set_field_path(serviceFieldPath(path.value()));
        out->set_direction(order.descending ? v1::StructuredQuery::DESCENDING : v1::StructuredQuery::ASCENDING);
    }
    // Ordering by name last settles ties between documents with equal values, so cursors point to
    // one definite place. encodeCursor adds the matching reference value for a document cursor;
    // the two must stay in step.
    v1::StructuredQuery::Order* byName = structured.add_order_by();
    byName->mutable_field()->set_field_path(documentNameField);
    byName->set_direction(v1::StructuredQuery::ASCENDING);

    // The limit is a wrapper message, so a limit of 0 is sent as such and differs from having
    // none.
    if (query.limit) {
        if (*query.limit < 0)
            return store::invalidArgument(QStringLiteral("A query limit cannot be negative."));
        structured.mutable_limit()->set_value(*query.limit);
    }
    if (query.start) {
        auto cursor = encodeCursor(names, query, *query.start, true, structured.mutable_start_at());
        if (!cursor)
            return cursor.error();
    }
    if (query.end) {
        auto cursor = encodeCursor(names, query, *query.end, false, structured.mutable_end_at());
        if (!cursor)
            return cursor.error();
    }
    return encoded;
}

// Meant for failed calls only, since an OK status would come out as Unavailable too. Aborted must
// keep its own code, because runTransaction retries on nothing else.
StoreError errorOfStatus(const grpc::Status& status)
{
    StoreErrorCode code = StoreErrorCode::Unavailable;
    switch (status.error_code()) {
    case grpc::StatusCode::PERMISSION_DENIED:
    case grpc::StatusCode::UNAUTHENTICATED: code = StoreErrorCode::PermissionDenied; break;
    case grpc::StatusCode::NOT_FOUND: code = StoreErrorCode::NotFound; break;
    case grpc::StatusCode::DEADLINE_EXCEEDED: code = StoreErrorCode::DeadlineExceeded; break;
    case grpc::StatusCode::ABORTED: code = StoreErrorCode::Aborted; break;
    case grpc::StatusCode::INVALID_ARGUMENT:
    case grpc::StatusCode::FAILED_PRECONDITION:
    case grpc::StatusCode::OUT_OF_RANGE: code = StoreErrorCode::InvalidArgument; break;
    // Statuses without a case of their own, such as INTERNAL or RESOURCE_EXHAUSTED, are reported
    // as Unavailable.
    default: code = StoreErrorCode::Unavailable; break;
    }
    QString message = QString::fromStdString(status.error_message());
    // The service may send no text, and then the numeric status is all there is to report.
    if (message.isEmpty())
        message = QStringLiteral("The document service answered with status %1.").arg(int(status.error_code()));
    return StoreError{code, message};
}

} // namespace orvane::platform::firebase::firestore
