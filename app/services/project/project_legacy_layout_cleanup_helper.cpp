// Repairs two layout mistakes the coding agent makes in Flutter projects, among the files one turn wrote.
#include "services/project/project_legacy_layout_cleanup_helper.h"

#include "infra/file_system/safe_join.h"
#include "infra/logging/log_categories.h"
#include "services/project/scaffold/scaffold_files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <stdexcept>

namespace {

// Moves misplaced files of one turn to their proper folders, then rewrites the imports that named
// them. Each relocate pass feeds turn paths to its own Mover, which gathers moves, refusals and
// touched paths. Its finish() rewrites imports after the last move, so the scan reads files at
// their new places. The account pass is completely finished before the lib-root pass starts.
// Relative paths are compared with forward slashes, and a root carries no trailing slash, because
// full paths are built by appending "/" and the relative part.
const QString invertedAccountFolder = QStringLiteral("lib/controller/controller_account");
const QString accountFolder = QStringLiteral("lib/controller/account_controller");
const QString helperFolder = QStringLiteral("lib/utils/helper");

QString normalRoot(const QString& folder)
{
    QString root = QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The size test keeps a root of "/" from being chopped to nothing; "C:\app\" becomes "C:/app".
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

QStringList normalPaths(const QStringList& paths)
{
    QStringList out;
    for (const QString& path : paths) {
        const QString normal = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Duplicates are tested after the slashes are unified, so "lib\a.dart" and "lib/a.dart"
        // count as one path.
        if (!normal.isEmpty() && !out.contains(normal))
            out.append(normal);
    }
    // The sorted order is also the order of the moves, so it decides which of two files gets a
    // shared destination.
    out.sort();
    return out;
}

// True when the path or any folder between it and the root is a link.
bool passesThroughLink(const QString& root, const QString& relative)
{
    // The root itself is not tested, so a project opened through a link still works. For
    // "lib/game/a.dart" the tests cover lib, lib/game and the file; a segment that does not exist
    // counts as no link.
    QString walked = root;
    for (const QString& segment : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walked += QLatin1Char('/') + segment;
        if (QFileInfo(walked).isSymLink())
            return true;
    }
    return false;
}

// A plain file of the project that the turn wrote: inside the root, no link
// on the way.
std::optional<QString> plainFile(const QString& root, const QString& relative)
{
    const std::optional<QString> path = safeJoin(root, relative);
    if (!path || passesThroughLink(root, relative))
        return std::nullopt;
    const QFileInfo info(*path);
    // A turn may list a file that is gone by now, or a folder; both are passed over without being
    // reported as kept.
    if (!info.isFile())
        return std::nullopt;
    return path;
}

void moveFile(const QString& from, const QString& to)
{
    ScaffoldFiles::makeFolder(QFileInfo(to).absolutePath());
    // QFile::rename does not overwrite: it fails when the destination exists, and that failure is
    // thrown here.
    if (!QFile::rename(from, to))
        throw std::runtime_error(QStringLiteral("Cannot move %1 to %2").arg(from, to).toStdString());
}

// Removes the empty folders below `folder` and then `folder` itself when it
// is empty; never a file, never through a link.
void removeEmptyFolders(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink())
        return;
    QDir dir(folder);
    // Children go first, because a parent can only turn out empty once its empty subfolders are
    // gone.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks))
        removeEmptyFolders(folder + QLatin1Char('/') + name);
    // Hidden and system entries count as content, so a leftover ".gitkeep" or a broken link keeps
    // the folder.
    if (dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty())
        QDir().rmdir(folder);
}

// One of these folders directly below is enough: lib/game with a lib/game/view is a feature
// module, and the lib-root pass leaves it whole.
bool isFeatureModule(const QString& folder)
{
    for (const char* marker : {"controller", "model", "view", "widgets"})
        if (QFileInfo(folder + QLatin1Char('/') + QLatin1String(marker)).isDir())
            return true;
    return false;
}

// Carries the state of one pass. The passes initialise it by position, so the order of the fields
// matters. Call move() for each file, then finish() once to rewrite imports and get the outcome.
struct Mover {
    QString root;
    ProjectLegacyLayoutCleanupHelper::Relocations relocations;
    QSet<QString> claimed;
    ProjectLegacyLayoutCleanupHelper::Outcome outcome;

