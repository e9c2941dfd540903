// ProjectWorkspaceHelper: file kinds, languages and the resolution of path
// spellings. Pure text work, except the last steps of path resolution.

#include "services/project/project_workspace_helper.h"

#include "services/project/ai_protected_paths_helper.h"
#include "services/project/ide_external_editor_path_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_new_file_types_helper.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// A path without "/" gives lastIndexOf -1, so the slice starts at 0 and the whole name comes back.
QString lastSegment(const QString& path)
{
    const QString normal = ProjectDiskSyncHelper::normalizePath(path);
    return normal.mid(normal.lastIndexOf(QLatin1Char('/')) + 1);
}

// False for a folder as well as for a missing path, so a folder named like the wanted file never
// counts as a hit in path resolution.
bool fileExistsAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// The comparison is case-sensitive and the endings are written in lower case, so callers pass text
// they have already lower-cased.
bool hasAnySuffix(const QString& text, std::initializer_list<const char*> ends)
{
    for (const char* end : ends)
        if (text.endsWith(QLatin1String(end)))
            return true;
    return false;
}

// A bare or partial path that names exactly one known file by its tail.
std::optional<QString> uniqueKnownSuffixMatch(const QStringList& known, const QString& path)
{
    if (known.isEmpty())
        return std::nullopt;
    const QString lower = path.toLower();
    std::optional<QString> found;
    for (const QString& entry : known) {
        const QString candidate = entry.toLower();
        // The "/" in front of the tail forces a match on whole segments: "main.dart" matches
        // "lib/main.dart" but not "lib/domain.dart".
        if (candidate == lower || candidate.endsWith(QLatin1Char('/') + lower)) {
            // A second, different entry makes the tail ambiguous and the answer is none, as for
            // "main.dart" with both "lib/main.dart" and "test/main.dart" known. The same entry
            // listed twice is no conflict.
            if (found && *found != entry)
                return std::nullopt;
            found = entry;
        }
    }
    return found;
}

// Looks for a bare file name directly inside the usual top-level folders, without descending
// further, and answers only when exactly one of them holds it.
std::optional<QString> uniqueCommonPrefixDiskHit(const QString& root, const QString& path)
{
    QString name = ProjectDiskSyncHelper::normalizePath(path);
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    // A name that already carries a folder states its place, so it is not tried under other
    // folders.
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return std::nullopt;
    std::optional<QString> hit;
    for (const char* folder : {"web/", "lib/", "test/", "app/", "src/", "public/", "assets/", "functions/", "android/",
                               "ios/"}) {
        const QString candidate = QLatin1String(folder) + name;
        if (fileExistsAt(root + QLatin1Char('/') + candidate)) {
            if (hit)
                return std::nullopt;
            hit = candidate;
        }
    }
    return hit;
}

// Where `root` ends inside `path` at a segment boundary: the index after the
// first occurrence that is followed by "/" or the end; -1 when none.
qsizetype rootEndInside(const QString& path, const QString& root)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = path.indexOf(root, from);
        if (at < 0)
            return -1;
        const qsizetype end = at + root.size();
        // Both ends must fall between segments. For root "/a/b" in "/a/bc/a/b/x" the hit at 0 ends
        // before "c" and is rejected; the hit at 5 ends at 9, before a "/", and 9 is returned.
        const bool endsAtBoundary = end == path.size() || path.at(end) == QLatin1Char('/') || root.endsWith(QLatin1Char('/'));
        const bool startsAtBoundary = at == 0 || path.at(at - 1) == QLatin1Char('/') || root.startsWith(QLatin1Char('/'));
        if (endsAtBoundary && startsAtBoundary)
            return end;
        // Advances by one character, not by the length of the root, so an occurrence overlapping
        // the rejected one is still found.
        from = at + 1;
    }
}

} // namespace

QString ProjectWorkspaceHelper::extensionOf(const QString& path)
{
    const QString name = lastSegment(path).toLower();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Position -1 means no dot and 0 means a name that only starts with one, so "Makefile" and
    // ".env" have no extension. ".env.local" gives ".local" and "a.tar.gz" gives ".gz".
    if (dot <= 0)
        return {};
    return name.mid(dot);
}

bool ProjectWorkspaceHelper::isEditableTextPath(const QString& path)
{
    const QString name = lastSegment(path).toLower();
    if (name.isEmpty())
        return false;
    if (name == QLatin1String(".gitignore") || name == QLatin1String(".metadata"))
        return true;
    const QString extension = extensionOf(name);
    // Names such as "Makefile" or ".env" have no extension to judge by and count as text.
    if (extension.isEmpty())
        return true;
    // Text is the default: an extension is editable unless it is listed as media or binary, so an
    // unknown one opens as text.
    return !ProjectNewFileTypesHelper::isMediaExtension(extension) &&
           !ProjectNewFileTypesHelper::isBinaryAssetExtension(extension);
}

bool ProjectWorkspaceHelper::isImageAssetPath(const QString& path)
{
    // extensionOf answers in lower case with the dot included, so the lists must hold their
    // entries in that form; "Logo.PNG" is looked up as ".png".
    return ProjectNewFileTypesHelper::imageExtensions().contains(extensionOf(path));
}

