// The scaffold side of ProjectExportHelper: the web scaffold and the
// personalisation of a seeded project.

#include "services/project/project_export_helper.h"

#include "model/project/project_type.h"
#include "services/project/ai_project_readme_helper.h"
#include "services/project/orvane_stack_meta_helper.h"
#include "infra/file_system/atomic_file_writer.h"
#include "infra/file_system/safe_join.h"
#include "services/project/scaffold/web_scaffold_helper.h"
#include "services/project/orvane_scroll_world_scaffold.h"
#include "services/project/scaffold/dart_package_name_helper.h"
#include "services/project/scaffold/flutter_project_template_helper.h"
#include "services/project/scaffold/scaffold_files.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace {

using ScaffoldFiles::makeFolder;
using ScaffoldFiles::readText;

} // namespace

// Builds the complete file table in memory, then creates the folder and writes the table into it.
// The returned count covers the table's files only, not the stack metadata written last.
QCoro::Task<ProjectExportResult> ProjectExportHelper::createWebProject(QString projectName,
                                                                       std::optional<QString> exportParentDirectory,
                                                                       ProjectExportLocation location,
                                                                       std::optional<QString> projectId,
                                                                       QString typeId)
{
    const QString resolvedType = WebScaffoldHelper::resolveWebTypeId(typeId);
    // Everything that can fail without touching the disk comes first: the
    // folder name (the managed location needs an id) and the engine.
    const QString folderName = folderNameForLocation(location, projectId, projectName);
    QString engine;
    // Only this type needs the engine text; for the others `engine` stays empty. Loading it before
    // `makeExportFolder` means a failed load leaves no half-made project folder behind.
    if (resolvedType == QLatin1String("web_scroll")) {
        auto loading = OrvaneScrollWorldScaffold::loadScrubEngineJs();
        engine = co_await loading;
    }
    const QString motionPack = OrvaneScrollWorldScaffold::cinematicMotionPack();
    const QList<WebScaffoldHelper::File> files = WebScaffoldHelper::fileTable(
        projectName, resolvedType, motionPack, engine, AiProjectReadmeHelper::scaffoldContent(projectName, resolvedType));

    auto making = makeExportFolder(exportParentDirectory, location, folderName);
    const QString folder = co_await making;
    // Made up front, so both folders are there even if the table puts no file in them.
    makeFolder(folder + QStringLiteral("/app"));
    makeFolder(folder + QStringLiteral("/public"));

    int written = 0;
    for (const WebScaffoldHelper::File& file : files) {
        const QString path = ScaffoldFiles::joined(folder, file.path);
        // Table paths may be nested, so each file's own parent folder is made before the write.
        makeFolder(QFileInfo(path).absolutePath());
        AtomicFileWriter::write(path, file.content);
        ++written;
    }
    OrvaneStackMetaHelper::write(OrvaneStackMetaHelper::resolve(folder, resolvedType), folder);
    co_return ProjectExportResult{folder, written, false};
}

// A parent directory that is not blank wins over `location`, which then plays no part here. The
// caller has already used the location to choose `folderName`, so the two arguments must come from
// the same choice.
QCoro::Task<QString> ProjectExportHelper::makeExportFolder(std::optional<QString> exportParentDirectory,
                                                          ProjectExportLocation location, QString folderName)
{
    QString parent;
    if (exportParentDirectory && !exportParentDirectory->trimmed().isEmpty()) {
        parent = normalizeDirectoryPath(*exportParentDirectory);
    } else {
        auto rooting = rootForLocation(location);
        parent = co_await rooting;
    }
    makeFolder(parent);
    const QString folder = ScaffoldFiles::joined(parent, folderName);
    makeFolder(folder);
    co_return folder;
}

