#include "services/runtime/managed_tool_installer.h"

#include "infra/clock/app_clock.h"
#include "infra/network/reply_events.h"
#include "infra/process/orvane_process.h"
#include "infra/process/safe_process_helper.h"
#include "infra/settings/app_settings.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>

#include <QCoro/QCoroNetworkReply>

#include <algorithm>
#include <filesystem>

namespace {

void reportInstallProgress(const RuntimeProgressCallback& onProgress, const RuntimeInstallProgress& progress)
{
    if (onProgress)
        onProgress(progress);
}

void log(const ManagedToolRecipe& recipe, const QString& line)
{
    if (recipe.log)
        recipe.log(line);
}

// The failure a step reports when the token stopped it, else none.
void rethrowForToken(const std::shared_ptr<RuntimeInstallCancelToken>& token)
{
    RuntimeInstallCancelToken::check(token);
}

QString lastSegment(const QString& url)
{
    const QString path = QUrl(url).path();
    const QString name = path.section(QLatin1Char('/'), -1);
    return name.isEmpty() ? QStringLiteral("download") : name;
}

using OwnedReply = std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)>;

// A GET of `url` redirected only as safely and at most maxRedirects times,
// aborted when its owner lets go; the token can stop it while it runs.
OwnedReply startSafeGet(QNetworkAccessManager& client, const QString& url,
                        const std::shared_ptr<RuntimeInstallCancelToken>& token,
                        std::optional<std::chrono::milliseconds> limit = std::nullopt)
{
    QNetworkRequest request{QUrl(url)};
    request.setMaximumRedirectsAllowed(ManagedToolInstaller::maxRedirects);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (limit)
        request.setTransferTimeout(static_cast<int>(limit->count()));
    OwnedReply owned(client.get(request), [](QNetworkReply* r) {
        r->abort();
        r->deleteLater();
    });
    if (token)
        token->setActiveClient(owned.get());
    return owned;
}

QCoro::Task<void> downloadInto(const ManagedDownload& recipe, QIODevice& file, const QString& archivePath,
                               const std::shared_ptr<RuntimeInstallCancelToken>& token,
                               const RuntimeProgressCallback& onProgress)
{
    QNetworkAccessManager client;
    const OwnedReply owned = startSafeGet(client, recipe.url, token);
    QNetworkReply* reply = owned.get();

    bool stalled = false;
    std::unique_ptr<AppTimer> stall = AppClock::instance().createTimer();
    auto armStall = [&] {
        stall->start(ManagedToolInstaller::stallLimit, false, [&stalled, reply] {
            stalled = true;
            reply->abort();
        });
    };
    armStall();

    QCryptographicHash digest(recipe.digest);
    qint64 received = 0;
    std::optional<qint64> total;
    bool headersSeen = false;

    auto failTransfer = [&]() {
        rethrowForToken(token);
        if (stalled)
            throw RuntimeInstallException(QStringLiteral("Download stalled"));
    };

    while (true) {
        auto event = nextReplyEvent(reply);
        co_await event;
        failTransfer();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!headersSeen && status.isValid()) {
            headersSeen = true;
            if (status.toInt() != 200)
                throw RuntimeInstallException(QStringLiteral("Failed to download ") + recipe.toolName + QStringLiteral(" (")
                                              + QString::number(status.toInt()) + QStringLiteral(")."));
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            const qint64 announced = length.isValid() ? length.toLongLong() : 0;
            total = announced >= 1 ? announced : recipe.fallbackTotalBytes;
        }
        if (reply->bytesAvailable() > 0) {
            if (!total)
                total = recipe.fallbackTotalBytes;
            const QByteArray chunk = reply->readAll();
            rethrowForToken(token);
            if (file.write(chunk) != chunk.size())
                throw RuntimeInstallException(QStringLiteral("Could not write ") + archivePath + QStringLiteral(": ")
                                              + file.errorString());
            digest.addData(chunk);
            received += chunk.size();
            armStall();
            const double fraction =
                std::clamp(static_cast<double>(received) / static_cast<double>(*total), 0.0, recipe.share);
            reportInstallProgress(onProgress, RuntimeInstallProgress(RuntimeInstallPhase::downloading, fraction, received,
                                                                     total, std::nullopt, recipe.toolName));
        }
        if (reply->isFinished() && reply->bytesAvailable() == 0)
            break;
    }
    stall->stop();
    if (token)
        token->setActiveClient(nullptr);
    failTransfer();
    if (reply->error() != QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 0 && status != 200)
            throw RuntimeInstallException(QStringLiteral("Failed to download ") + recipe.toolName + QStringLiteral(" (")
                                          + QString::number(status) + QStringLiteral(")."));
        throw RuntimeInstallException(reply->errorString());
    }
    auto* onDisk = qobject_cast<QFileDevice*>(&file);
    if (onDisk && !onDisk->flush())
        throw RuntimeInstallException(QStringLiteral("Could not write ") + archivePath);
    file.close();
    rethrowForToken(token);
    if (QString::fromLatin1(digest.result().toHex()) != recipe.sha256.trimmed().toLower())
        throw RuntimeInstallException(QStringLiteral("The ") + recipe.toolName
                                      + QStringLiteral(" download does not match its ")
                                      + (recipe.publishedDigest ? QStringLiteral("published ") : QStringLiteral("pinned "))
                                      + (recipe.digest == QCryptographicHash::Sha1 ? QStringLiteral("SHA-1")
                                                                                   : QStringLiteral("SHA-256"))
                                      + QStringLiteral(" digest."));
}