bool ProjectWorkspaceHelper::isVideoAssetPath(const QString& path)
{
    return ProjectNewFileTypesHelper::videoExtensions().contains(extensionOf(path));
}

bool ProjectWorkspaceHelper::isAudioAssetPath(const QString& path)
{
    return ProjectNewFileTypesHelper::audioExtensions().contains(extensionOf(path));
}

bool ProjectWorkspaceHelper::isMediaPreviewPath(const QString& path)
{
    return isImageAssetPath(path) || isVideoAssetPath(path) || isAudioAssetPath(path);
}

bool ProjectWorkspaceHelper::isBinaryAssetPath(const QString& path)
{
    return ProjectNewFileTypesHelper::binaryAssetExtensions().contains(extensionOf(path));
}

QString ProjectWorkspaceHelper::languageForPath(const QString& path)
{
    // The tests below run in order and the first match wins. Lower-casing once here lets them all
    // compare against lower-case endings.
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".dart")))
        return QStringLiteral("dart");
    if (hasAnySuffix(lower, {".yaml", ".yml"}))
        return QStringLiteral("yaml");
    if (lower.endsWith(QLatin1String(".json")))
        return QStringLiteral("json");
    if (lower.endsWith(QLatin1String(".md")))
        return QStringLiteral("markdown");
    if (lower.endsWith(QLatin1String(".html")))
        return QStringLiteral("html");
    if (lower.endsWith(QLatin1String(".xml")))
        return QStringLiteral("xml");
    // Asked before the TypeScript test, so a path that both would accept is reported as
    // "javascript".
    if (ProjectNewFileTypesHelper::isJsxSyntaxPath(lower))
        return QStringLiteral("javascript");
    if (ProjectNewFileTypesHelper::isTypeScriptSyntaxPath(lower))
        return QStringLiteral("typescript");
    if (hasAnySuffix(lower, {".js", ".mjs", ".cjs"}))
        return QStringLiteral("javascript");
    if (hasAnySuffix(lower, {".gradle", ".kts"}))
        return QStringLiteral("kotlin");
    if (lower.endsWith(QLatin1String(".plist")))
        return QStringLiteral("xml");
    return QStringLiteral("text");
}

QString ProjectWorkspaceHelper::relativePath(const QString& absolutePath, const QString& root)
{
    const QString path = ProjectDiskSyncHelper::normalizePath(absolutePath);
    QString base = ProjectDiskSyncHelper::normalizePath(root);
    // Trailing slashes go, so that the boundary test below looks at the character after the folder
    // name. A root of "/" keeps its single slash.
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base.isEmpty() || !path.startsWith(base))
        return {};
    // The root itself has no relative form and answers empty, just like a path outside it. Leaving
    // here also keeps the at() below inside the string.
    if (path.size() == base.size())
        return {};
    // A sibling whose name merely starts with the root's ("/a/bc" for "/a/b")
    // is not below it.
    if (base != QLatin1String("/") && path.at(base.size()) != QLatin1Char('/'))
        return {};
    // For base "/a/b" and path "/a/b/c" the rest is "/c" and loses its slash; for base "/" the
    // rest of "/c" is already "c".
    QString rest = path.mid(base.size());
    if (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return rest;
}

bool ProjectWorkspaceHelper::shouldTrackInAiSession(const QString& path)
{
    if (!isEditableTextPath(path))
        return false;
    const QString p = ProjectDiskSyncHelper::normalizePath(path);
    // Protection is tested before the folder list, so a protected file below "lib/" is still not
    // tracked.
    if (AiProtectedPathsHelper::isProtectedFromAi(p))
        return false;
    // The prefixes are matched at the start of the path and case-sensitively: "lib/a.dart" is
    // tracked, "packages/x/lib/a.dart" is not. Callers therefore need to pass a project-relative
    // path.
    for (const char* prefix : {"lib/", "test/", "docs/", "functions/", "android/", "ios/", "web/", "macos/", "linux/",
                               "windows/", ".idea/"})
        if (p.startsWith(QLatin1String(prefix)))
            return true;
    return p == QLatin1String("README.md") || p == QLatin1String("pubspec.yaml") ||
           p == QLatin1String("analysis_options.yaml");
}

