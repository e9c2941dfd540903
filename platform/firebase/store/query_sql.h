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

StoreResult<QuerySql> buildQuerySql(const Query& query);

} // namespace orvane::platform::firebase::store
