/*
 * Computes the document that a set or an update leaves behind, from the stored fields, the written
 * data and one commit time, and returns it or the first error. A full set resolves the data as a
 * fresh map, a merging set walks it alongside the stored maps, and an update follows field paths.
 * The three routes meet in resolveValue, which turns increments, server timestamps and array
 * changes into plain values. Work happens on copies, so a failure part way leaves the stored
 * fields as they were.
 */
#include "firebase/store/document_writes.h"

#include "firebase/common/value_codec.h"
#include "orvane/platform/firebase/field_value.h"

#include <limits>

namespace orvane::platform::firebase::store {

namespace {

// The result of resolving one value: a value to store, or the field's removal.
using Resolved = StoreResult<std::optional<QVariant>>;

// A field that is missing or holds no number counts as zero, so the result is the increment
// itself. Two integers are added as integers; otherwise the sum is a double, as in 1 + 0.5 = 1.5.
StoreResult<QVariant> increment(const IncrementValue& change, const std::optional<QVariant>& current)
{
    auto by = normaliseValue(change.by);
    if (!by || !isNumberValue(by.value()))
        return invalidArgument(QStringLiteral("An increment needs a number."));
    if (!current || !isNumberValue(*current))
        return by.value();
    if (current->typeId() == QMetaType::LongLong && by.value().typeId() == QMetaType::LongLong) {
        qint64 sum = 0;
        // Integers overflow only when both have the same sign, so the sign of the increment tells
        // which limit was crossed: the maximum plus 1 stays the maximum.
        if (!__builtin_add_overflow(current->toLongLong(), by.value().toLongLong(), &sum))
            return QVariant(sum);
        // Saturate instead of wrapping around.
        return QVariant(by.value().toLongLong() > 0 ? std::numeric_limits<qint64>::max()
                                                   : std::numeric_limits<qint64>::min());
    }
    return QVariant(current->toDouble() + by.value().toDouble());
}

// Declared ahead because resolveValue and resolveMap call each other for nested maps; `depth`
// grows by one with each map level and ends the recursion at maxValueDepth.
StoreResult<QVariantMap> resolveMap(const QVariantMap& data, const QDateTime& commitTime, int depth);

// Resolves one value written at a field whose stored value is `current`.
Resolved resolveValue(const QVariant& value, const std::optional<QVariant>& current, bool allowDelete,
                      const QDateTime& commitTime, int depth)
{
    const int type = value.userType();
    if (type == qMetaTypeId<ServerTimestampValue>())
        return std::optional<QVariant>(QVariant(commitTime.toUTC()));
    if (type == qMetaTypeId<DeleteFieldValue>()) {
        if (!allowDelete)
            return invalidArgument(QStringLiteral("A field can be deleted only by an update or a merging set."));
        // An empty optional in a successful result tells the caller to remove the field; it is not
        // an error.
        return std::optional<QVariant>();
    }
    if (type == qMetaTypeId<IncrementValue>()) {
        auto sum = increment(value.value<IncrementValue>(), current);
        if (!sum)
            return sum.error();
        return std::optional<QVariant>(sum.value());
    }
    if (type == qMetaTypeId<ArrayUnionValue>() || type == qMetaTypeId<ArrayRemoveValue>()) {
        const bool isUnion = type == qMetaTypeId<ArrayUnionValue>();
        auto normalised = normaliseValue(isUnion ? value.value<ArrayUnionValue>().elements
                                                 : value.value<ArrayRemoveValue>().elements,
                                         depth);
        if (!normalised)
            return normalised.error();
        const QVariantList elements = normalised.value().toList();
        // A stored value that is not a list is dropped, so even removing elements from a number
        // leaves an empty list.
        QVariantList list = current && isListValue(*current) ? current->toList() : QVariantList();
        if (isUnion) {
            for (const QVariant& element : elements) {
                // The search covers elements appended earlier in this loop, so [1] united with [2,
                // 2] gives [1, 2]. Duplicates already stored stay.
                const bool present = std::any_of(list.cbegin(), list.cend(),
                                                 [&](const QVariant& held) { return valuesEqual(held, element); });
                if (!present)
                    list.append(element);
            }
        } else {
            // Drops every equal entry, not just the first: [1, 2, 1] without [1] gives [2].
            list.removeIf([&](const QVariant& held) {
                return std::any_of(elements.cbegin(), elements.cend(),
                                   [&](const QVariant& element) { return valuesEqual(held, element); });
            });
        }
        return std::optional<QVariant>(QVariant(list));
    }
    if (isMapValue(value)) {
        if (depth >= maxValueDepth)
            return invalidArgument(QStringLiteral("A value is nested more than %1 levels deep.").arg(maxValueDepth));
        auto map = resolveMap(value.toMap(), commitTime, depth + 1);
        if (!map)
            return map.error();
        return std::optional<QVariant>(QVariant(map.value()));
    }
    auto normalised = normaliseValue(value, depth);
    if (!normalised)
        return normalised.error();
    return std::optional<QVariant>(std::move(normalised).value());
}

// A map written as a whole (full set, or a map value of an update).
StoreResult<QVariantMap> resolveMap(const QVariantMap& data, const QDateTime& commitTime, int depth)
{
    QVariantMap result;
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (it.key().isEmpty())
            return invalidArgument(QStringLiteral("A field name is empty."));
        // With no stored value passed on, an increment inside a map written whole yields just its
        // own amount. Deletion is refused here, so the optional dereferenced below holds a value.
        auto resolved = resolveValue(it.value(), std::nullopt, false, commitTime, depth);
        if (!resolved)
            return resolved.error();
        result.insert(it.key(), *resolved.value());
    }
    return result;
}

// Resolves `value` against the field `key` of `target` and stores the result
// there, or removes the field when the value deletes it.
StoreResult<void> writeField(QVariantMap& target, const QString& key, const QVariant& value,
                             const QDateTime& commitTime, int depth)
{
    const auto current = target.contains(key) ? std::optional<QVariant>(target.value(key)) : std::nullopt;
    auto resolved = resolveValue(value, current, true, commitTime, depth);
    if (!resolved)
        return resolved.error();
    if (resolved.value())
        target.insert(key, *resolved.value());
    else
        target.remove(key);
    return {};
}

// A merging set: nested maps merge into stored maps; everything else replaces.
StoreResult<void> mergeInto(QVariantMap& target, const QVariantMap& data, const QDateTime& commitTime, int depth)
{
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        const QString& key = it.key();
        if (key.isEmpty())
            return invalidArgument(QStringLiteral("A field name is empty."));
        const QVariant& value = it.value();
        // An empty map does not merge but replaces through writeField: over {a: {x: 1}}, writing
        // {a: {y: 2}} gives {a: {x: 1, y: 2}}, while writing {a: {}} leaves {a: {}}.
        if (isMapValue(value) && !value.toMap().isEmpty()) {
            if (depth >= maxValueDepth)
                return invalidArgument(
                    QStringLiteral("A value is nested more than %1 levels deep.").arg(maxValueDepth));
            // `nested` is a copy, so the merge takes effect only with the insert below. A stored
            // value that is not a map gives way to one.
            QVariantMap nested = isMapValue(target.value(key)) ? target.value(key).toMap() : QVariantMap();
            auto merged = mergeInto(nested, value.toMap(), commitTime, depth + 1);
            if (!merged)
                return merged;
            target.insert(key, nested);
            continue;
        }
        if (auto written = writeField(target, key, value, commitTime, depth); !written)
            return written;
    }
    return {};
}