QCoro::Task<void> download(const ManagedToolRecipe& recipe, const QString& archivePath,
                           const std::shared_ptr<RuntimeInstallCancelToken>& token,
                           const RuntimeProgressCallback& onProgress)
{
    QFile file(archivePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw RuntimeInstallException(QStringLiteral("Could not write ") + archivePath + QStringLiteral(": ")
                                      + file.errorString());
    const ManagedDownload what{recipe.toolName, recipe.url, recipe.sha256, recipe.fallbackTotalBytes,
                               ManagedToolInstaller::downloadShare};
    auto fetching = downloadInto(what, file, archivePath, token, onProgress);
    co_await fetching;
}

QCoro::Task<void> unpack(const ManagedToolRecipe& recipe, const QString& archivePath, const QString& destination,
                         const std::shared_ptr<RuntimeInstallCancelToken>& token)
{
    rethrowForToken(token);
    auto starting = SafeProcessHelper::start(QStringLiteral("tar"),
                                             {QStringLiteral("-xzf"), archivePath, QStringLiteral("-C"), destination});
    std::shared_ptr<OrvaneProcess> process = co_await starting;
    if (token)
        token->setActiveProcess(process);
    process->standardOutput().listen(nullptr, [](const QByteArray&) {});
    process->standardError().listen(nullptr, [](const QByteArray&) {});
    auto exiting = process->exitCodeWithin(ManagedToolInstaller::unpackLimit);
    const std::optional<int> code = co_await exiting;
    if (token)
        token->setActiveProcess(nullptr);
    if (!code) {
        process->kill(SIGKILL);
        throw RuntimeInstallException(QStringLiteral("Could not extract ") + recipe.toolName
                                      + QStringLiteral(" (timed out)."));
    }
    rethrowForToken(token);
    if (*code != 0)
        throw RuntimeInstallException(QStringLiteral("Could not extract ") + recipe.toolName + QStringLiteral(" (exit ")
                                      + QString::number(*code) + QStringLiteral(")."));
}

} // namespace

QString ManagedToolInstaller::offlineText(const QString& toolName)
{
    return toolName + QStringLiteral(" is not downloaded: the program is offline (the offline setting).");
}

QStringList ManagedToolInstaller::npmOfflineArguments()
{
    if (AppSettings::instance().downloadsOffline())
        return {QStringLiteral("--offline")};
    return {};
}

void ManagedToolInstaller::checkOnline(const QString& toolName)
{
    if (AppSettings::instance().downloadsOffline())
        throw RuntimeInstallException(offlineText(toolName));
}

void ManagedToolInstaller::checkAddressAndDigest(const QString& toolName, const QString& url, const QString& sha256)
{
    checkOnline(toolName);
    if (url.trimmed().isEmpty())
        throw RuntimeInstallException(QStringLiteral("No download address is configured for ") + toolName
                                      + QStringLiteral("."));
    if (!isAllowedAddress(url))
        throw RuntimeInstallException(QStringLiteral("Refusing to download ") + toolName
                                      + QStringLiteral(" from an address that is not https: ") + url);
    if (sha256.trimmed().isEmpty())
        throw RuntimeInstallException(QStringLiteral("No pinned SHA-256 digest is configured for the ") + toolName
                                      + QStringLiteral(" download."));
}

QCoro::Task<QByteArray> ManagedToolInstaller::downloadToMemory(ManagedDownload what,
                                                               std::shared_ptr<RuntimeInstallCancelToken> token,
                                                               RuntimeProgressCallback onProgress)
{
    checkAddressAndDigest(what.toolName, what.url, what.sha256);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    auto fetching = downloadInto(what, buffer, what.toolName, token, onProgress);
    co_await fetching;
    co_return bytes;
}

QCoro::Task<void> ManagedToolInstaller::downloadToFile(ManagedDownload what, QString path,
                                                      std::shared_ptr<RuntimeInstallCancelToken> token,
                                                      RuntimeProgressCallback onProgress)
{
    checkAddressAndDigest(what.toolName, what.url, what.sha256);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw RuntimeInstallException(QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString());
    auto fetching = downloadInto(what, file, path, token, onProgress);
    co_await fetching;
}

