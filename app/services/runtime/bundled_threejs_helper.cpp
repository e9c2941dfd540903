// The managed Three.js package.
#include "services/runtime/bundled_threejs_helper.h"

#include "infra/app_constant/app_constant.h"
#include "infra/async/keyed_serial_queue.h"
#include "infra/error/error_text.h"
#include "infra/file_system/safe_join.h"
#include "infra/settings/app_settings.h"
#include "services/runtime/managed_package_web_files.h"
#include "services/runtime/orvane_runtime_paths.h"
#include "services/runtime/orvane_runtime_version_helper.h"
#include "services/runtime/tarball_unpacker.h"

#include "orvane/platform/on_demand_library.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString toolName = u"Three.js"_s;

void reportThreejsProgress(const RuntimeProgressCallback& onProgress, RuntimeInstallPhase phase, double fraction,
                           std::optional<qint64> total = std::nullopt)
{
    if (onProgress)
        onProgress(RuntimeInstallProgress(phase, fraction, 0, total, std::nullopt, toolName));
}

} // namespace

QString BundledThreeJsHelper::packageRoot()
{
    return OrvaneRuntimePaths::managedPath(u"three"_s);
}

bool BundledThreeJsHelper::isAvailable()
{
    return QFileInfo(packageRoot() + u"/build/three.module.js"_s).isFile();
}

std::optional<QString> BundledThreeJsHelper::installedVersion()
{
    QFile file(packageRoot() + u"/package.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    static const QRegularExpression versionKey(u"\"version\"\\s*:\\s*\"([^\"]*)\""_s);
    const QRegularExpressionMatch match = versionKey.match(QString::fromUtf8(file.readAll()));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

bool BundledThreeJsHelper::needsSetup()
{
    if (!isAvailable())
        return true;
    const std::optional<QString> version = installedVersion();
    return !version || !OrvaneRuntimeVersionHelper::isAtLeast(*version, AppConstant::threeVersion);
}

QString BundledThreeJsHelper::tarballUrl()
{
    QString base = AppSettings::instance().value(QString::fromLatin1(SettingKey::threeRegistryBaseUrl)).trimmed();
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + u"/three/-/three-"_s + AppConstant::threeVersion + u".tgz"_s;
}

QList<QPair<QString, QString>> BundledThreeJsHelper::importMapEntries()
{
    const QString base = importMapBase.endsWith(u'/') ? importMapBase : importMapBase + u'/';
    return {{u"three"_s, base + u"build/three.module.js"_s}, {u"three/addons/"_s, base + u"examples/jsm/"_s}};
}

std::optional<QString> BundledThreeJsHelper::fileForWebRequest(const QString& requestPath)
{
    return ManagedPackageWebFiles::fileForWebRequest(webRequestPrefix, packageRoot(), requestPath);
}

void BundledThreeJsHelper::unpackTarball(const QByteArray& archiveBytes, const QString& root)
{
    TarballUnpack* unpack = nullptr;
    try {
        unpack = orvane::platform::OnDemandLibrary::entry<TarballUnpack*()>(tarballLibraryName, tarballLibraryEntry)();
    } catch (const orvane::platform::OnDemandLibraryError& error) {
        throw RuntimeInstallException(u"Could not read the Three.js archive: "_s + ErrorText::of(error));
    }
    unpack(archiveBytes, root);
}

QCoro::Task<void> BundledThreeJsHelper::downloadAndInstall(std::shared_ptr<RuntimeInstallCancelToken> token,
                                                           RuntimeProgressCallback onProgress)
{
    RuntimeInstallCancelToken::check(token);
    reportThreejsProgress(onProgress, RuntimeInstallPhase::downloading, 0.0, fallbackTotalBytes);
    const ManagedDownload what{toolName, tarballUrl(),
                               AppSettings::instance().value(QString::fromLatin1(SettingKey::threeTarballSha256)),
                               fallbackTotalBytes, downloadShare};
    auto fetching = ManagedToolInstaller::downloadToMemory(what, token, onProgress);
    const QByteArray tarball = co_await fetching;
    RuntimeInstallCancelToken::check(token);
    reportThreejsProgress(onProgress, RuntimeInstallPhase::extracting, 0.82);
    const QString root = packageRoot();
    ManagedToolInstaller::removeTree(root);
    if (!QDir().mkpath(root))
        throw RuntimeInstallException(u"Could not create "_s + root);
    unpackTarball(tarball, root);
    if (!isAvailable())
        throw RuntimeInstallException(u"Three.js archive was missing build/three.module.js."_s);
    reportThreejsProgress(onProgress, RuntimeInstallPhase::configuring, 1.0);
}

QCoro::Task<void> BundledThreeJsHelper::ensureInstalled(KeyedSerialQueue& installs,
                                                        std::shared_ptr<RuntimeInstallCancelToken> token,
                                                        RuntimeProgressCallback onProgress)
{
    // One install into the folder at a time; the second finds it ready.
    const QString key = FolderInstallQueue::keyFor(packageRoot());
    auto queued = installs.run<void>(key, [token, onProgress]() -> QCoro::Task<void> {
        if (!needsSetup())
            co_return;
        try {
            auto installing = downloadAndInstall(token, onProgress);
            co_await installing;
        } catch (const std::exception& error) {
            qWarning().noquote() << u"BundledThreeJsHelper: "_s + ErrorText::of(error);
            throw;
        }
    });
    co_await queued;
}

QCoro::Task<void> BundledThreeJsHelper::clearManagedRuntime()
{
    const QString root = packageRoot();
    if (QFileInfo::exists(root))
        ManagedToolInstaller::removeTree(root);
    co_return;
}
