// Whether a Flutter project's packages must be resolved (`flutter pub get`), decided from its files alone.
#include "services/runtime/flutter_package_resolve_helper.h"

#include "kernels/js/js_json.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <exception>

namespace {

struct ProjectFiles {
    QString pubspec;
    QString packageConfig;
    QString lock;
};

ProjectFiles filesOf(QString folder)
{
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return {folder + QStringLiteral("/pubspec.yaml"), folder + QStringLiteral("/.dart_tool/package_config.json"),
            folder + QStringLiteral("/pubspec.lock")};
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool pubspecDeclaresRiverpod(const QString& pubspec)
{
    static const QRegularExpression riverpod(QStringLiteral("^\\s*(flutter_riverpod|riverpod)\\s*:"),
                                             QRegularExpression::MultilineOption);
    return riverpod.match(readText(pubspec)).hasMatch();
}

QString asDirectoryUri(QString reference)
{
    if (!reference.isEmpty() && !reference.endsWith(QLatin1Char('/')))
        reference += QLatin1Char('/');
    return reference;
}

// The "test" entry of the package configuration, or a discarded value.
nlohmann::ordered_json packageEntry(const QString& packageConfig)
{
    const nlohmann::ordered_json config = JsJson::parse(readText(packageConfig));
    if (config.is_discarded() || !config.is_object() || !config.contains("packages") || !config["packages"].is_array())
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    for (const auto& entry : config["packages"])
        if (entry.is_object() && entry.contains("name") && entry["name"] == "test")
            return entry;
    return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
}

QString textOf(const nlohmann::ordered_json& entry, const char* key)
{
    if (!entry.contains(key) || !entry[key].is_string())
        return {};
    return QString::fromStdString(entry[key].get<std::string>());
}

bool resolvedPackageFileExists(const nlohmann::ordered_json& entry, const QString& packageConfig)
{
    const QString rootText = asDirectoryUri(textOf(entry, "rootUri"));
    if (rootText.isEmpty())
        return false;
    QString packageText = textOf(entry, "packageUri");
    packageText = asDirectoryUri(packageText.isEmpty() ? QStringLiteral("lib/") : packageText);
    const QUrl configFolder = QUrl::fromLocalFile(QFileInfo(packageConfig).absolutePath() + QLatin1Char('/'));
    QUrl root(rootText, QUrl::StrictMode);
    if (!root.isValid())
        return false;
    if (root.scheme().isEmpty())
        root = configFolder.resolved(root);
    const QUrl file = root.resolved(QUrl(packageText)).resolved(QUrl(QStringLiteral("test.dart")));
    if (!file.isValid() || !file.isLocalFile())
        return false;
    return QFileInfo(file.toLocalFile()).isFile();
}

bool packageTestIsResolvable(const QString& packageConfig)
{
    try {
        const nlohmann::ordered_json entry = packageEntry(packageConfig);
        return !entry.is_discarded() && resolvedPackageFileExists(entry, packageConfig);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool FlutterPackageResolveHelper::needsPubGetOnOpen(const QString& projectFolder)
{
    const ProjectFiles files = filesOf(projectFolder);
    return QFileInfo::exists(files.pubspec) && !QFileInfo::exists(files.packageConfig);
}

bool FlutterPackageResolveHelper::needsPubGet(const QString& projectFolder)
{
    const ProjectFiles files = filesOf(projectFolder);
    const QFileInfo pubspec(files.pubspec);
    const QFileInfo config(files.packageConfig);
    const QFileInfo lock(files.lock);
    if (!pubspec.exists())
        return false;
    if (!config.exists())
        return true;
    if (pubspec.lastModified() > config.lastModified())
        return true;
    if (lock.exists() && lock.lastModified() > config.lastModified())
        return true;
    if (!pubspecDeclaresRiverpod(files.pubspec))
        return false;
    return !packageTestIsResolvable(files.packageConfig);
}