QCoro::Task<ManagedToolInstaller::SmallDocument> ManagedToolInstaller::fetchSmallDocument(
    QString url, std::chrono::milliseconds limit, std::shared_ptr<RuntimeInstallCancelToken> token)
{
    QNetworkAccessManager client;
    const OwnedReply owned = startSafeGet(client, url, token, limit);
    QNetworkReply* reply = owned.get();
    co_await reply;
    if (token)
        token->setActiveClient(nullptr);
    RuntimeInstallCancelToken::check(token);
    SmallDocument answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.error = reply->errorString();
    if (answer.status == 200)
        answer.body = reply->readAll();
    co_return answer;
}

bool ManagedToolInstaller::isAllowedAddress(const QString& url)
{
    const QUrl address(url);
    if (!address.isValid() || address.host().isEmpty())
        return false;
    if (address.scheme() == QLatin1String("https"))
        return true;
    if (address.scheme() != QLatin1String("http"))
        return false;
    if (address.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress host(address.host());
    return !host.isNull() && host.isLoopback();
}

std::optional<QString> ManagedToolInstaller::findFile(const QString& root, const std::function<bool(const QString&)>& accept)
{
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (accept(path))
            return path;
    }
    return std::nullopt;
}

void ManagedToolInstaller::removeTree(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        QFile::remove(path);
        return;
    }
    if (info.isDir())
        QDir(path).removeRecursively();
}

void ManagedToolInstaller::makeExecutable(const QString& path)
{
    QFile file(path);
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

namespace {
bool copyTree(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::copy(from.toStdString(), to.toStdString(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                          error);
    return !error;
}
} // namespace

void ManagedToolInstaller::moveTree(const QString& from, const QString& to)
{
    if (QDir().rename(from, to))
        return;
    if (!copyTree(from, to)) {
        removeTree(to);
        throw RuntimeInstallException(QStringLiteral("Could not move ") + from + QStringLiteral(" to ") + to);
    }
    removeTree(from);
}

void ManagedToolInstaller::writeMarker(const QString& folder, const QString& text)
{
    if (!QDir().mkpath(folder))
        throw RuntimeInstallException(QStringLiteral("Could not create ") + folder);
    QSaveFile marker(folder + QStringLiteral("/.orvane-version"));
    if (!marker.open(QIODevice::WriteOnly) || marker.write(text.toUtf8()) < 0 || !marker.commit())
        throw RuntimeInstallException(QStringLiteral("Could not write the version marker in ") + folder);
}

QCoro::Task<void> ManagedToolInstaller::install(ManagedToolRecipe recipe, std::shared_ptr<RuntimeInstallCancelToken> token,
                                                RuntimeProgressCallback onProgress)
{
    rethrowForToken(token);
    checkAddressAndDigest(recipe.toolName, recipe.url, recipe.sha256);

    log(recipe, QStringLiteral("Fetching ") + recipe.url + QStringLiteral("\n"));
    reportInstallProgress(onProgress, RuntimeInstallProgress(RuntimeInstallPhase::downloading, 0.0, 0,
                                                             recipe.fallbackTotalBytes, std::nullopt, recipe.toolName));

    // Removed with everything in it when this frame ends, on every path.
    QTemporaryDir temp(QDir::tempPath() + QLatin1Char('/') + recipe.tempPrefix + QStringLiteral("XXXXXX"));
    if (!temp.isValid())
        throw RuntimeInstallException(QStringLiteral("Could not create a temporary folder: ") + temp.errorString());
    const QString archivePath = temp.path() + QLatin1Char('/') + lastSegment(recipe.url);

    auto fetching = download(recipe, archivePath, token, onProgress);
    co_await fetching;

    log(recipe, QStringLiteral("Extracting ") + recipe.toolName + QStringLiteral("…\n"));
    reportInstallProgress(onProgress, RuntimeInstallProgress(RuntimeInstallPhase::extracting, 0.82, 0, std::nullopt,
                                                             std::nullopt, recipe.toolName));
    const QString extractDir = temp.path() + QStringLiteral("/extract");
    if (!QDir().mkpath(extractDir))
        throw RuntimeInstallException(QStringLiteral("Could not create ") + extractDir);
    auto unpacking = unpack(recipe, archivePath, extractDir, token);
    co_await unpacking;

    const std::optional<QString> found = recipe.findInTree(extractDir);
    if (!found)
        throw RuntimeInstallException(recipe.missingBinaryMessage);
    recipe.place(*found);
    reportInstallProgress(onProgress, RuntimeInstallProgress(RuntimeInstallPhase::configuring, 1.0, 0, std::nullopt,
                                                             std::nullopt, recipe.toolName));
    writeMarker(recipe.markerFolder, recipe.markerText);
    log(recipe, recipe.toolName + QStringLiteral(" installed.\n"));
}
