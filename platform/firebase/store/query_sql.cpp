#include "firebase/store/query_sql.h"

#include "firebase/common/value_codec.h"

#include <algorithm>
#include <cstring>

namespace orvane::platform::firebase::store {

namespace {

struct Ordering {
    std::string column; // "oN.value_key" or "d.id"
    bool descending = false;
    QStringList field;  // empty for the document id
};

StoreResult<QVariantList> listValues(const QueryFilter& filter)
{
    if (!isListValue(filter.value))
        return invalidArgument(QStringLiteral("The filter on \"%1\" needs a list of values.").arg(filter.field));
    const QVariantList values = filter.value.toList();
    if (values.isEmpty() || values.size() > maxDisjunctionValues)
        return invalidArgument(QStringLiteral("The filter on \"%1\" needs 1 to %2 values.")
                                   .arg(filter.field)
                                   .arg(maxDisjunctionValues));
    return values;
}

std::string placeholders(qsizetype count)
{
    std::string text;
    for (qsizetype i = 0; i < count; ++i)
        text += i ? ", ?" : "?";
    return text;
}

// Joins the index rows of one field of the document as `name`: its plain value,
// or with `element` one row per distinct list element.
// In a page query (`lead` set) the rows join the leading index row by path and
// in the written order, each through its primary key; with `pinned` (the
// filter asks for one value, which the caller tests on the row's value_key)
// through the value index instead: every probe of the walk then lands in the
// one stretch of that value's rows, which stays in the page cache, where the
// primary key's rows of a large collection are spread over more pages than
// the cache holds and most probes read a page.
void appendFieldJoin(std::string& joins, std::vector<SqlValue>& params, const std::string& name,
                     const SqlValue& parent, const SqlValue& field, bool element, const std::string& lead = {},
                     bool pinned = false)
{
    const std::string kind = element ? "1" : "0";
    if (!lead.empty() && pinned) {
        joins += " CROSS JOIN document_fields AS " + name + " INDEXED BY document_fields_by_value ON " + name
                 + ".parent = ? AND " + name + ".field = ? AND " + name + ".element = " + kind + " AND " + name
                 + ".path = " + lead + ".path";
        params.push_back(parent);
        params.push_back(field);
        return;
    }
    if (!lead.empty()) {
        joins += " CROSS JOIN document_fields AS " + name + " ON " + name + ".path = " + lead + ".path AND " + name
                 + ".field = ? AND " + name + ".element = " + kind;
        params.push_back(field);
        return;
    }
    joins += " JOIN document_fields AS " + name + " ON " + name + ".parent = ? AND " + name + ".path = d.path AND "
             + name + ".field = ? AND " + name + ".element = " + kind;
    params.push_back(parent);
    params.push_back(field);
}

// Appends the index key of each value, in order.
StoreResult<void> appendValueKeys(const QVariantList& values, std::vector<SqlValue>& params)
{
    for (const QVariant& value : values) {
        auto normalised = normaliseValue(value);
        if (!normalised)
            return normalised.error();
        params.push_back(valueKey(normalised.value(), true));
    }
    return {};
}

// Appends a cursor over the leading `keys.size()` orderings as the
// lexicographic comparison "k0 > c0 OR (k0 = c0 AND k1 > c1) OR ...", whose
// last comparison takes in the cursor's own position when it is inclusive
// (">=" rather than "> OR ="). SQLite cannot search an index range for an OR of
// comparisons, so a bound on the leading key alone goes in front: without it a
// cursor walks every document of the collection.
void appendCursor(std::string& where, std::vector<SqlValue>& params, const std::vector<Ordering>& orderings,
                  const std::vector<SqlValue>& keys, bool isStart, bool inclusive)
{
    const auto comparison = [&](std::size_t i, bool orEqual) {
        const bool greater = isStart != orderings[i].descending;
        return orderings[i].column + (greater ? (orEqual ? " >= ?" : " > ?") : (orEqual ? " <= ?" : " < ?"));
    };
    const std::size_t count = keys.size();
    where += " AND " + comparison(0, inclusive || count > 1);
    params.push_back(keys[0]);
    if (count == 1)
        return;
    std::string condition;
    for (std::size_t i = 0; i < count; ++i) {
        std::string term;
        for (std::size_t j = 0; j < i; ++j) {
            term += orderings[j].column + " = ? AND ";
            params.push_back(keys[j]);
        }
        term += comparison(i, inclusive && i + 1 == count);
        params.push_back(keys[i]);
        condition += (condition.empty() ? "(" : " OR (") + term + ")";
    }
    where += " AND (" + condition + ")";
}

// `idPrefix` goes in front of ids where the id ordering compares paths.
StoreResult<std::vector<SqlValue>> cursorKeys(const QueryCursor& cursor, const std::vector<Ordering>& orderings,
                                              const QString& idPrefix = QString())
{
    std::vector<SqlValue> keys;
    if (cursor.document) {
        // A document's position: its value of every ordering, then its id.
        for (const Ordering& ordering : orderings) {
            if (ordering.field.isEmpty()) {
                keys.push_back(sqlText(idPrefix + cursor.document->id));
                continue;
            }
            const auto value = valueAtPath(cursor.document->data, ordering.field);
            if (!value)
                return invalidArgument(QStringLiteral("The cursor document lacks the ordered field \"%1\".")
                                           .arg(formatFieldPath(ordering.field)));
            auto normalised = normaliseValue(*value);
            if (!normalised)
                return normalised.error();
            keys.push_back(valueKey(normalised.value(), true));
        }
        return keys;
    }
    if (cursor.values.size() > qsizetype(orderings.size()))
        return invalidArgument(QStringLiteral("A cursor has more values than the query has orderings."));
    for (qsizetype i = 0; i < cursor.values.size(); ++i) {
        if (orderings[std::size_t(i)].field.isEmpty()) {
            keys.push_back(sqlText(idPrefix + cursor.values.at(i).toString()));
            continue;
        }
        auto normalised = normaliseValue(cursor.values.at(i));
        if (!normalised)
            return normalised.error();
        keys.push_back(valueKey(normalised.value(), true));
    }
    return keys;
}

StoreResult<std::vector<Ordering>> parseOrderings(const Query& query)
{
    std::vector<Ordering> orderings;
    int alias = 0;
    for (const QueryOrder& order : query.orderings) {
        auto field = parseFieldPath(order.field);
        if (!field)
            return field.error();
        orderings.push_back(Ordering{"o" + std::to_string(alias++) + ".value_key", order.descending, field.value()});
    }
    orderings.push_back(Ordering{"d.id", false, {}});
    return orderings;
}

// An ordered page of an array-contains query: SQLite, which keeps no
// statistics, would walk the ordering's index and test each document for the
// element; where the element is rare the page starts from its index rows
// instead, sorts their keys, and reads only the page's documents. A range on
// the ordering (an end cursor) and pinned ids are the narrower start.
std::optional<qsizetype> elementLeadFilter(const Query& query)
{
    if (!query.limit || query.orderings.isEmpty() || query.end)
        return std::nullopt;
    std::optional<qsizetype> lead;
    for (qsizetype i = 0; i < query.filters.size(); ++i) {
        if (query.filters.at(i).op == FilterOperator::DocumentIdIn)
            return std::nullopt;
        if (!lead && query.filters.at(i).op == FilterOperator::ArrayContains)
            lead = i;
    }
    return lead;
}

} // namespace

namespace {

void appendKeyText(QByteArray& key, const QString& text)
{
    const qint32 units = qint32(text.size());
    key.append(reinterpret_cast<const char*>(&units), sizeof units);
    key.append(text.isNull() ? 'n' : 't');
    key.append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
}

template <class T>
void appendKeyBits(QByteArray& key, T value)
{
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The value's kind and its exact contents; false for a kind left unkeyed.
bool appendKeyValue(QByteArray& key, const QVariant& value)
{
    const int type = value.typeId();
    appendKeyBits(key, qint32(type));
    key.append(value.isNull() ? 'n' : 'v');
    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return true;
    case QMetaType::Bool:
        key.append(value.toBool() ? '1' : '0');
        return true;
    case QMetaType::Int:
    case QMetaType::LongLong:
        appendKeyBits(key, value.toLongLong());
        return true;
    case QMetaType::Double:
        appendKeyBits(key, value.toDouble());
        return true;
    case QMetaType::QString:
        appendKeyText(key, value.toString());
        return true;
    case QMetaType::QDateTime: {
        const QDateTime time = value.toDateTime();
        if (!time.isValid() || time.timeSpec() != Qt::UTC)
            return false;
        appendKeyBits(key, time.toMSecsSinceEpoch());
        return true;
    }
    default:
        return false;
    }
}

} // namespace

std::optional<QByteArray> plannedQueryKey(const Query& query)
{
    if (query.start || query.end)
        return std::nullopt;
    QByteArray key;
    key.reserve(128);
    appendKeyText(key, query.collectionPath);
    appendKeyBits(key, qint64(query.limit ? *query.limit : -1));
    key.append(query.limit ? 'l' : '-');
    appendKeyBits(key, qint32(query.filters.size()));
    for (const QueryFilter& filter : query.filters) {
        if (filter.op == FilterOperator::In || filter.op == FilterOperator::ArrayContainsAny
            || filter.op == FilterOperator::DocumentIdIn)
            return std::nullopt;
        appendKeyBits(key, qint32(filter.op));
        appendKeyText(key, filter.field);
        if (!appendKeyValue(key, filter.value))
            return std::nullopt;
    }
    appendKeyBits(key, qint32(query.orderings.size()));
    for (const QueryOrder& order : query.orderings) {
        appendKeyText(key, order.field);
        key.append(order.descending ? 'd' : 'a');
    }
    return key;
}

StoreResult<std::optional<ElementCountSql>> buildElementCountSql(const Query& query)
{
    const auto lead = elementLeadFilter(query);
    if (!lead)
        return std::optional<ElementCountSql>();
    const QueryFilter& filter = query.filters.at(*lead);
    auto field = parseFieldPath(filter.field);
    if (!field)
        return field.error();
    auto normalised = normaliseValue(filter.value);
    if (!normalised)
        return normalised.error();
    ElementCountSql out;
    out.sql = "SELECT count(*) FROM (SELECT 1 FROM document_fields WHERE parent = ? AND field = ? AND element = 1 AND "
              "value_key = ? LIMIT "
              + std::to_string(maxElementLeadRows) + ")";
    out.params = {sqlText(query.collectionPath), sqlText(formatFieldPath(field.value())),
                  valueKey(normalised.value(), true)};
    return std::optional<ElementCountSql>(std::move(out));
}

StoreResult<std::optional<LeadingValuesSql>> buildLeadingValuesSql(const Query& query)
{
    if (!query.limit || *query.limit <= 0 || query.orderings.size() < 2 || query.end)
        return std::optional<LeadingValuesSql>();
    auto orderings = parseOrderings(query);
    if (!orderings)
        return orderings.error();
    LeadingValuesSql out;
    const bool descending = orderings.value().front().descending;
    const std::string bound = descending ? " AND value_key <= ?3" : " AND value_key >= ?3";
    const std::string next = descending ? " AND value_key < v.k" : " AND value_key > v.k";
    const std::string pick = descending ? "max(value_key)" : "min(value_key)";
    const std::string from = " FROM document_fields WHERE parent = ?1 AND field = ?2 AND element = 0";
    out.params = {sqlText(query.collectionPath), sqlText(formatFieldPath(orderings.value().front().field))};
    if (query.start) {
        auto keys = cursorKeys(*query.start, orderings.value());
        if (!keys)
            return keys.error();
        if (!keys.value().empty()) {
            const SqlValue& key = keys.value().front();
            out.cursorKey = std::get<QByteArray>(key);
            out.cursorHasMoreKeys = keys.value().size() > 1;
            out.cursorInclusive = query.start->inclusive;
            out.params.push_back(key);
        }
    }
    out.sql = "WITH RECURSIVE v(k) AS (SELECT (SELECT " + pick + from + (out.cursorKey ? bound : "")
              + ") UNION ALL SELECT (SELECT " + pick + from + next + ") FROM v WHERE v.k IS NOT NULL) "
              + "SELECT k FROM v WHERE k IS NOT NULL LIMIT " + std::to_string(maxLeadingGroups + 1);
    return std::optional<LeadingValuesSql>(std::move(out));
}

StoreResult<std::optional<QByteArray>> endCursorLeadingKey(const Query& query)
{
    if (!query.end || query.orderings.isEmpty())
        return std::optional<QByteArray>();
    auto orderings = parseOrderings(query);
    if (!orderings)
        return orderings.error();
    auto keys = cursorKeys(*query.end, orderings.value());
    if (!keys)
        return keys.error();
    if (keys.value().empty() || !std::holds_alternative<QByteArray>(keys.value().front()))
        return std::optional<QByteArray>();
    return std::optional<QByteArray>(std::get<QByteArray>(keys.value().front()));
}

bool keyWithinBound(const QByteArray& key, const QByteArray& bound, bool descending)
{
    // Bytewise, the shorter first on a common prefix: as SQLite compares blobs.
    const int common = std::memcmp(key.constData(), bound.constData(), std::size_t(std::min(key.size(), bound.size())));
    const int order = common != 0 ? common : (key.size() < bound.size() ? -1 : key.size() > bound.size() ? 1 : 0);
    return descending ? order >= 0 : order <= 0;
}

StoreResult<std::optional<PairLeadPlan>> planPairLead(const Query& query, bool grouped)
{
    const qsizetype orderCount = grouped ? 2 : 1;
    if (!query.limit || *query.limit <= 0 || query.orderings.size() != orderCount)
        return std::optional<PairLeadPlan>();
    if (std::any_of(query.filters.begin(), query.filters.end(),
                    [](const QueryFilter& f) { return f.op == FilterOperator::DocumentIdIn; }))
        return std::optional<PairLeadPlan>();
    auto orderings = parseOrderings(query);
    if (!orderings)
        return orderings.error();
    PairLeadPlan plan;
    const Ordering& ordered = orderings.value()[std::size_t(orderCount - 1)];
    plan.shape.orderField = formatFieldPath(ordered.field);
    plan.shape.descending = ordered.descending;
    if (grouped) {
        plan.shape.filterField = formatFieldPath(orderings.value().front().field);
        if (plan.shape.filterField == plan.shape.orderField)
            return std::optional<PairLeadPlan>();
        return std::optional<PairLeadPlan>(std::move(plan));
    }
    for (qsizetype i = 0; i < query.filters.size(); ++i) {
        const QueryFilter& filter = query.filters.at(i);
        if (filter.op != FilterOperator::Equal && filter.op != FilterOperator::ArrayContains)
            continue;
        auto field = parseFieldPath(filter.field);
        if (!field)
            return field.error();
        if (field.value() == ordered.field)
            continue;
        plan.shape.filterField = formatFieldPath(field.value());
        plan.shape.element = filter.op == FilterOperator::ArrayContains;
        plan.filter = i;
        break;
    }
    return std::optional<PairLeadPlan>(std::move(plan));
}

StoreResult<QuerySql> buildQuerySql(const Query& query, const LeadingGroup* group, bool leadFromElement,
                                    const PairLead* pair, const QByteArray* pastKey)
{
    auto collection = parseCollectionPath(query.collectionPath);
    if (!collection)
        return collection.error();
    if (query.limit && *query.limit < 0)
        return invalidArgument(QStringLiteral("A query limit cannot be negative."));

    QuerySql out;
    out.collectionSegments = collection.value();
    const SqlValue parent = sqlText(query.collectionPath);
    std::string joins;
    std::vector<SqlValue> joinParams;
    std::string where; // conditions, each led by " AND "
    std::vector<SqlValue> whereParams;
    bool pinnedIds = false;

    // Orderings join the field's index row, which also drops documents that
    // lack the field. The document id always orders last.
    auto parsedOrderings = parseOrderings(query);
    if (!parsedOrderings)
        return parsedOrderings.error();
    std::vector<Ordering> orderings = std::move(parsedOrderings).value();

    std::optional<qsizetype> leadFilter;
    if (!group && leadFromElement && !pair)
        leadFilter = elementLeadFilter(query);
    // Otherwise a page ordered by a field walks that field's index rows in
    // order, tests each filter on them by one index probe, and reads only
    // the page's documents rather than every document the walk passes. Pinned
    // ids are the narrower start; a leading value's group walks its second
    // ordering, which the plain join finds by itself.
    const bool orderLead = !pair && !leadFilter && !group && query.limit && !query.orderings.isEmpty()
                           && std::none_of(query.filters.begin(), query.filters.end(), [](const QueryFilter& f) {
                                  return f.op == FilterOperator::DocumentIdIn;
                              });
    std::string lead;
    std::string docPath = "d.path";
    if (pair) {
        // The index's keys are the orderings' values and the path.
        lead = "q";
        docPath = "q.path";
        if (group)
            orderings.front().column = "q.filter_key";
        orderings[orderings.size() - 2].column = "q.order_key";
        orderings.back().column = docPath; // ids compare as paths within one collection
    } else if (orderLead) {
        lead = "o0";
        docPath = lead + ".path";
        orderings.back().column = docPath; // ids compare as paths within one collection
    } else if (leadFilter) {
        lead = "f" + std::to_string(std::count_if(query.filters.begin(), query.filters.begin() + *leadFilter,
                                                  [](const QueryFilter& f) {
                                                      return f.op != FilterOperator::DocumentIdIn
                                                             && f.op != FilterOperator::ArrayContainsAny;
                                                  }));
        docPath = lead + ".path";
        orderings.back().column = docPath; // ids compare as paths within one collection
    }
    for (std::size_t i = orderLead ? 1 : 0; !pair && i + 1 < orderings.size(); ++i)
        appendFieldJoin(joins, joinParams, "o" + std::to_string(i), parent,
                        sqlText(formatFieldPath(orderings[i].field)), false, lead);
    if (group) {
        where += " AND " + orderings.front().column + " = ?";
        whereParams.push_back(group->value);
    } else if (pair && !pair->plan.filter) {
        where += " AND q.filter_key = ?";
        whereParams.push_back(QByteArray());
    }

    SqlValue leadField;
    int alias = 0;
    for (qsizetype filterIndex = 0; filterIndex < query.filters.size(); ++filterIndex) {
        const QueryFilter& filter = query.filters.at(filterIndex);
        if (filter.op == FilterOperator::DocumentIdIn) {
            auto ids = listValues(filter);
            if (!ids)
                return ids.error();
            for (const QVariant& id : ids.value()) {
                const QString text = id.toString();
                if (id.typeId() != QMetaType::QString || text.isEmpty() || text.contains(QLatin1Char('/')))
                    return invalidArgument(QStringLiteral("A document id filter holds an invalid id."));
                whereParams.push_back(sqlText(text));
            }
            where += " AND d.id IN (" + placeholders(ids.value().size()) + ")";
            pinnedIds = true;
            continue;
        }
        auto field = parseFieldPath(filter.field);
        if (!field)
            return field.error();
        const SqlValue fieldName = sqlText(formatFieldPath(field.value()));

        if (filter.op == FilterOperator::ArrayContainsAny) {
            auto values = listValues(filter);
            if (!values)
                return values.error();
            where += " AND EXISTS (SELECT 1 FROM document_fields AS e WHERE e.path = " + docPath + " AND e.field = ? AND "
                     "e.element = 1 AND e.value_key IN ("
                     + placeholders(values.value().size()) + "))";
            whereParams.push_back(fieldName);
            if (auto keys = appendValueKeys(values.value(), whereParams); !keys)
                return keys.error();
            continue;
        }

        const std::string name = "f" + std::to_string(alias++);
        const bool element = filter.op == FilterOperator::ArrayContains;
        // A field's plain value is one index row, so a filter on an ordered
        // field tests the ordering's row instead of joining it again.
        const auto ordered = std::find_if(orderings.begin(), orderings.end() - 1,
                                          [&](const Ordering& o) { return o.field == field.value(); });
        std::string column = name + ".value_key";
        if (pair && pair->plan.filter == filterIndex)
            column = "q.filter_key";
        else if (name == lead)
            leadField = fieldName;
        else if (!element && ordered != orderings.end() - 1)
            column = ordered->column;
        else
            appendFieldJoin(joins, joinParams, name, parent, fieldName, element, lead,
                            filter.op == FilterOperator::Equal || filter.op == FilterOperator::ArrayContains);

        if (filter.op == FilterOperator::In) {
            auto values = listValues(filter);
            if (!values)
                return values.error();
            where += " AND " + column + " IN (" + placeholders(values.value().size()) + ")";
            if (auto keys = appendValueKeys(values.value(), whereParams); !keys)
                return keys.error();
            continue;
        }
        auto normalised = normaliseValue(filter.value);
        if (!normalised)
            return normalised.error();
        const QByteArray key = valueKey(normalised.value(), true);
        const char kind = valueRank(normalised.value());
        switch (filter.op) {
        case FilterOperator::Equal:
        case FilterOperator::ArrayContains:
            where += " AND " + column + " = ?";
            whereParams.push_back(key);
            break;
        case FilterOperator::NotEqual:
            where += " AND " + column + " <> ? AND " + column + " <> ?";
            whereParams.push_back(key);
            whereParams.push_back(valueKey(QVariant()));
            break;
        case FilterOperator::GreaterOrEqual:
            // Only values of the same kind: below the next kind's rank byte.
            where += " AND " + column + " >= ? AND " + column + " < ?";
            whereParams.push_back(key);
            whereParams.push_back(QByteArray(1, char(kind + 1)));
            break;
        case FilterOperator::LessOrEqual:
            where += " AND " + column + " <= ? AND " + column + " > ?";
            whereParams.push_back(key);
            whereParams.push_back(QByteArray(1, kind));
            break;
        default:
            return invalidArgument(QStringLiteral("Unknown filter operator."));
        }
    }

    std::vector<SqlValue> cursorParams;
    const QString idPrefix = leadFilter || orderLead || pair ? query.collectionPath + QLatin1Char('/') : QString();
    // Of a start cursor and `pastKey`, the one further on is the cut: every
    // key past `pastKey` lies past a cursor whose first key comes no later
    // than it, and the other way round. One comparison gives SQLite a single
    // range to seek.
    bool pastKeyCuts = pastKey && !pair && !group && !query.orderings.isEmpty();
    bool startCuts = true;
    std::vector<SqlValue> startKeys;
    if (query.start) {
        auto keys = cursorKeys(*query.start, orderings, idPrefix);
        if (!keys)
            return keys.error();
        startKeys = std::move(keys).value();
        if (pastKeyCuts && !startKeys.empty() && std::holds_alternative<QByteArray>(startKeys.front())) {
            startCuts = !keyWithinBound(std::get<QByteArray>(startKeys.front()), *pastKey, orderings.front().descending);
            pastKeyCuts = !startCuts;
        }
    }
    if (pastKeyCuts) {
        where += " AND " + orderings.front().column + (orderings.front().descending ? " < ?" : " > ?");
        cursorParams.push_back(*pastKey);
    }
    if (query.start) {
        const std::vector<SqlValue>& keys = startKeys;
        if (!group) {
            if (!keys.empty() && startCuts)
                appendCursor(where, cursorParams, orderings, keys, true, query.start->inclusive);
        } else if (group->atCursor && keys.size() > 1) {
            // Within the cursor's own leading value the rest of the cursor
            // cuts; past it the whole group follows the cursor.
            const std::vector<Ordering> rest(orderings.begin() + 1, orderings.end());
            const std::vector<SqlValue> restKeys(keys.begin() + 1, keys.end());
            appendCursor(where, cursorParams, rest, restKeys, true, query.start->inclusive);
        }
    }
    if (query.end) {
        auto keys = cursorKeys(*query.end, orderings, idPrefix);
        if (!keys)
            return keys.error();
        if (!keys.value().empty())
            appendCursor(where, cursorParams, orderings, keys.value(), false, query.end->inclusive);
    }

    std::string order;
    for (std::size_t i = group ? 1 : 0; i < orderings.size(); ++i)
        order += (order.empty() ? " ORDER BY " : ", ") + orderings[i].column + (orderings[i].descending ? " DESC" : " ASC");

    if (pair) {
        // The documents are read last, so only the page's rows reach them.
        const char* table = pair->plan.shape.descending ? "pair_rows_descending" : "pair_rows";
        out.sql = std::string("SELECT d.path, d.data, d.version, d.update_time FROM ") + table + " AS q" + joins
                  + " CROSS JOIN documents AS d ON d.path = q.path WHERE q.pair = ?" + where + order + " LIMIT ?";
        out.params = std::move(joinParams);
        out.pairParam = out.params.size();
        out.params.push_back(pair->id);
        out.params.insert(out.params.end(), whereParams.begin(), whereParams.end());
        out.params.insert(out.params.end(), cursorParams.begin(), cursorParams.end());
        out.params.push_back(qint64(*query.limit));
        out.limit = query.limit;
        return out;
    }
    if (orderLead)
        leadField = sqlText(formatFieldPath(orderings.front().field));
    if (leadFilter || orderLead) {
        std::string columns = " " + docPath + " AS p";
        std::string inner;
        std::string outer;
        for (std::size_t i = 0; i < orderings.size(); ++i) {
            const std::string direction = orderings[i].descending ? " DESC" : " ASC";
            const std::string key = i + 1 < orderings.size() ? "k" + std::to_string(i) : "p";
            if (key != "p")
                columns += ", " + orderings[i].column + " AS " + key;
            inner += (inner.empty() ? " ORDER BY " : ", ") + orderings[i].column + direction;
            outer += (outer.empty() ? " ORDER BY " : ", ") + ("page." + key) + direction;
        }
        out.sql = "SELECT d.path, d.data, d.version, d.update_time FROM (SELECT" + columns
                  + " FROM document_fields AS " + lead + joins + " WHERE " + lead + ".parent = ? AND " + lead
                  + ".field = ? AND " + lead + ".element = " + (orderLead ? "0" : "1") + where + inner
                  + " LIMIT ?) AS page CROSS JOIN documents AS d ON d.path = page.p" + outer;
        out.params = std::move(joinParams);
        out.params.push_back(parent);
        out.params.push_back(leadField);
        out.params.insert(out.params.end(), whereParams.begin(), whereParams.end());
        out.params.insert(out.params.end(), cursorParams.begin(), cursorParams.end());
        out.params.push_back(qint64(*query.limit));
        out.limit = query.limit;
        return out;
    }

    // Every joined index row already names the collection. Checking the
    // document's own parent as well lets SQLite read each document before the
    // index rows have filtered it, so the check stays only where the documents
    // are reached by their ids or by nothing else.
    if (joins.empty() || pinnedIds) {
        where.insert(0, " AND d.parent = ?");
        whereParams.insert(whereParams.begin(), parent);
    }
    if (!where.empty())
        where.replace(0, 4, " WHERE");
    out.sql = "SELECT d.path, d.data, d.version, d.update_time FROM documents AS d" + joins + where + order;
    out.params = std::move(joinParams);
    out.params.insert(out.params.end(), whereParams.begin(), whereParams.end());
    out.params.insert(out.params.end(), cursorParams.begin(), cursorParams.end());
    if (query.limit) {
        out.sql += " LIMIT ?";
        out.params.push_back(qint64(*query.limit));
        out.limit = query.limit;
    }
    return out;
}

} // namespace orvane::platform::firebase::store