    void move(const QString& relative, const QString& destination)
    {
        const std::optional<QString> from = plainFile(root, relative);
        if (!from)
            return;
        const std::optional<QString> to = safeJoin(root, destination);
        // Only the destination's parent is walked here, since the file should not exist yet; a
        // link at the destination itself is caught by the next test.
        if (!to || passesThroughLink(root, QFileInfo(destination).path()))
            return;
        // exists() follows links and answers false for a broken one, hence the separate link test.
        // Flattened names can collide: lib/game/api.dart and lib/core/api.dart both want
        // lib/utils/helper/api_helper.dart. "game" is handled first, so the core file stays and is
        // reported.
        if (QFileInfo::exists(*to) || QFileInfo(*to).isSymLink() || claimed.contains(destination)) {
            qCWarning(lcProject).noquote() << "ProjectLegacyLayoutCleanupHelper: left " + relative +
                                                  " in place — " + destination + " already exists";
            outcome.kept.append(relative);
            return;
        }
        moveFile(*from, *to);
        // Recorded only after moveFile returned, so relocations holds no move that failed, and
        // imports are never pointed at a place without the file.
        claimed.insert(destination);
        relocations.append({relative, destination});
        outcome.touched << relative << destination;
    }

    ProjectLegacyLayoutCleanupHelper::Outcome finish()
    {
        if (!relocations.isEmpty())
            outcome.touched += ProjectLegacyLayoutCleanupHelper::rewriteImportsForRelocations(
                ProjectLegacyLayoutCleanupHelper::readPackageName(root), root, relocations);
        // A moved file may also have had its own imports rewritten, so its new path can be in the
        // list twice until this call.
        outcome.touched = normalPaths(outcome.touched);
        outcome.kept = normalPaths(outcome.kept);
        return outcome;
    }
};

} // namespace

QString ProjectLegacyLayoutCleanupHelper::helperDestFileName(const QString& fileName)
{
    if (!fileName.endsWith(QLatin1String(".dart")) || fileName.endsWith(QLatin1String("_helper.dart")))
        return fileName;
    // Five is the length of ".dart".
    return fileName.chopped(5) + QStringLiteral("_helper.dart");
}

std::optional<QString> ProjectLegacyLayoutCleanupHelper::readPackageName(const QString& projectFolder)
{
    const QString pubspec = normalRoot(projectFolder) + QStringLiteral("/pubspec.yaml");
    if (!QFileInfo(pubspec).isFile())
        return std::nullopt;
    // The name must start its line, so an indented "name:" of a nested entry does not match, and
    // the first match counts.
    static const QRegularExpression name(QStringLiteral(R"(^name:\s*([a-z0-9_]+))"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = name.match(ScaffoldFiles::readText(pubspec));
    return match.hasMatch() ? std::optional(match.captured(1)) : std::nullopt;
}

QStringList ProjectLegacyLayoutCleanupHelper::rewriteImportsForRelocations(const std::optional<QString>& packageName,
                                                                          const QString& projectFolder,
                                                                          const Relocations& relocations)
{
    // Group 2 is the opening quote, and \2 demands the same one at the end; group 3 is the URI
    // between them. Anything after the closing quote, such as "as" or "show", lies outside the
    // match and is kept.
    static const QRegularExpression directive(QStringLiteral(R"(^(import|export|part)\s+(['"])(.*?)\2)"),
                                              QRegularExpression::MultilineOption);
    const QString root = normalRoot(projectFolder);
    const QString lib = QStringLiteral("lib/");
    QStringList changed;
    for (const QString& top : {QStringLiteral("lib"), QStringLiteral("test"), QStringLiteral("integration_test")}) {
        if (passesThroughLink(root, top))
            continue;
        for (const QString& path : ScaffoldFiles::filesBelow(root + QLatin1Char('/') + top, QStringLiteral(".dart"))) {
            const QString original = ScaffoldFiles::readText(path);
            QString text = original;
            // The moves are applied one after another to the same text, so a file that imports
            // several moved files is still written only once.
            for (const auto& [from, to] : relocations) {
                if (!from.startsWith(lib) || !to.startsWith(lib))
                    continue;
                // Import paths are counted from lib, so "lib/game/api.dart" is searched for as
                // "game/api.dart"; this is why both ends must lie below lib.
                const QString o = from.mid(lib.size());
                const QString n = to.mid(lib.size());
                const QString packageFrom = packageName ? QStringLiteral("package:") + *packageName + u'/' + o : QString();
                const QString packageTo = packageName ? QStringLiteral("package:") + *packageName + u'/' + n : QString();
                if (packageName)
                    text.replace(packageFrom, packageTo);
                QString rebuilt;
                qsizetype at = 0;
                for (const QRegularExpressionMatch& match : directive.globalMatch(text)) {
                    QString uri = match.captured(3);
                    // Relative URIs only: a package URI of the project is
                    // matched whole below, another package's never.
                    const bool relative = !uri.contains(QLatin1Char(':'));
                    // The slash before the old path makes it match at a folder boundary only.
                    // "../game/api.dart" becomes "../utils/helper/api_helper.dart", while
                    // "../minigame/api.dart" does not match.
                    if (relative && (uri == o || uri.endsWith(QLatin1Char('/') + o)))
                        uri.replace(o, n);
                    else if (packageName && uri == packageFrom)
                        uri = packageTo;
                    else
                        continue;
                    const QString quote = match.captured(2);
                    rebuilt += text.mid(at, match.capturedStart(0) - at) + match.captured(1) + u' ' + quote + uri + quote;
                    // Marks the end of the last rewritten directive. Directives skipped by
                    // "continue" leave it alone, so their text is copied unchanged with the next
                    // piece or the tail; zero after the loop means nothing was rewritten.
                    at = match.capturedEnd(0);
                }
                if (at > 0)
                    text = rebuilt + text.mid(at);
            }
            if (text == original)
                continue;
            ScaffoldFiles::writeText(path, text);
            changed.append(ScaffoldFiles::relativeTo(root, path));
        }
    }
    changed.sort();
    return changed;
}

