#pragma once
// Language-server locations as the editor's navigation shows and opens them.
// A location is the server's map, either a Location ("uri", "range") or a
// LocationLink ("targetUri", "targetSelectionRange", "targetRange"); the
// entries carry a display path (relative to the project root, the file name
// outside it) and a one-line preview read from disk when they are made.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

struct IdeLspPosition {
    int line = 0;      // zero-based
    int character = 0; // zero-based, UTF-16 units
    bool operator==(const IdeLspPosition&) const = default;
};

struct IdeSymbolDefinitionEntry {
    QVariantMap location; // as the server sent it; opened when chosen
    int line = 0;
    QString displayPath;
    QString preview; // the trimmed start line, empty when unreadable
};

struct IdeSymbolUsageEntry {
    QString absolutePath; // canonical
    int line = 0;
    int character = 0;
    QString displayPath;
    QString preview;
};

// The usages of one file, in the order of the sorted list; each keeps its
// place in that list.
struct IdeSymbolUsageFileGroup {
    struct Row {
        IdeSymbolUsageEntry entry;
        int flatIndex = 0;
    };
    QString displayPath;
    QList<Row> entries;
};

namespace IdeSymbolNavigationHelper {

// "range", else "targetSelectionRange", else "targetRange"; none without.
std::optional<QVariantMap> rangeFromLocation(const QVariantMap& location);
// The start of that range (missing numbers count 0); none without a range
// or a start.
std::optional<IdeLspPosition> startFromLocation(const QVariantMap& location);
// "uri", else "targetUri" (empty when neither).
QString uriOfLocation(const QVariantMap& location);
// The normalised path of a "file" uri; none for other uris.
std::optional<QString> absolutePathFromLspUri(const QString& uri);
// The trimmed text of a zero-based line of the file; empty when the line is
// missing or the path is not a regular file of at most 4 MiB (the file is
// only read).
QString linePreview(const QString& path, int line);
// Relative to the root when the canonical file lies in the canonical root,
// otherwise (or without a root) the file name.
QString displayPath(const QString& canonicalPath, const std::optional<QString>& root);
// One entry per location that has a file uri and a start, in the server's order.
QList<IdeSymbolDefinitionEntry> definitionEntriesFromLocations(const QList<QVariantMap>& locations,
                                                                const std::optional<QString>& root);
// One entry per reference with a file uri and a start, sorted by display
// path, line and character.
QList<IdeSymbolUsageEntry> usageEntriesFromReferences(const std::optional<QString>& root,
                                                      const QList<QVariantMap>& references);
// The location is in the file and its range holds the position, both ends
// included; a range without "start" or "end" holds nothing.
bool positionOnLocation(int character, const QString& canonicalPath, int line, const QVariantMap& location);
// Groups in the order their paths first occur.
QList<IdeSymbolUsageFileGroup> usageFileGroups(const QList<IdeSymbolUsageEntry>& sortedEntries);

} // namespace IdeSymbolNavigationHelper
