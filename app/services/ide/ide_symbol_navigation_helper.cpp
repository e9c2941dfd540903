// Language-server locations as the editor's navigation shows and opens them.
#include "services/ide/ide_symbol_navigation_helper.h"

#include "services/lsp/lsp_file_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <algorithm>

namespace IdeSymbolNavigationHelper {

namespace {

// Tests the exact stored type, so a missing key, a null or a list is refused instead of being
// converted to an empty map that would read as position 0:0.
bool isMap(const QVariant& value)
{
    return value.metaType().id() == QMetaType::QVariantMap;
}

// A missing or non-numeric value becomes 0 through toInt, so callers check first that the map
// itself is there.
IdeLspPosition positionOf(const QVariantMap& map)
{
    return IdeLspPosition{map.value(QStringLiteral("line")).toInt(), map.value(QStringLiteral("character")).toInt()};
}

// Accepts both location shapes through uriOfLocation. The canonical form lets paths be compared as
// plain strings and used as the preview cache's key.
std::optional<QString> canonicalFileOf(const QVariantMap& location)
{
    const std::optional<QString> path = absolutePathFromLspUri(uriOfLocation(location));
    if (!path)
        return std::nullopt;
    return lspCanonicalFilePath(*path);
}

} // namespace

std::optional<QVariantMap> rangeFromLocation(const QVariantMap& location)
{
    // In a LocationLink the selection range covers the symbol's name and the target range its
    // whole declaration, so the narrower one is tried first. A key holding something other than a
    // map is passed over and the next one tried.
    for (const char* key : {"range", "targetSelectionRange", "targetRange"}) {
        const QVariant range = location.value(QLatin1String(key));
        if (isMap(range))
            return range.toMap();
    }
    return std::nullopt;
}

std::optional<IdeLspPosition> startFromLocation(const QVariantMap& location)
{
    const std::optional<QVariantMap> range = rangeFromLocation(location);
    if (!range || !isMap(range->value(QStringLiteral("start"))))
        return std::nullopt;
    return positionOf(range->value(QStringLiteral("start")).toMap());
}

QString uriOfLocation(const QVariantMap& location)
{
    const QString uri = location.value(QStringLiteral("uri")).toString();
    return uri.isEmpty() ? location.value(QStringLiteral("targetUri")).toString() : uri;
}

std::optional<QString> absolutePathFromLspUri(const QString& uri)
{
    QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (url.scheme() != QLatin1String("file")) {
        if (!uri.startsWith(QLatin1String("file://")))
            return std::nullopt;
        url = QUrl(uri, QUrl::TolerantMode);
        if (!url.isValid())
            return std::nullopt;
    }
    const QString local = url.toLocalFile();
    if (local.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(local);
}

namespace {

// Reads each file once for a list of previews: a symbol's usages often fall
// many to a file.
// Larger files give no preview.
constexpr qint64 previewFileLimit = 4 * 1024 * 1024;

// Holds the split lines of every file it has read until it is destroyed, so one instance serves
// one list and later file changes are seen by the next list. Callers pass canonical paths, or one
// file could be cached under several spellings.
class PreviewLines {
public:
    QString at(const QString& canonicalPath, int line)
    {
        if (line < 0)
            return {};
        auto found = m_files.constFind(canonicalPath);
        if (found == m_files.cend()) {
            // The path comes from the server: only a regular file of a
            // bounded size is read, never a device, a pipe or a folder.
            QStringList lines;
            // isFile follows symbolic links, hence the separate isSymLink test. The limit is
            // applied again to the read itself, because the file can grow after its size was
            // taken.
            const QFileInfo info(canonicalPath);
            QFile file(canonicalPath);
            if (info.isFile() && !info.isSymLink() && info.size() <= previewFileLimit
                && file.open(QIODevice::ReadOnly))
                lines = QString::fromUtf8(file.read(previewFileLimit)).split(QLatin1Char('\n'));
            // An empty list is stored for a refused or unreadable file too, so further usages in
            // it do not try the disk again.
            found = m_files.insert(canonicalPath, lines);
        }
        // A line past the end gives an empty text, which covers the empty list as well. Trimming
        // also removes the carriage return left by CRLF line ends.
        return line < found->size() ? found->at(line).trimmed() : QString();
    }

private:
    QHash<QString, QStringList> m_files;
};

} // namespace

// Uses a fresh cache, so each call reads the file again; for many lines use one PreviewLines, as
// the list builders below do.
QString linePreview(const QString& path, int line)
{
    return PreviewLines().at(lspCanonicalFilePath(path), line);
}

QString displayPath(const QString& canonicalPath, const std::optional<QString>& root)
{
    if (root && !root->isEmpty()) {
        const QString canonicalRoot = lspCanonicalFilePath(*root);
        // The added slash stops a sibling from matching by prefix: with root "/work/app",
        // "/work/app/lib/a.dart" shows as "lib/a.dart", but "/work/app2/a.dart" lies outside and
        // shows as "a.dart".
        if (canonicalPath == canonicalRoot || canonicalPath.startsWith(canonicalRoot + QLatin1Char('/')))
            return QDir(canonicalRoot).relativeFilePath(canonicalPath);
    }
    return QFileInfo(canonicalPath).fileName();
}

// Locations without a usable path or start are left out, so the result can be shorter than the
// input and its indexes need not match. The untouched location travels in the entry for opening it
// later.
QList<IdeSymbolDefinitionEntry> definitionEntriesFromLocations(const QList<QVariantMap>& locations,
                                                                const std::optional<QString>& root)
{
    QList<IdeSymbolDefinitionEntry> entries;
    PreviewLines previews;
    for (const QVariantMap& location : locations) {
        const std::optional<QString> path = canonicalFileOf(location);
        const std::optional<IdeLspPosition> start = startFromLocation(location);
        if (!path || !start)
            continue;
        entries.append(IdeSymbolDefinitionEntry{location, start->line, displayPath(*path, root),
                                                previews.at(*path, start->line)});
    }
    return entries;
}

QList<IdeSymbolUsageEntry> usageEntriesFromReferences(const std::optional<QString>& root,
                                                      const QList<QVariantMap>& references)
{
    QList<IdeSymbolUsageEntry> entries;
    PreviewLines previews;
    for (const QVariantMap& reference : references) {
        // A reference is a plain Location.
        const std::optional<QString> path = absolutePathFromLspUri(reference.value(QStringLiteral("uri")).toString());
        const std::optional<IdeLspPosition> start = startFromLocation(reference);
        if (!path || !start)
            continue;
        const QString canonical = lspCanonicalFilePath(*path);
        entries.append(IdeSymbolUsageEntry{canonical, start->line, start->character, displayPath(canonical, root),
                                           previews.at(canonical, start->line)});
    }
    // The stable sort keeps the server's order among entries equal in all three keys; duplicates
    // are not removed. Paths compare by character code, so "B.dart" comes before "a.dart".
    std::stable_sort(entries.begin(), entries.end(), [](const IdeSymbolUsageEntry& a, const IdeSymbolUsageEntry& b) {
        if (a.displayPath != b.displayPath)
            return a.displayPath < b.displayPath;
        if (a.line != b.line)
            return a.line < b.line;
        return a.character < b.character;
    });
    return entries;
}

// The path is compared as a string with the location's canonical path, so the caller passes a
// canonical one.
bool positionOnLocation(int character, const QString& canonicalPath, int line, const QVariantMap& location)
{
    const std::optional<QString> path = canonicalFileOf(location);
    if (!path || *path != canonicalPath)
        return false;
    const std::optional<QVariantMap> range = rangeFromLocation(location);
    if (!range || !isMap(range->value(QStringLiteral("start"))) || !isMap(range->value(QStringLiteral("end"))))
        return false;
    const QVariantMap startMap = range->value(QStringLiteral("start")).toMap();
    const QVariantMap endMap = range->value(QStringLiteral("end")).toMap();
    const IdeLspPosition start = positionOf(startMap);
    // An end without a line or character takes that number from the start, so an empty end map
    // leaves a range of a single position.
    const int endLine = endMap.contains(QStringLiteral("line")) ? endMap.value(QStringLiteral("line")).toInt()
                                                                : start.line;
    const int endCharacter = endMap.contains(QStringLiteral("character"))
        ? endMap.value(QStringLiteral("character")).toInt()
        : start.character;
    if (line < start.line || line > endLine)
        return false;
    // Columns count only on the first and last line. For a range from 3:10 to 5:2, position 3:9 is
    // outside, 4:0 inside, 5:2 inside and 5:3 outside.
    if (line == start.line && character < start.character)
        return false;
    if (line == endLine && character > endCharacter)
        return false;
    return true;
}

// Entries for a.dart, a.dart and b.dart give one group with flat indexes 0 and 1 and another with
// index 2, so a row can be traced back to the flat list.
QList<IdeSymbolUsageFileGroup> usageFileGroups(const QList<IdeSymbolUsageEntry>& sortedEntries)
{
    QList<IdeSymbolUsageFileGroup> groups;
    for (int i = 0; i < sortedEntries.size(); ++i) {
        const IdeSymbolUsageEntry& entry = sortedEntries[i];
        auto found = std::find_if(groups.begin(), groups.end(), [&](const IdeSymbolUsageFileGroup& group) {
            return group.displayPath == entry.displayPath;
        });
        if (found == groups.end()) {
            groups.append(IdeSymbolUsageFileGroup{entry.displayPath, {}});
            // Appending can move the list's storage and invalidate the iterator, so it is taken
            // anew.
            found = groups.end() - 1;
        }
        found->entries.append(IdeSymbolUsageFileGroup::Row{entry, i});
    }
    return groups;
}

} // namespace IdeSymbolNavigationHelper
