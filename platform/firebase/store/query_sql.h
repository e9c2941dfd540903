#pragma once
// Turns a Query into one parameterised SELECT over the documents and their
// field index. The SQL text depends only on the query's shape (how many
// filters, orderings and values, and which operators); collection paths, field
// paths and values are always bound parameters.

#include <optional>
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
    std::size_t pairParam = 0; // where a pair index's id is bound
    std::optional<int> limit;  // the most rows it gives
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

// A pair index of one collection: a row per document holding both fields,
// keyed by the filtered field's value (with `element`, one row per distinct list
// element), then the ordered field's value in the ordering's direction, then
// the path. A page filtered on the one field and ordered by the other walks
// its rows in order and stops at the limit, sorting nothing. With an empty
// `filterField` the rows are those of every document holding the ordered
// field, for a page ordered by it alone.
struct PairIndexShape {
    QString filterField;
    bool element = false;
    QString orderField;
    bool descending = false;
};

// Each pair index costs every write to its collection a row or a few; past
// this many in one collection, further query shapes walk the field index.
inline constexpr int maxPairIndexesPerCollection = 16;

// The pair index a page query can walk, and which filter its first key serves
// (none where it pins a leading group's value or where nothing is filtered).
struct PairLeadPlan {
    PairIndexShape shape;
    std::optional<qsizetype> filter;
};

// A page ordered by one field (after the leading value, with `grouped`), with
// no pinned ids, qualifies; the first equality or array-contains filter on
// another field is the one the index serves.
StoreResult<std::optional<PairLeadPlan>> planPairLead(const Query& query, bool grouped);

// The end cursor's key on the query's first ordering; none without an end
// cursor on an ordered field.
StoreResult<std::optional<QByteArray>> endCursorLeadingKey(const Query& query);

// A pair index is filled in runs of documents taken in its ordering's
// direction, each run in a write transaction of its own, so that writes go on
// meanwhile. While it is filled it holds the rows of exactly the documents
// whose ordered value comes up to its bound in that direction; the first run
// is small, so that pages near the start of the ordering walk it soon after
// the shape's first query, which answers from the field index.
inline constexpr int firstPairIndexRun = 256;
inline constexpr int largestPairIndexRun = 8192;

// True when `key` comes no later than `bound` in the ordering's direction.
bool keyWithinBound(const QByteArray& key, const QByteArray& bound, bool descending);

// A planned pair index by its stored id.
struct PairLead {
    qint64 id = 0;
    PairLeadPlan plan;
};

// An exact key of a query whose values are all texts, booleans, whole
// numbers, doubles, UTC times or null, and which has no cursor and no filter
// of a list of values: two queries with one key plan the same pair lead and
// build the same SQL with the same parameters. None for any other query.
std::optional<QByteArray> plannedQueryKey(const Query& query);

// `leadFromElement` false walks the ordering even where an array-contains page
// could start from the element's rows; `pair` walks a pair index instead.
// With `pastKey` (without `pair`) the page takes only documents whose first
// ordering's key comes after it in that ordering's direction: the rest of a
// page whose start a pair index being filled gave, up to its bound. The start
// cursor then cuts only where it lies past the key.
StoreResult<QuerySql> buildQuerySql(const Query& query, const LeadingGroup* group = nullptr,
                                    bool leadFromElement = true, const PairLead* pair = nullptr,
                                    const QByteArray* pastKey = nullptr);

} // namespace orvane::platform::firebase::store
