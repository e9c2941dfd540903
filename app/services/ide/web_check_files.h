#pragma once
// File access shared by the static web checks: bounded strict UTF-8 reads,
// depth-first walks in name order that never follow symbolic links, and the
// content overrides (unsaved editor texts) keyed by normalised paths.
// Everything here only reads.

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace WebCheckFiles {

// A file larger than this is treated as unreadable: the checks never read
// generated bundles of many megabytes.
inline constexpr qint64 maxReadBytes = 8 * 1024 * 1024;

// The text of a regular file decoded as strict UTF-8 (a leading byte order
// mark dropped); none when it is missing, not a regular file, too large,
// unreadable or not valid UTF-8.
std::optional<QString> readUtf8(const QString& path);

bool isFile(const QString& path);
bool isDir(const QString& path);

// root + "/" + relative path.
QString under(const QString& root, const QString& relativePath);

// "\" made "/" and one leading "/" removed.
QString normalizeKey(const QString& key);

// The overrides keyed by normalised paths; an entry whose key becomes empty is
// dropped, and of two keys that normalise alike the first in map order wins.
QMap<QString, QString> normalizeOverrides(const QMap<QString, QString>& overrides);

// Walks the folder depth first, entries in name order, hidden ones included;
// symbolic links are neither followed nor taken. `enterFolder` gets a
// folder's name and its relative path and says whether to go in; `takeFile`
// gets a file's relative path ("/" separators) and returns false to end the
// walk.
struct WalkVisitor {
    std::function<bool(const QString& name, const QString& relativePath)> enterFolder;
    std::function<bool(const QString& relativePath)> takeFile;
};
void walk(const QString& root, const WalkVisitor& visitor);

// Every file below the root (all folders entered), in walk order.
QStringList listAll(const QString& root);

// The names of the regular files directly in the folder (none when it is missing).
QStringList fileNames(const QString& folder);

} // namespace WebCheckFiles
