#pragma once
// How a write changes a document: full and merging sets, updates by field path,
// and the write values (server timestamp, delete, increment, list union and
// removal), resolved against the stored document at the commit time.

#include <QDateTime>
#include <QVariantMap>

#include <optional>

#include "orvane/platform/firebase/store_error.h"

namespace orvane::platform::firebase::store {

// The document after a set. `existing` is none when the document is missing.
StoreResult<QVariantMap> applySet(const std::optional<QVariantMap>& existing, const QVariantMap& data, bool merge,
                                  const QDateTime& commitTime);
// The document after an update of the given field paths.
StoreResult<QVariantMap> applyUpdate(const QVariantMap& existing, const QVariantMap& fieldPaths,
                                     const QDateTime& commitTime);

} // namespace orvane::platform::firebase::store