ProjectLegacyLayoutCleanupHelper::Outcome ProjectLegacyLayoutCleanupHelper::relocateInvertedAccountControllerPaths(
    const QString& projectFolder, const QStringList& turnPaths)
{
    Mover mover{normalRoot(projectFolder), {}, {}, {}};
    const QString prefix = invertedAccountFolder + u'/';
    // Only the folder prefix is exchanged, so subfolders survive: view/a.dart below the old folder
    // becomes view/a.dart below the new one.
    for (const QString& relative : normalPaths(turnPaths))
        if (relative.startsWith(prefix))
            mover.move(relative, accountFolder + u'/' + relative.mid(prefix.size()));
    if (!mover.relocations.isEmpty() && !passesThroughLink(mover.root, invertedAccountFolder))
        removeEmptyFolders(mover.root + u'/' + invertedAccountFolder);
    return mover.finish();
}

ProjectLegacyLayoutCleanupHelper::Outcome ProjectLegacyLayoutCleanupHelper::relocateMistakenLibRootPaths(
    const QString& projectFolder, const QStringList& turnPaths)
{
    Mover mover{normalRoot(projectFolder), {}, {}, {}};
    const QStringList paths = normalPaths(turnPaths);
    for (const QString& name : legacyFolderNames) {
        const QString relativeFolder = QStringLiteral("lib/") + name;
        const QString folder = mover.root + u'/' + relativeFolder;
        if (!QFileInfo(folder).isDir() || passesThroughLink(mover.root, relativeFolder) || isFeatureModule(folder))
            continue;
        const qsizetype before = mover.relocations.size();
        // Unlike the account pass, this one flattens: only the last path segment is kept, so
        // lib/game/ai/api.dart goes to lib/utils/helper/api_helper.dart.
        for (const QString& relative : paths)
            if (relative.startsWith(relativeFolder + u'/') && relative.endsWith(QLatin1String(".dart")))
                mover.move(relative, helperFolder + u'/' + helperDestFileName(relative.section(u'/', -1)));
        // Empty folders are cleared only when this very folder lost a file; one that was merely
        // empty before is left alone.
        if (mover.relocations.size() > before)
            removeEmptyFolders(folder);
    }
    return mover.finish();
}

ProjectLegacyLayoutCleanupHelper::Outcome ProjectLegacyLayoutCleanupHelper::removeLegacyLayoutMistakes(
    const QString& projectFolder, const QStringList& turnPaths)
{
    Outcome account = relocateInvertedAccountControllerPaths(projectFolder, turnPaths);
    // The same turn paths serve both passes, because lib/controller is not among the legacy
    // folders and no file is a candidate twice.
    const Outcome libRoot = relocateMistakenLibRootPaths(projectFolder, turnPaths);
    account.touched = normalPaths(account.touched + libRoot.touched);
    account.kept = normalPaths(account.kept + libRoot.kept);
    return account;
}
