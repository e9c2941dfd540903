#pragma once
// Least form of the context-history file paths until they land: only the
// spill file of long shell output. The files lie in the context folder below
// the user's home (".orvane/builder/context"); without a home there is no
// path (no fallback to the shared temporary folder).

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace AiContextHistoryFileHelper {

inline constexpr std::chrono::hours shellSpillMaxAge{24 * 7};

// <home>/.orvane/builder/context/shell, or none without a home.
std::optional<QString> shellSpillFolder();
// A path not yet taken: shellSpillFolder(), "anon" and the current time in
// milliseconds since the epoch followed by "_shell.txt". The caller creates
// the folders and writes the file.
std::optional<QString> shellSpillPath();
// Deletes the spill files below shellSpillFolder() last written before
// `now` less shellSpillMaxAge; answers how many went. Links are not
// followed and nothing outside the folder is touched.
int removeStaleShellSpills(const QDateTime& now);

} // namespace AiContextHistoryFileHelper
