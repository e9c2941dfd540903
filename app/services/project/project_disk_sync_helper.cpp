// How the system names and filters the files of a project folder.
#include "services/project/project_disk_sync_helper.h"

#include "services/project/orvane_cursor_skill_sync_helper.h"
#include "services/project/ide_external_editor_path_helper.h"
#include "services/project/project_disk_walk_helper.h"
#include "services/project/project_workspace_helper.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

// The callers pass folder names with a closing slash, so lib/ takes lib/main.dart but not
// library/a.dart. Case counts.
bool startsWithAny(const QString& path, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes)
        if (path.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

// Compares the whole text, so a bare name such as firebase.json, tested against a path, matches at
// the project root alone.
bool equalsAny(const QString& path, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (path == QLatin1String(name))
            return true;
    return false;
}

// Works on a lower-cased copy, so Key.properties is caught as well. For a path without a slash
// lastIndexOf gives -1, the name starts at 0 and is the whole path.
bool isSecretOrPlatformCache(const QString& path)
{
    const QString lower = path.toLower();
    const QString name = lower.mid(lower.lastIndexOf(QLatin1Char('/')) + 1);
    if (equalsAny(name, {"key.properties", "local.properties", ".env"}))
        return true;
    // .env.local is caught here, while the three template names pass.
    if (name.startsWith(QLatin1String(".env.")) && !equalsAny(name, {".env.example", ".env.sample", ".env.template"}))
        return true;
    for (const char* end : {".jks", ".keystore", ".p12", ".pem"})
        if (name.endsWith(QLatin1String(end)))
            return true;
    if (name.startsWith(QLatin1String("generatedpluginregistrant.")))
        return true;
    if (lower.contains(QLatin1String("/pods/")) || lower.startsWith(QLatin1String("ios/pods/")))
        return true;
    // The slashes on both sides ask for a folder: linux/flutter/ephemeral/a matches, a file named
    // ephemeral does not.
    for (const char* part : {"/ephemeral/", "/xcuserdata/", "/captures/"})
        if (lower.contains(QLatin1String(part)))
            return true;
    return false;
}

bool fileExists(const QString& folder, const char* name)
{
    const QFileInfo info(folder + QLatin1Char('/') + QLatin1String(name));
    return info.exists() && info.isFile();
}

bool hasSubfolder(const QString& folder, const char* name)
{
    const QFileInfo info(folder + QLatin1Char('/') + QLatin1String(name));
    return info.exists() && info.isDir();
}

// package.json alone is not enough, since other JavaScript projects have one too; a routes folder
// or a Next config file must stand beside it.
bool isNextProjectRoot(const QString& folder)
{
    if (!fileExists(folder, "package.json"))
        return false;
    return hasSubfolder(folder, "app") || hasSubfolder(folder, "pages") || fileExists(folder, "next.config.js") ||
           fileExists(folder, "next.config.mjs") || fileExists(folder, "next.config.ts");
}

} // namespace