// Writes `value` at the field path below `target`, creating maps on the way.
StoreResult<void> writeAtPath(QVariantMap& target, const QStringList& segments, qsizetype index,
                              const QVariant& value, const QDateTime& commitTime)
{
    const QString& key = segments.at(index);
    if (index + 1 < segments.size()) {
        const bool isMap = isMapValue(target.value(key));
        // Keeps a delete from creating a missing map or replacing a scalar: deleting a.b in {a: 3}
        // leaves {a: 3}, whereas setting a.b to 5 gives {a: {b: 5}}.
        if (!isMap && value.userType() == qMetaTypeId<DeleteFieldValue>())
            return {}; // nothing to delete
        QVariantMap nested = isMap ? target.value(key).toMap() : QVariantMap();
        auto written = writeAtPath(nested, segments, index + 1, value, commitTime);
        if (!written)
            return written;
        target.insert(key, nested);
        return {};
    }
    return writeField(target, key, value, commitTime, int(index));
}

bool isPrefix(const QStringList& shorter, const QStringList& longer)
{
    if (shorter.size() > longer.size())
        return false;
    for (qsizetype i = 0; i < shorter.size(); ++i)
        if (shorter.at(i) != longer.at(i))
            return false;
    return true;
}

} // namespace

StoreResult<QVariantMap> applySet(const std::optional<QVariantMap>& existing, const QVariantMap& data, bool merge,
                                  const QDateTime& commitTime)
{
    if (!merge)
        return resolveMap(data, commitTime, 1);
    // A merging set on a missing document starts from an empty one.
    QVariantMap result = existing.value_or(QVariantMap());
    auto merged = mergeInto(result, data, commitTime, 1);
    if (!merged)
        return merged.error();
    return result;
}

StoreResult<QVariantMap> applyUpdate(const QVariantMap& existing, const QVariantMap& fieldPaths,
                                     const QDateTime& commitTime)
{
    QList<QStringList> paths;
    for (auto it = fieldPaths.cbegin(); it != fieldPaths.cend(); ++it) {
        auto segments = parseFieldPath(it.key());
        if (!segments)
            return segments.error();
        if (segments.value().size() > maxValueDepth)
            return invalidArgument(QStringLiteral("The field path \"%1\" is too deep.").arg(it.key()));
        // Checked both ways because the shorter path may come first or second. "a" with "a.b" is
        // refused, since the outcome would depend on which was written first; "a.b" with "a.c" is
        // accepted. Equal paths count as overlapping.
        for (const QStringList& other : paths)
            if (isPrefix(other, segments.value()) || isPrefix(segments.value(), other))
                return invalidArgument(QStringLiteral("The field paths of an update overlap at \"%1\".").arg(it.key()));
        paths.append(segments.value());
    }
    QVariantMap result = existing;
    qsizetype index = 0;
    // Visits the keys in the same order as the loop above, so `index` picks the path parsed from
    // this key; that loop must append exactly one entry per key.
    for (auto it = fieldPaths.cbegin(); it != fieldPaths.cend(); ++it, ++index) {
        auto written = writeAtPath(result, paths.at(index), 0, it.value(), commitTime);
        if (!written)
            return written.error();
    }
    return result;
}

} // namespace orvane::platform::firebase::store
