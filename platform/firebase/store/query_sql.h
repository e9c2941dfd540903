#pragma once
// Turns a Query into one parameterised SELECT over the documents and their
// field index. The SQL text depends only on the query's shape (how many
// filters, orderings and values, and which operators); collection paths, field
// paths and values are always bound parameters.

#include <string>
#include <vector>

#include "firebase/store/sqlite_db.h"
#include "orvane/platform/firebase/document_query.h"
#include "orvane/platform/firebase/store_error.h"

namespace orvane::platform::firebase::store {

struct QuerySql {
    std::string sql; // selects path, data, version, update_time
    std::vector<SqlValue> params;
    QStringList collectionSegments;
};

// A query ordered by two or more fields whose first field takes only a few
// values (a flag, a status) leaves SQLite one big group of equal leading keys
// to sort on every page. Such a query runs as one query per leading value, in
// order, each with the leading value pinned, so each page reads about as many
// rows as it returns.
inline constexpr int maxLeadingGroups = 8;

// One leading value's share of a grouped query; `atCursor` when the value is
// the start cursor's own leading key, so the rest of the cursor applies.
struct LeadingGroup {
    QByteArray value;
    bool atCursor = false;
};

// Lists the first maxLeadingGroups + 1 leading values from the start cursor's
// leading key on, in the query's order, one index seek each.
struct LeadingValuesSql {
    std::string sql; // selects value_key
    std::vector<SqlValue> params;
    std::optional<QByteArray> cursorKey;
    bool cursorHasMoreKeys = false;
    bool cursorInclusive = true;
};

// Empty when the query does not qualify: no limit, fewer than two orderings,
// or an end cursor.
StoreResult<std::optional<LeadingValuesSql>> buildLeadingValuesSql(const Query& query);

// An ordered page of an array-contains query starts from the element's index
// rows and sorts them, which costs a read per document holding the element;
// walking the ordering and testing each document costs about limit × documents
// / holders. Past this many holders the walk is the cheaper start (and a
// common element, such as the signed-in user's id in every project, would
// otherwise sort the whole collection for every page).
inline constexpr int maxElementLeadRows = 1024;

// Counts the holders of the element a page query would start from, up to
// maxElementLeadRows; empty when the query would not start from an element.
struct ElementCountSql {
    std::string sql; // selects one count
    std::vector<SqlValue> params;
};
StoreResult<std::optional<ElementCountSql>> buildElementCountSql(const Query& query);

// `leadFromElement` false walks the ordering even where an array-contains page
// could start from the element's rows.
StoreResult<QuerySql> buildQuerySql(const Query& query, const LeadingGroup* group = nullptr,
                                    bool leadFromElement = true);

} // namespace orvane::platform::firebase::store