QCoro::Task<bool> ProjectExportHelper::personalizeSeededProject(QString projectName, QString root, QString typeId)
{
    if (ProjectType::fromId(typeId).isFlutter) {
        auto repairing = repairTemplatePackageImports(projectName, root, typeId);
        co_await repairing;
        co_return true;
    }
    const QString path = normalizeDirectoryPath(root) + QStringLiteral("/package.json");
    if (!QFileInfo::exists(path))
        co_return false;
    QString wanted = safeName(projectName);
    // Underscores become hyphens for the package name, so "my_shop" is written as "my-shop".
    wanted.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QString text = readText(path);
    static const QRegularExpression member(QStringLiteral(R"re("name"\s*:\s*"([^"]*)")re"));
    // This is a text search, not a JSON parse, and it takes the first "name" member in the file.
    // The package's own name therefore has to stand before any nested one.
    const QRegularExpressionMatch match = member.match(text);
    // A name that already fits leaves the file untouched, so a second run writes nothing.
    if (!match.hasMatch() || match.captured(1) == wanted)
        co_return false;
    QString changed = text;
    // Replaces by position, so only the matched member changes; the order and formatting of the
    // rest of the file survive, which parsing and writing the JSON again would not ensure.
    changed.replace(match.capturedStart(0), match.capturedLength(0), QStringLiteral("\"name\": \"%1\"").arg(wanted));
    AtomicFileWriter::write(path, changed.toUtf8());
    co_return true;
}

// The package names that mark a Flutter project as still unnamed. `repairTemplatePackageImports`
// replaces these in pubspec.yaml and keeps any other name, so a name added here becomes one that
// projects lose.
QStringList ProjectExportHelper::templatePackageNamesForType(const QString& typeId)
{
    const ProjectType& type = ProjectType::fromId(typeId);
    if (!type.isFlutter)
        return {};
    if (type.id == QLatin1String("flutter_game"))
        return {QStringLiteral("orvane_game"), QStringLiteral("my_app")};
    return {QStringLiteral("orvane_app"), QStringLiteral("my_app")};
}

// Points imports of two vendored packages back at their own package, whatever package name they
// carry. For example "package:shop/bmprogresshud.dart" becomes
// "package:bmprogresshud/bmprogresshud.dart". Returns the changed files relative to the root.
QStringList ProjectExportHelper::repairMisroutedVendoredImports(const QString& root)
{
    static const QList<std::pair<QRegularExpression, QString>> repairs{
        {QRegularExpression(QStringLiteral(R"(package:[a-z0-9_]+/bmprogresshud\.dart)")),
         QStringLiteral("package:bmprogresshud/bmprogresshud.dart")},
        {QRegularExpression(QStringLiteral(R"(package:[a-z0-9_]+/internet_connection_checker\.dart)")),
         QStringLiteral("package:internet_connection_checker/internet_connection_checker.dart")},
    };
    const QString base = normalizeDirectoryPath(root);
    QStringList changed;
    for (const QString& top : {QStringLiteral("lib"), QStringLiteral("test")})
        for (const QString& path : ScaffoldFiles::filesBelow(base + QLatin1Char('/') + top, QStringLiteral(".dart"))) {
            const QString text = readText(path);
            QString next = text;
            for (const auto& [pattern, replacement] : repairs)
                next.replace(pattern, replacement);
            // A correct import matches the pattern too, but is replaced by the same text.
            // Comparing the whole text keeps such files from being written and listed as changed.
            if (next == text)
                continue;
            ScaffoldFiles::writeText(path, next);
            if (const QString relative = ScaffoldFiles::relativeTo(base, path); !relative.isEmpty())
                changed.append(relative);
        }
    return changed;
}

// Puts the type name back where the demo code leaves it out: "colorScheme: .fromSeed" becomes
// "colorScheme: ColorScheme.fromSeed", and "mainAxisAlignment: .center" becomes
// "mainAxisAlignment: MainAxisAlignment.center". Only the two demo files are looked at, and a
// missing one is skipped.
QStringList ProjectExportHelper::repairBrokenFlutterDemoSyntax(const QString& root)
{
    static const QRegularExpression colorScheme(QStringLiteral(R"(colorScheme:\s*\.fromSeed)"));
    static const QRegularExpression alignment(QStringLiteral(R"(mainAxisAlignment:\s*\.(\w+))"));
    const QString base = normalizeDirectoryPath(root);
    QStringList changed;
    for (const QString& relative : {QStringLiteral("lib/main.dart"), QStringLiteral("test/widget_test.dart")}) {
        const QString path = base + QLatin1Char('/') + relative;
        if (!QFileInfo(path).isFile())
            continue;
        const QString text = readText(path);
        QString next = text;
        next.replace(colorScheme, QStringLiteral("colorScheme: ColorScheme.fromSeed"));
        // The one group reference: the alignment's name.
        QString out;
        // `from` marks the end of the last match. Each round copies the text between matches and
        // then the rewritten piece. The offsets refer to `next`, so `next` must not change inside
        // the loop.
        qsizetype from = 0;
        for (const QRegularExpressionMatch& match : alignment.globalMatch(next)) {
            out += next.mid(from, match.capturedStart(0) - from);
            out += QStringLiteral("mainAxisAlignment: MainAxisAlignment.") + match.captured(1);
            from = match.capturedEnd(0);
        }
        // Copies the rest after the last match, or the whole text when nothing matched.
        out += next.mid(from);
        // Compared with the text as read, not with `next`, so that a colour scheme repair alone
        // also leads to a write.
        if (out == text)
            continue;
        ScaffoldFiles::writeText(path, out);
        changed.append(relative);
    }
    return changed;
}

// Settles the package name first, then brings imports and demo code in line with it. The result
// carries the name only if some file changed; otherwise, and for types other than Flutter, it is a
// default one.
QCoro::Task<TemplateImportRepairResult> ProjectExportHelper::repairTemplatePackageImports(QString packageName,
                                                                                         QString root, QString typeId)
{
    if (!ProjectType::fromId(typeId).isFlutter)
        co_return TemplateImportRepairResult{};
    const QStringList templateNames = templatePackageNamesForType(typeId);
    const QString wanted = DartPackageNameHelper::fromProjectName(packageName);
    QStringList changed;
    // The name the imports must end up with. It is the wanted one unless pubspec.yaml already
    // holds a name that is not a template's.
    QString actual = wanted;
    const QString pubspec = normalizeDirectoryPath(root) + QStringLiteral("/pubspec.yaml");
    if (QFileInfo::exists(pubspec)) {
        const QString text = readText(pubspec);
        const std::optional<QString> named = packageNameFromPubspecContent(text);
        // With wanted name "shop", a pubspec saying "orvane_app" is renamed to "shop". One saying
        // "notes" stays as it is, and the imports follow "notes" instead.
        if (!named || named->isEmpty() || templateNames.contains(*named)) {
            static const QRegularExpression nameLine(QStringLiteral(R"(^name:\s*\S+)"),
                                                     QRegularExpression::MultilineOption);
            QString next = text;
            // Without a name line there is nothing to replace: the pubspec stays unchanged and the
            // imports still move to the wanted name.
            if (const QRegularExpressionMatch match = nameLine.match(text); match.hasMatch())
                next.replace(match.capturedStart(0), match.capturedLength(0), QStringLiteral("name: ") + wanted);
            if (next != text) {
                ScaffoldFiles::writeText(pubspec, next);
                changed.append(QStringLiteral("pubspec.yaml"));
            }
        } else {
            actual = *named;
        }
    }
    QStringList names;
    // The wanted name is in the list as well, for the case where the pubspec keeps a different one
    // and some imports already use the wanted name. Duplicates are dropped so that each name is
    // rewritten once.
    for (const QString& name : templateNames + QStringList{QStringLiteral("my_app"), wanted})
        if (!names.contains(name))
            names.append(name);
    for (const QString& name : names)
        if (name != actual)
            changed += rewritePackageImports(actual, name, root);
    changed += repairMisroutedVendoredImports(root);
    changed += repairBrokenFlutterDemoSyntax(root);
    // Runs after the name is settled, because it is given `actual`, and after the syntax repair
    // has dealt with lib/main.dart.
    auto replacing = FlutterProjectTemplateHelper::materializeMainDartReplacingFlutterDemo(actual, root, typeId);
    if (const std::optional<QString> main = co_await replacing)
        changed.append(*main);
    // Several steps may list the same file, so `changed` can hold duplicates; only whether it is
    // empty matters.
    if (changed.isEmpty())
        co_return TemplateImportRepairResult{};
    qCInfo(lcProject).noquote() << "ProjectExportHelper: package imports aligned to " + actual + " in " + root;
    co_return TemplateImportRepairResult{actual};
}

// Reads the first "name:" that starts a line, so an indented key is passed over. The value ends at
// the first blank: "name: shop # demo" gives "shop".
std::optional<QString> ProjectExportHelper::packageNameFromPubspecContent(const QString& pubspec)
{
    static const QRegularExpression name(QStringLiteral(R"(^name:\s*(\S+))"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = name.match(pubspec);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}