std::optional<QString> ProjectWorkspaceHelper::resolveProjectRelativePath(const QString& input,
                                                                          const QStringList& knownPaths,
                                                                          const std::optional<QString>& projectRoot,
                                                                          bool forWrite)
{
    // Resolution goes from strict to loose: strip the root, try the exact known path, then looser
    // matches against the known list, and finally the disk. An answer does not prove that the file
    // exists.
    QString path = ProjectDiskSyncHelper::normalizePath(input).trimmed();
    if (path.isEmpty())
        return std::nullopt;
    // Paths of files opened from outside the project are returned before any root or slash is
    // stripped, since they must stay as they are.
    if (IdeExternalEditorPathHelper::isExternalEditorPath(path))
        return path;

    const QString root = projectRoot ? ProjectDiskSyncHelper::normalizePath(*projectRoot) : QString();
    if (!root.isEmpty()) {
        // The closing "/" keeps a sibling folder out: with root "/a/b", the path "/a/bc/x" does
        // not start with "/a/b/".
        const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
        if (path.startsWith(prefix)) {
            path = path.mid(prefix.size());
        } else if (path.startsWith(QLatin1Char('/'))) {
            // The root may sit deeper in an absolute path: "/mnt/a/b/lib/x.dart" with root "/a/b"
            // ends at 8 and becomes "lib/x.dart".
            const qsizetype end = rootEndInside(path, root);
            if (end >= 0) {
                path = path.mid(end);
                if (path.startsWith(QLatin1Char('/')))
                    path.remove(0, 1);
            }
        }
    }
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.startsWith(QLatin1String("./")))
        path.remove(0, 2);
    // The root folder itself is stripped down to nothing here and names no file.
    if (path.isEmpty())
        return std::nullopt;

    // The list keeps the caller's order, because several loops below take the first match; the set
    // serves the exact lookups and drops duplicates.
    QStringList known;
    QSet<QString> seen;
    for (const QString& entry : knownPaths) {
        if (entry.trimmed().isEmpty())
            continue;
        const QString normal = ProjectDiskSyncHelper::normalizePath(entry);
        if (!seen.contains(normal)) {
            seen.insert(normal);
            known.append(normal);
        }
    }

    // An exact match wins before any looser rule could map the path onto another file.
    if (seen.contains(path))
        return path;
    const QString lower = path.toLower();
    if (forWrite) {
        // A write keeps its own name; only a different letter case of the
        // same path maps onto the known file.
        for (const QString& entry : known)
            if (entry.toLower() == lower)
                return entry;
    } else {
        // Here the given path is the longer one: "old/lib/main.dart" maps onto the known
        // "lib/main.dart". The exact letter case is tried over the whole list before the next loop
        // ignores case, and in both the first entry in list order wins.
        for (const QString& entry : known)
            if (path.endsWith(QLatin1Char('/') + entry))
                return entry;
        for (const QString& entry : known) {
            const QString entryLower = entry.toLower();
            if (entryLower == lower || lower.endsWith(QLatin1Char('/') + entryLower))
                return entry;
        }
        // The reverse case, where the known path is the longer one. Unlike the loops above, this
        // needs a single match.
        if (auto suffix = uniqueKnownSuffixMatch(known, path))
            return suffix;
        // Anchors are tried in this order, not by their position in the path, and the first one
        // found settles the answer: every way through the rest of the loop body returns.
        for (const char* anchor : {"lib/", "app/", "assets/", "test/", "web/", "src/", "public/", "components/",
                                   "pages/", "functions/", "android/", "ios/"}) {
            const qsizetype at = path.indexOf(QLatin1String(anchor));
            if (at < 0)
                continue;
            const QString tail = path.mid(at);
            if (known.isEmpty() || seen.contains(tail))
                return tail;
            const QString tailLower = tail.toLower();
            for (const QString& entry : known)
                if (entry.toLower() == tailLower)
                    return entry;
            if (auto suffix = uniqueKnownSuffixMatch(known, tail))
                return suffix;
            // The tail is returned even though no known file matches it, so a read with an anchor
            // in its path never reaches the disk checks below.
            return tail;
        }
    }
    if (root.isEmpty())
        return path;
    // A file that exists under the path as spelled takes precedence over the search in the usual
    // folders.
    if (fileExistsAt(root + QLatin1Char('/') + path))
        return path;
    // For reads only: a bare "main.dart" becomes "lib/main.dart" when that is the one hit. A write
    // would otherwise land in an existing file the caller did not name.
    if (!forWrite)
        if (auto hit = uniqueCommonPrefixDiskHit(root, path))
            return hit;
    return path;
}

QString ProjectWorkspaceHelper::joinPath(const QString& parentFolder, const QString& name)
{
    const QString parent = ProjectDiskSyncHelper::normalizePath(parentFolder);
    const QString child = ProjectDiskSyncHelper::normalizePath(name).trimmed();
    // An empty parent stands for the project root, so the result gets no leading "/" and stays
    // relative.
    if (parent.isEmpty())
        return child;
    if (child.isEmpty())
        return parent;
    return parent + QLatin1Char('/') + child;
}

QString ProjectWorkspaceHelper::parentFolderForPath(const QString& path)
{
    const QString normal = ProjectDiskSyncHelper::normalizePath(path);
    const qsizetype slash = normal.lastIndexOf(QLatin1Char('/'));
    // A top-level file answers an empty folder, which joinPath accepts as the root.
    return slash < 0 ? QString() : normal.left(slash);
}

bool ProjectWorkspaceHelper::holdsControlCharacter(const QString& name)
{
    // Tests the Unicode control category, so an empty name answers false and invisible format
    // characters, such as a zero-width joiner, are not counted.
    return std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

QString ProjectWorkspaceHelper::fileNameForPath(const QString& path)
{
    return lastSegment(path);
}
