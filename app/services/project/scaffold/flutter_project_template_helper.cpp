// The starter files of a new Flutter project.
#include "services/project/scaffold/flutter_project_template_helper.h"

#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "services/project/scaffold/scaffold_files.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <stdexcept>

namespace FlutterProjectTemplateHelper {

namespace {

// Holds the one source shared by all functions here. It is handed out by reference so that
// setSkillSource can replace it, and it is null until then.
std::shared_ptr<SkillSource>& skillSource()
{
    static std::shared_ptr<SkillSource> source;
    return source;
}

// One vendored file: the asset it is loaded from and its path relative to the project root.
struct PackageFile {
    const char* asset;
    const char* destination;
};

// Ten files in two packages. The Dart assets carry an extra ".txt", which their destinations drop.
// materializeVendoredPackages writes the texts as they are, without putting in the project's
// package name.
constexpr PackageFile packageFiles[] = {
    {"assets/scaffold/bootstrap/bmprogresshud/pubspec.yaml", "packages/bmprogresshud/pubspec.yaml"},
    {"assets/scaffold/bootstrap/bmprogresshud/bmprogresshud.dart.txt", "packages/bmprogresshud/lib/bmprogresshud.dart"},
    {"assets/scaffold/bootstrap/bmprogresshud/progresshud.dart.txt", "packages/bmprogresshud/lib/progresshud.dart"},
    {"assets/scaffold/bootstrap/bmprogresshud/circle_progressbar.dart.txt",
     "packages/bmprogresshud/lib/circle_progressbar.dart"},
    {"assets/scaffold/bootstrap/internet_connection_checker/pubspec.yaml",
     "packages/internet_connection_checker/pubspec.yaml"},
    {"assets/scaffold/bootstrap/internet_connection_checker/internet_connection_checker.dart.txt",
     "packages/internet_connection_checker/lib/internet_connection_checker.dart"},
    {"assets/scaffold/bootstrap/internet_connection_checker/internet_connection.dart.txt",
     "packages/internet_connection_checker/lib/internet_connection.dart"},
    {"assets/scaffold/bootstrap/internet_connection_checker/status_enum.dart.txt",
     "packages/internet_connection_checker/lib/status_enum.dart"},
    {"assets/scaffold/bootstrap/internet_connection_checker/address_check_options.dart.txt",
     "packages/internet_connection_checker/lib/address_check_options.dart"},
    {"assets/scaffold/bootstrap/internet_connection_checker/address_check_result.dart.txt",
     "packages/internet_connection_checker/lib/address_check_result.dart"},
};

// One entry library per package stands for the whole package. Each path must also be a destination
// in packageFiles, or a repair could never satisfy vendoredPackagesNeedRepair.
constexpr const char* packageMarkers[] = {
    "packages/bmprogresshud/lib/bmprogresshud.dart",
    "packages/internet_connection_checker/lib/internet_connection_checker.dart",
};

// These are compared with the results of diskPathForTemplateAsset, so they must be spelled exactly
// as it builds them, "lib/" included.
const QString requestPath = QStringLiteral("lib/remote/request.dart");
const QString servicesPath = QStringLiteral("lib/remote/services.dart");
const QString mainPath = QStringLiteral("lib/main.dart");

QList<AssetEntry> entriesFor(const QString& typeId)
{
    // Without a source the list is empty, so the loops over it write nothing and
    // materializeBootstrap is left with the vendored packages alone.
    const std::shared_ptr<SkillSource> source = skillSource();
    return source ? source->tieredAssetsFor(typeId, skillIdForTypeId(typeId)) : QList<AssetEntry>();
}

bool isBootstrapTier(const QString& tier)
{
    return tier == QLatin1String("bootstrap") || tier == QLatin1String("infra") || tier == QLatin1String("utils") ||
           tier == QLatin1String("ui");
}

// Loads, substitutes and writes one template; the caller guards it.
QCoro::Task<void> writeTemplate(QString assetPath, QString relative, QString packageName, QString root)
{
    // The arguments are taken by value because a coroutine that is suspended here may outlive the
    // strings its caller passed. The target is touched only after the text has arrived, so a
    // failed load leaves an existing file as it was.
    auto loading = loadBootstrapTemplateString(assetPath);
    const QString text = co_await loading;
    ScaffoldFiles::writeText(ScaffoldFiles::joined(root, relative), substituteTemplateContent(text, packageName));
}

} // namespace

void setSkillSource(std::shared_ptr<SkillSource> source)
{
    // Later loads see the new source, while a load that is already waiting keeps the old one alive
    // through its own shared pointer.
    skillSource() = std::move(source);
}

QString skillIdForTypeId(const QString& typeId)
{
    return typeId == QLatin1String("flutter_game") ? QStringLiteral("flutter_game_skill")
                                                   : QStringLiteral("flutter_app_skill");
}

QString profileNameForTypeId(const QString& typeId)
{
    return typeId == QLatin1String("flutter_game") ? QStringLiteral("flutterGame") : QStringLiteral("flutterApp");
}

QString substituteTemplateContent(const QString& content, const QString& packageName)
{
    QString text = content;
    const QString target = QStringLiteral("package:") + packageName + QLatin1Char('/');
    // The closing slash is part of the pattern, so "package:my_app_extra/" is left alone. A
    // project that is itself called "orvane_app" comes out right too, as the second pass then
    // replaces the text with itself.
    for (const char* name : {"my_app", "orvane_app", "orvane_game"})
        text.replace(QStringLiteral("package:") + QLatin1String(name) + QLatin1Char('/'), target);
    return text;
}

std::optional<QString> diskPathForTemplateAsset(const QString& assetPath)
{
    static const QString marker = QStringLiteral("/templates/");
    const qsizetype at = assetPath.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    // "x/templates/remote/request.dart.txt" leaves "remote/request.dart.txt" here and ends as
    // "lib/remote/request.dart".
    const QString rest = assetPath.mid(at + marker.size());
    if (!rest.endsWith(QLatin1String(".txt")))
        return std::nullopt;
    // This file is not Dart and belongs at the project root, so it needs its own case ahead of the
    // ".dart" test, which would turn it away.
    if (rest == QLatin1String("remoteconfig.template.json.txt"))
        return QStringLiteral("remoteconfig.template.json");
    const QString bare = rest.chopped(4);
    if (bare.endsWith(QLatin1String(".dart")))
        return QStringLiteral("lib/") + bare;
    return std::nullopt;
}

QCoro::Task<QString> loadBootstrapTemplateString(QString assetPath)
{
    QString normal = assetPath.trimmed();
    // Qt resource paths use forward slashes only, so a path written with backslashes would not be
    // found among the built-in resources.
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QFile builtIn(QStringLiteral(":/") + normal);
    if (builtIn.open(QIODevice::ReadOnly))
        co_return QString::fromUtf8(builtIn.readAll());
    // The local shared pointer keeps the source alive while the load is suspended, even if
    // setSkillSource replaces it meanwhile.
    const std::shared_ptr<SkillSource> source = skillSource();
    if (!source)
        throw std::runtime_error(("Template unavailable: " + normal).toStdString());
    auto loading = source->loadString(normal);
    co_return co_await loading;
}

bool isFlutterCreateDemoDart(const QString& text)
{
    // Any one of these marks is enough, and a match lets lib/main.dart be overwritten. A mark
    // added here must therefore not occur in a main.dart that should be kept, the starter
    // template's own included.
    return text.contains(QLatin1String("Flutter Demo Home Page")) || text.contains(QLatin1String("class MyHomePage")) ||
           text.contains(QLatin1String("colorScheme: .fromSeed"));
}

bool isStaleRequestModelDart(const QString& text)
{
    // Both conditions hang on the RequestModel class, so a request.dart without it is never called
    // stale and stays in place.
    return text.contains(QLatin1String("class RequestModel")) &&
           (text.contains(QLatin1String("withApiKeyNowPayment")) || !text.contains(QLatin1String("void withAuth")));
}

bool vendoredPackagesNeedRepair(const QString& root)
{
    for (const char* marker : packageMarkers)
        if (!QFileInfo::exists(root + QLatin1Char('/') + QLatin1String(marker)))
            return true;
    return false;
}

QCoro::Task<int> materializeVendoredPackages(QString root)
{
    int written = 0;
    for (const PackageFile& file : packageFiles) {
        const QString asset = QString::fromLatin1(file.asset);
        // The guard sits inside the loop, so a file that fails is logged and left out of the count
        // while the rest are still written.
        try {
            auto loading = loadBootstrapTemplateString(asset);
            const QString text = co_await loading;
            ScaffoldFiles::writeText(ScaffoldFiles::joined(root, QString::fromLatin1(file.destination)), text);
            ++written;
        } catch (const std::exception& error) {
            qCWarning(lcProject).noquote() << "FlutterProjectTemplateHelper: skip package " + asset + " — " +
                                                  ErrorText::of(error);
        }
    }
    co_return written;
}

QCoro::Task<int> materializeBootstrap(QString packageName, QString root, QString typeId)
{
    // The packages go in first, whatever the project type, and their files are part of the
    // returned count.
    auto packages = materializeVendoredPackages(root);
    int written = co_await packages;
    for (const AssetEntry& entry : entriesFor(typeId)) {
        if (!isBootstrapTier(entry.tier) || !entry.assetPath.endsWith(QLatin1String(".txt")))
            continue;
        const std::optional<QString> relative = diskPathForTemplateAsset(entry.assetPath);
        if (!relative)
            continue;
        try {
            const QString target = ScaffoldFiles::joined(root, *relative);
            if (QFileInfo::exists(target)) {
                const QString existing = ScaffoldFiles::readText(target);
                // An existing file is kept except in these two cases. The path is compared as well
                // as the content, so demo text in any other file does not cause a replacement. A
                // file that cannot be read throws into the catch below and is skipped.
                const bool replace = (*relative == requestPath && isStaleRequestModelDart(existing)) ||
                                     (*relative == mainPath && isFlutterCreateDemoDart(existing));
                if (!replace)
                    continue;
            }
            auto writing = writeTemplate(entry.assetPath, *relative, packageName, root);
            co_await writing;
            ++written;
        } catch (const std::exception& error) {
            qCWarning(lcProject).noquote() << "FlutterProjectTemplateHelper: skip " + entry.assetPath + " — " +
                                                  ErrorText::of(error);
        }
    }
    qCInfo(lcProject).noquote() << QStringLiteral("FlutterProjectTemplateHelper: wrote %1 bootstrap files (%2, package=%3)")
                                       .arg(written)
                                       .arg(profileNameForTypeId(typeId), packageName);
    co_return written;
}

QCoro::Task<int> overwriteCanonicalRemoteFiles(QString packageName, QString root, QString typeId)
{
    int written = 0;
    for (const AssetEntry& entry : entriesFor(typeId)) {
        const std::optional<QString> relative = diskPathForTemplateAsset(entry.assetPath);
        // The tier is not looked at here, unlike in materializeBootstrap: an entry of any tier
        // counts if it maps to one of the two paths. If two entries map to the same one, the later
        // one wins.
        if (!relative || (*relative != requestPath && *relative != servicesPath))
            continue;
        try {
            auto writing = writeTemplate(entry.assetPath, *relative, packageName, root);
            co_await writing;
            ++written;
        } catch (const std::exception& error) {
            qCWarning(lcProject).noquote() << "FlutterProjectTemplateHelper: skip canonical " + *relative + " — " +
                                                  ErrorText::of(error);
        }
    }
    co_return written;
}

QCoro::Task<std::optional<QString>> materializeMainDartReplacingFlutterDemo(QString packageName, QString root,
                                                                           QString typeId)
{
    try {
        const QString main = ScaffoldFiles::joined(root, mainPath);
        // The file must exist and still be the demo, so a main.dart that someone has changed
        // beyond those marks is not touched.
        if (!QFileInfo(main).isFile() || !isFlutterCreateDemoDart(ScaffoldFiles::readText(main)))
            co_return std::nullopt;
        // Either of the two starter files is enough; only when both are absent does the demo stay.
        if (!QFileInfo::exists(root + QStringLiteral("/lib/view/first_view.dart")) &&
            !QFileInfo::exists(root + QStringLiteral("/lib/controller/app_controllers.dart")))
            co_return std::nullopt;
        for (const AssetEntry& entry : entriesFor(typeId)) {
            // The first entry that matches is used. The path is answered only after its write has
            // finished; a failed write is logged and falls through to the empty answer.
            if (!entry.assetPath.endsWith(QLatin1String("/templates/main.dart.txt")))
                continue;
            auto writing = writeTemplate(entry.assetPath, mainPath, packageName, root);
            co_await writing;
            qCInfo(lcProject).noquote() << "FlutterProjectTemplateHelper: replaced flutter demo main.dart at " + root;
            co_return mainPath;
        }
    } catch (const std::exception& error) {
        qCWarning(lcProject).noquote() << "FlutterProjectTemplateHelper: could not materialize main.dart — " +
                                              ErrorText::of(error);
    }
    co_return std::nullopt;
}

} // namespace FlutterProjectTemplateHelper
