#pragma once
// A query over one collection: filters, orderings, cursors and a limit.
//
// Results come in a defined order: by the orderings in turn, then by document id
// (ascending). A document that lacks an ordering field is not part of the result.
// Values compare as the store orders them: null < booleans < numbers (integers
// and doubles together) < timestamps < texts (by Unicode code point) < bytes <
// lists < maps. Range filters (>=, <=) match only values of the filter value's
// kind; != matches documents whose field exists and is neither null nor equal.
//
// Field paths are dotted ("userProvider.email"); a segment that is not a plain
// identifier is written in backticks ("`a.b`.c").

#include <QList>
#include <QString>
#include <QVariant>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <utility>

#include "orvane/platform/firebase/document_snapshot.h"

namespace orvane::platform::firebase {

enum class FilterOperator {
    Equal,              // field == value
    NotEqual,           // field != value
    GreaterOrEqual,     // field >= value
    LessOrEqual,        // field <= value
    In,                 // field == one of value (a list of at most 30)
    ArrayContainsAny,   // field is a list holding one of value (a list of at most 30)
    ArrayContains,      // field is a list holding value
    DocumentIdIn,       // the document id is one of value (a list of at most 30 ids); field is ignored
};

// The store's limit on the values of In, ArrayContainsAny and DocumentIdIn.
inline constexpr int maxDisjunctionValues = 30;

struct QueryFilter {
    QString field;
    FilterOperator op = FilterOperator::Equal;
    QVariant value;
};

struct QueryOrder {
    QString field;
    bool descending = false;
};

// A position in the query's order: either values for the leading orderings, or
// a document (its values of every ordering, then its id).
struct QueryCursor {
    QVariantList values;
    std::optional<DocumentSnapshot> document;
    bool inclusive = true;
};

struct Query {
    QString collectionPath; // "Projects", "Support/tickets/SupportTickets"
    QList<QueryFilter> filters;
    QList<QueryOrder> orderings;
    std::optional<int> limit;
    std::optional<QueryCursor> start; // startAt (inclusive) or startAfter
    std::optional<QueryCursor> end;   // endAt (inclusive) or endBefore

    Query() = default;
    explicit Query(QString collection) : collectionPath(std::move(collection)) {}

    Query& where(const QString& field, FilterOperator op, const QVariant& value)
    {
        filters.append(QueryFilter{field, op, value});
        return *this;
    }
    Query& whereDocumentIdIn(const QStringList& ids)
    {
        filters.append(QueryFilter{QString(), FilterOperator::DocumentIdIn, QVariant(ids)});
        return *this;
    }
    Query& orderBy(const QString& field, bool descending = false)
    {
        orderings.append(QueryOrder{field, descending});
        return *this;
    }
    Query& limitTo(int count)
    {
        limit = count;
        return *this;
    }
    Query& startAt(const QVariantList& values)
    {
        start = QueryCursor{values, std::nullopt, true};
        return *this;
    }
    Query& startAfter(const DocumentSnapshot& document)
    {
        start = QueryCursor{{}, document, false};
        return *this;
    }
    Query& endAt(const QVariantList& values)
    {
        end = QueryCursor{values, std::nullopt, true};
        return *this;
    }
};

} // namespace orvane::platform::firebase