namespace ProjectDiskSyncHelper {

// Changes backslashes alone: C:\app\lib becomes C:/app/lib. Trailing slashes, dot segments and
// case stay, so /a and /a/ remain different texts when roots are compared.
QString normalizePath(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The last segment is taken as a file name and not tested: lib/.env passes, .idea/a.xml is hidden.
// To have a folder itself judged, pass it with a trailing slash, as .git/ splits into .git and an
// empty name. A ".." segment before the last also counts as hidden.
bool hasHiddenDirectorySegment(const QString& normalizedPath)
{
    const QStringList segments = normalizedPath.split(QLatin1Char('/'));
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        const QString& segment = segments.at(i);
        if (segment.isEmpty() || !segment.startsWith(QLatin1Char('.')))
            continue;
        if (!equalsAny(segment, {".cursor", ".github", ".vscode"}))
            return true;
    }
    return false;
}

// Expects a path relative to the project root, since many tests look at its beginning. Depth
// matters: build/ and node_modules/ are matched at any level, but dist/, out/ and coverage/ at the
// root alone, so dist/a.js is caught by that list and packages/a/dist/a.js is not.
bool shouldIgnorePath(const QString& path)
{
    const QString p = normalizePath(path);
    if (OrvaneCursorSkillSyncHelper::isOrvaneLeakPath(p))
        return true;
    if (equalsAny(p, {".metadata", ".flutter-plugins", ".flutter-plugins-dependencies", "jsconfig.json",
                      "build/orvane_preview_main.dart"}))
        return true;
    if (hasHiddenDirectorySegment(p))
        return true;
    if (p.startsWith(QLatin1String("build/")) || p.contains(QLatin1String("/build/")))
        return true;
    if (startsWithAny(p, {".orvane/", "blobs/", ".next/", ".turbo/", ".vercel/", ".dart_tool/"}))
        return true;
    if (equalsAny(p, {".next", ".turbo", ".vercel"}))
        return true;
    if (isSecretOrPlatformCache(p))
        return true;
    if (p.startsWith(QLatin1String(".idea/")))
        return true;
    if (p.endsWith(QLatin1String(".iml")) || p.endsWith(QLatin1String(".lock")) ||
        p.endsWith(QLatin1String(".tsbuildinfo")))
        return true;
    if (p.startsWith(QLatin1String(".git/")) || p == QLatin1String(".git"))
        return true;
    if (p.startsWith(QLatin1String("node_modules/")) || p.contains(QLatin1String("/node_modules/")))
        return true;
    return startsWithAny(p, {"coverage/", ".pub/", "dist/", "out/"});
}

// The refusals come first and win: android/local.properties is refused although android/ is listed
// below. Under a listed folder any other file passes whatever its type, some root files pass by
// name, and the rest is decided by file kind.
bool shouldIncludeInCloudSync(const QString& path)
{
    if (IdeExternalEditorPathHelper::isExternalEditorPath(path) || shouldIgnorePath(path))
        return false;
    const QString p = normalizePath(path);
    if (startsWithAny(p, {"lib/",       "test/",      "assets/",  "src/",   "public/",   "app/",
                          "pages/",     "components/", "images/", "design/", "designs/", "media/",
                          "static/",    "content/",    "resources/", "functions/", "android/", "ios/",
                          "macos/",     "linux/",      "windows/", "web/",   "css/",      "js/"}))
        return true;
    if (equalsAny(p, {"pubspec.yaml", "analysis_options.yaml", "index.html", "firebase.json", ".firebaserc",
                      "firestore.rules", "firestore.indexes.json", "storage.rules", "database.rules.json"}))
        return true;
    return ProjectWorkspaceHelper::isMediaPreviewPath(p) || ProjectWorkspaceHelper::isBinaryAssetPath(p) ||
           ProjectWorkspaceHelper::isEditableTextPath(p);
}

// Uses the sync rule itself, so the changes shown to the user follow the same set of paths.
bool isUserVisibleInSaveChanges(const QString& path)
{
    return shouldIncludeInCloudSync(path);
}

// The project root arrives as an empty path and must be walked. Platform folders are skipped by
// last segment at any depth, as in packages/a/ios, but web at the root alone, so lib/web is
// walked. This governs walking; shouldIncludeInCloudSync still accepts paths below android/.
bool shouldSkipWalkDirectory(const QString& relativeFolder)
{
    const QString p = normalizePath(relativeFolder);
    if (p.isEmpty())
        return false;
    if (ProjectDiskWalkHelper::shouldSkipHeavyGeneratedDirectory(p))
        return true;
    const QString last = p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
    if (equalsAny(last, {"android", "ios", "macos", "linux", "windows"}))
        return true;
    if (p == QLatin1String("web"))
        return true;
    // Both forms are needed: "build" matches no rule until the slash is added, and hidden folders
    // are likewise recognised with it.
    return shouldIgnorePath(p) || shouldIgnorePath(p + QLatin1Char('/'));
}

bool isFlutterProjectRoot(const QString& folder)
{
    return fileExists(folder, "pubspec.yaml");
}

// Flutter wins: a folder with both pubspec.yaml and index.html is not a web project.
bool isWebProjectRoot(const QString& folder)
{
    if (isFlutterProjectRoot(folder))
        return false;
    return fileExists(folder, "index.html") || isNextProjectRoot(folder);
}

bool isSupportedProjectRoot(const QString& folder)
{
    return isFlutterProjectRoot(folder) || isWebProjectRoot(folder);
}

// Tries the folder itself, then its direct children, and looks no deeper. The folder comes back as
// it was given, with slashes normalised; a child comes back as an absolute path.
std::optional<QString> resolveSupportedProjectRoot(const QString& folder)
{
    // No folder is no project (an empty path would name the file system's root).
    if (folder.trimmed().isEmpty())
        return std::nullopt;
    const QString normal = normalizePath(folder);
    if (isSupportedProjectRoot(normal))
        return normal;
    const QFileInfo info(normal);
    if (!info.exists() || !info.isDir())
        return std::nullopt;
    QDir dir(normal);
    if (!dir.isReadable()) {
        qWarning().noquote() << QStringLiteral("ProjectDiskSyncHelper.resolveSupportedProjectRoot: ") +
                                    QStringLiteral("cannot list %1").arg(normal);
        return std::nullopt;
    }
    // Hidden folders are looked at, symbolic links are not. Unsorted leaves the order to the file
    // system, so with several project folders the first one listed is taken.
    const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                                                    QDir::Unsorted);
    // Each child gets both tests before the next, so a web project listed earlier wins over a
    // Flutter project listed later.
    for (const QFileInfo& entry : entries) {
        const QString child = normalizePath(entry.absoluteFilePath());
        if (isFlutterProjectRoot(child))
            return child;
        if (isWebProjectRoot(child))
            return child;
    }
    return std::nullopt;
}

} // namespace ProjectDiskSyncHelper
