// The physical self-update on this desktop.
#include "services/app_update/app_auto_update_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/network/reply_events.h"
#include "infra/process/safe_process_helper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <filesystem>
#include <memory>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace {

using Kind = AppUpdateFailure::Kind;

// Small steps reach the controller at most every 120 ms; a step of 0.01 or
// more, or a forced report, at once.
class ProgressThrottler {
public:
    // The callback may be empty, since emitReport tests it before calling. The start value of -1
    // for the last fraction and the unset last time both let the first report through.
    explicit ProgressThrottler(AppUpdateProgressCallback onProgress) : m_onProgress(std::move(onProgress)) {}

    // Movement is measured from the last delivered fraction, not the last one offered, so small
    // steps add up. After 0.300 is delivered, 0.304 and 0.308 within 120 ms are dropped, while
    // 0.311 passes at once. A dropped report is not kept for later, which is why stage changes
    // pass force.
    void emitReport(const QString& detail, double fraction, bool force = false)
    {
        const qint64 now = AppClock::instance().monotonicMs();
        const double moved = std::abs(fraction - m_lastFraction);
        if (!force && moved < 0.01 && m_lastEmitAt && now - *m_lastEmitAt < 120)
            return;
        m_lastEmitAt = now;
        m_lastFraction = fraction;
        if (m_onProgress)
            m_onProgress(fraction, detail);
    }

private:
    AppUpdateProgressCallback m_onProgress;
    std::optional<qint64> m_lastEmitAt;
    double m_lastFraction = -1;
};

void report(const AppUpdateProgressCallback& onProgress, double fraction, const QString& detail)
{
    if (onProgress)
        onProgress(fraction, detail);
}

// Called from catch blocks and after a finished install, where a cleanup problem must not replace
// the real outcome. The error_code overload of remove_all reports failure without a filesystem
// exception, and it ends up as a log warning. An empty or absent path does nothing.
void deleteDirectoryQuietly(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return;
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(folder.toStdString()), error);
    if (error)
        qWarning().noquote() << QStringLiteral("AppAutoUpdateHelper: cleanup failed — ")
                                    + QString::fromStdString(error.message());
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The suffixes of the folders an update puts beside the install root.
const QStringList& siblingSuffixesOfUpdate()
{
    static const QStringList suffixes{QStringLiteral(".update-"), QStringLiteral(".previous-"),
                                      QStringLiteral(".failed-")};
    return suffixes;
}

// The caller must tell the last two apart: unsupported means nothing moved and two plain renames
// may be tried instead, while failed means the system refused the exchange for another reason.
enum class FolderExchange { exchanged, unsupported, failed };

// Swaps two folders of one file system in one step: a kill leaves either
// both as they were or both swapped.
FolderExchange exchangeInstallFolders(const QString& first, const QString& second)
{
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    // The encoded names stay in named variables because the call takes raw pointers into them.
    // errno is read right after the call, before another call can overwrite it.
    const QByteArray a = QFile::encodeName(first);
    const QByteArray b = QFile::encodeName(second);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
        return FolderExchange::exchanged;
    // The kernel or the file system has no exchanging rename.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)
        return FolderExchange::unsupported;
    return FolderExchange::failed;
#else
    Q_UNUSED(first);
    Q_UNUSED(second);
    return FolderExchange::unsupported;
#endif
}

// The result has the same parent as root, which keeps later renames on that folder's file system.
// The Id128 form is bare lowercase hex, and its first 12 digits match the [0-9a-f]{12} that
// sweepUpdateLeftovers looks for. For /opt/app and ".update-" it gives a name like
// /opt/app.update-0123456789ab. Change the length or format in both places together.
QString uniqueSibling(const QString& root, const QString& suffix)
{
    const QFileInfo info(root);
    return info.absolutePath() + QLatin1Char('/') + info.fileName() + suffix
        + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// The install tree inside an unpacked archive: its top, or its one folder.
std::optional<QString> unpackedInstallRoot(const QString& unpacked)
{
    if (QFileInfo::exists(unpacked + QLatin1Char('/') + QLatin1String(AppAutoUpdateHelper::markerFileName)))
        return unpacked;
    // Hidden entries count too, so a single dot file beside the one folder makes the archive
    // unrecognised. The lone entry must be a real folder, not a link, and hold the marker itself.
    const QStringList entries = QDir(unpacked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (entries.size() != 1)
        return std::nullopt;
    const QString only = unpacked + QLatin1Char('/') + entries.first();
    const QFileInfo onlyInfo(only);
    if (onlyInfo.isDir() && !onlyInfo.isSymLink()
        && QFileInfo::exists(only + QLatin1Char('/') + QLatin1String(AppAutoUpdateHelper::markerFileName)))
        return only;
    return std::nullopt;
}

} // namespace

AppAutoUpdateHelper::AppAutoUpdateHelper() : AppAutoUpdateHelper(Options{}) {}

// After this both callbacks are set, so relaunchApp calls them without a test. Tests can pass
// their own to avoid starting a process or quitting. The checkpoint callback stays optional and is
// tested in passCheckpoint.
AppAutoUpdateHelper::AppAutoUpdateHelper(Options options) : m_options(std::move(options))
{
    if (!m_options.startDetached)
        m_options.startDetached = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    if (!m_options.exit)
        m_options.exit = [](int code) { QCoreApplication::exit(code); };
}

// canonicalFilePath resolves links and returns an empty string when the file does not exist, hence
// the absolute path as a fallback. Resolving matters because installRootFor returns a canonical
// folder, and installArchive then takes the program's path relative to it.
QString AppAutoUpdateHelper::executablePath() const
{
    const QString path = m_options.executablePath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                             : m_options.executablePath;
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved;
}

// Looks in the executable's own folder, its parent and its grandparent. For /opt/app/usr/bin/prog
// these are /opt/app/usr/bin, /opt/app/usr and /opt/app. The nearest marker decides: if its folder
// is refused, the search ends there and does not climb further. The marker must be a regular file,
// not a link.
std::optional<QString> AppAutoUpdateHelper::installRootFor(const QString& executable)
{
    QDir folder = QFileInfo(executable).absoluteDir();
    for (int level = 0; level <= 2; ++level) {
        const QFileInfo marker(folder.filePath(QLatin1String(markerFileName)));
        if (marker.isFile() && !marker.isSymLink()) {
            const QString root = folder.canonicalPath();
            // Never the file system's root or a home folder itself.
            if (root.isEmpty() || QDir(root).isRoot() || root == QDir::homePath())
                return std::nullopt;
            return root;
        }
        if (!folder.cdUp())
            break;
    }
    return std::nullopt;
}

QString AppAutoUpdateHelper::fileNameFromUrl(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    const QString name = path.section(QLatin1Char('/'), -1);
    return name.isEmpty() ? QStringLiteral("latest-linux.tar.gz") : name;
}

// Applied to the first link and again to every redirect target, so both follow one rule. Plain
// http needs the option and a loopback host together.
bool AppAutoUpdateHelper::isAllowedUrl(const QUrl& url, bool allowLoopbackHttp)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return allowLoopbackHttp && scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

// Removes sibling folders whose whole name is the root's name, one of the three suffixes and 12
// hex digits. With root "app", "app.previous-0123456789ab" goes while "app.previous-notes" stays.
// It must not run during an update of the same root, because the live staging folder and the kept
// old tree match as well.
void AppAutoUpdateHelper::sweepUpdateLeftovers(const QString& executable)
{
    const std::optional<QString> root = installRootFor(executable);
    if (!root)
        return;
    const QFileInfo rootInfo(*root);
    QStringList patterns;
    // Escaped because a dot or another special character in the folder name would otherwise act as
    // a pattern and match unrelated neighbours.
    for (const QString& suffix : siblingSuffixesOfUpdate())
        patterns << QRegularExpression::escape(rootInfo.fileName() + suffix);
    const QRegularExpression leftover(QStringLiteral("^(?:") + patterns.join(QLatin1Char('|'))
                                      + QStringLiteral(")[0-9a-f]{12}$"));
    const QDir parent = rootInfo.absoluteDir();
    for (const QFileInfo& entry : parent.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.isSymLink() || !leftover.match(entry.fileName()).hasMatch())
            continue;
        qInfo().noquote() << QStringLiteral("AppAutoUpdateHelper: removing what an update left: ")
                                 + entry.absoluteFilePath();
        deleteDirectoryQuietly(entry.absoluteFilePath());
    }
}

// Runs the callback synchronously at named points of the swap. With the one-step exchange the
// order is unpacked, exchanged, moved-aside; with two renames it is unpacked, set-aside,
// moved-aside.
void AppAutoUpdateHelper::passCheckpoint(const QString& step) const
{
    if (m_options.checkpoint)
        m_options.checkpoint(step);
}

// Checks the link and digest, then downloads into a temporary folder and installs from it. The
// strings are taken by value because a coroutine outlives the call expression that started it, and
// references could dangle after the first suspension. Failures leave as exceptions once the
// temporary folder has been cleaned up.
QCoro::Task<void> AppAutoUpdateHelper::downloadAndInstall(QString link, QString expectedSha256, qint64 expectedBytes,
                                                          AppUpdateProgressCallback onProgress)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        throw AppUpdateFailure(QStringLiteral("Invalid download URL."));
    if (!isAllowedUrl(url, m_options.allowLoopbackHttp))
        throw AppUpdateFailure(QStringLiteral("The update link must use https."));
    // Lowercased here because downloadInstaller compares it with toHex output, which is lowercase.
    // A missing or malformed digest ends the update before a connection is opened.
    const QString digest = expectedSha256.trimmed().toLower();
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex64.match(digest).hasMatch())
        throw AppUpdateFailure(QStringLiteral("No installer checksum is configured for this platform."));

    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/orvane_update_XXXXXX"));
    // The folder is removed by hand on both the success and the failure path, so a failed removal
    // gets logged.
    temporary.setAutoRemove(false);
    if (!temporary.isValid())
        throw AppUpdateFailure(QStringLiteral("Could not create a temporary folder: ") + temporary.errorString());
    const QString folder = temporary.path();
    try {
        report(onProgress, 0.0, QStringLiteral("Connecting to update server…"));
        // A negative size becomes 0, which means unknown: the download is then capped by
        // maximumInstallerBytes and the exact size comparison is skipped. The checksum is compared
        // in both cases.
        auto downloading = downloadInstaller(folder, onProgress, url, digest, std::max<qint64>(expectedBytes, 0));
        const QString archive = co_await downloading;
        report(onProgress, 0.9, QStringLiteral("Installing update…"));
        auto installing = installArchive(archive, onProgress);
        co_await installing;
        // Only the text says restarting. The restart itself happens in relaunchApp, which uses the
        // swap that installArchive recorded.
        report(onProgress, 1.0, QStringLiteral("Restarting…"));
    } catch (...) {
        deleteDirectoryQuietly(folder);
        throw;
    }
    deleteDirectoryQuietly(folder);
}

// Streams the reply into a file in folder, hashing as it writes, and returns the path once size
// and checksum agree. Signal handlers and the timer do not throw; they set a flag and abort the
// reply, and the loop turns the flag into an exception. The caller owns the folder and removes the
// file with it, also after a failure.
QCoro::Task<QString> AppAutoUpdateHelper::downloadInstaller(QString folder, AppUpdateProgressCallback onProgress,
                                                           QUrl url, QString expectedSha256, qint64 expectedBytes)
{
    // The download stops once it passes what the release published.
    const qint64 allowedBytes = expectedBytes > 0 ? expectedBytes : maximumInstallerBytes;
    const QString tooLarge = expectedBytes > 0
        ? QStringLiteral("The update download is larger than the published installer (")
            + QString::number(expectedBytes) + QStringLiteral(" bytes).")
        : QStringLiteral("The update download is larger than an installer can be (")
            + QString::number(maximumInstallerBytes) + QStringLiteral(" bytes).");
    const Limits limits = m_options.limits;
    const bool allowLoopbackHttp = m_options.allowLoopbackHttp;
    const QString path = folder + QLatin1Char('/') + fileNameFromUrl(url);

    auto client = std::make_unique<QNetworkAccessManager>();
    client->setAutoDeleteReplies(false);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(userAgent));
    // Setting this header by hand also turns off Qt's automatic decompression, so the bytes
    // counted and hashed here are the ones Content-Length announces.
    request.setRawHeader("accept-encoding", "identity");
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setMaximumRedirectsAllowed(limits.maxRedirects);
    // This policy refuses a step from https down to http. The redirected handler below adds the
    // loopback rule for http targets.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    ProgressThrottler throttler(onProgress);
    throttler.emitReport(QStringLiteral("Connecting to update server…"), 0.02, true);

    QNetworkReply* reply = client->get(request);
    // The reply is a child of the manager, so it must be released before the client. In the
    // reverse order this deleter would call abort on an object that is already destroyed.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) {
        r->abort();
        r->deleteLater();
    });
    // Every hop stays on an allowed scheme; the count is Qt's (at most maxRedirects).
    bool refusedRedirect = false;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, allowLoopbackHttp, &refusedRedirect](const QUrl& to) {
        if (!AppAutoUpdateHelper::isAllowedUrl(to, allowLoopbackHttp)) {
            refusedRedirect = true;
            reply->abort();
        }
    });

    std::optional<AppUpdateFailure> limitFailure;
    std::unique_ptr<AppTimer> timer = AppClock::instance().createTimer();
    // One timer serves the connect and the idle limit; the message tells them apart. The callback
    // holds the message by value because it runs after this call has returned, but it refers to
    // limitFailure and reply, so the timer must be stopped before those go away.
    auto arm = [&](std::chrono::milliseconds limit, const QString& message) {
        timer->start(limit, false, [&limitFailure, reply, message] {
            limitFailure.emplace(message, Kind::timeout);
            reply->abort();
        });
    };
    // Opening the connection and then the response headers get the connect
    // limit each; every redirect hop opens again.
    const QString connectTimeout = QStringLiteral("Timed out connecting to the update server.");
    arm(limits.connect, connectTimeout);
    bool headersSeen = false;
    // Once the final headers are in, the idle limit has taken over, and headersSeen keeps these
    // handlers from putting the connect limit back.
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [&] {
        if (!headersSeen)
            arm(limits.connect, connectTimeout);
    });
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&] {
        if (!headersSeen)
            arm(limits.connect, connectTimeout);
    });

    QFile file(path);
    bool opened = false;
    qint64 received = 0;
    qint64 announced = 0;
    qint64 startedAt = 0;
    QCryptographicHash digest(QCryptographicHash::Sha256);

    // Can be called repeatedly: after the first call opened is false and nothing more happens.
    // Both the success path and the catch block rely on that.
    auto closeFile = [&] {
        if (opened) {
            file.flush();
            file.close();
            opened = false;
        }
    };
    try {
        while (true) {
            auto event = nextReplyEvent(reply);
            co_await event;
            // The flags are read before reply->error(), because an aborted reply would otherwise
            // be reported as a plain cancelled operation instead of a timeout or a refused
            // redirect.
            if (limitFailure)
                throw *limitFailure;
            if (refusedRedirect)
                throw AppUpdateFailure(QStringLiteral("The update link redirected to an address that is not https."));
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // A redirect's own answer: the client follows it (or fails) itself.
            const bool isRedirect = status.isValid() && status.toInt() >= 300 && status.toInt() < 400;
            // Runs once, for the first status outside 300 to 399. A final answer such as 304 does
            // not get in here, so no file is opened, and the check after the loop reports it as a
            // failed download.
            if (!headersSeen && status.isValid() && !isRedirect) {
                headersSeen = true;
                const int code = status.toInt();
                if (code < 200 || code > 299) {
                    if (code == 404)
                        throw AppUpdateFailure(AppUpdateTexts::notFound, Kind::httpStatus, 404);
                    throw AppUpdateFailure(QStringLiteral("Download failed (") + QString::number(code)
                                               + QStringLiteral(")."),
                                           Kind::httpStatus, code);
                }
                const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                // 0 stands for an unknown length: progress shows no total and the comparison with
                // the announced size is skipped. A length above the cap is refused before the file
                // is created.
                announced = length.isValid() ? length.toLongLong() : 0;
                if (announced > allowedBytes)
                    throw AppUpdateFailure(tooLarge, Kind::integrity);
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    throw AppUpdateFailure(QStringLiteral("Could not write the installer: ") + file.errorString());
                opened = true;
                // The limit for the whole download starts with the headers, so connecting and
                // redirects do not count. It is tested when data arrives; a silent connection is
                // ended by the idle timer instead.
                startedAt = AppClock::instance().monotonicMs();
                throttler.emitReport(announced > 0 ? appUpdateDownloadDetail(0, announced)
                                                   : QStringLiteral("Downloading update…"),
                                     0.05, true);
                arm(limits.idle, QStringLiteral("The update download stalled (no data for ")
                                     + QString::number(limits.idle.count() / 1000) + QStringLiteral(" s)."));
            }
            if (headersSeen && reply->bytesAvailable() > 0) {
                if (AppClock::instance().monotonicMs() - startedAt > limits.whole.count())
                    throw AppUpdateFailure(QStringLiteral("The update download took too long."), Kind::timeout);
                // Checked before reading, so received cannot pass allowedBytes. With 1000 allowed
                // and 990 received, 10 waiting bytes are taken and 11 end the download.
                const qint64 room = allowedBytes - received;
                if (reply->bytesAvailable() > room)
                    throw AppUpdateFailure(tooLarge, Kind::integrity);
                const QByteArray chunk = reply->readAll();
                if (file.write(chunk) != chunk.size())
                    throw AppUpdateFailure(QStringLiteral("Could not write the installer: ") + file.errorString());
                // The hash covers exactly the chunk just written, so the file need not be read
                // again at the end.
                digest.addData(chunk);
                received += chunk.size();
                arm(limits.idle, QStringLiteral("The update download stalled (no data for ")
                                     + QString::number(limits.idle.count() / 1000) + QStringLiteral(" s)."));
                throttler.emitReport(appUpdateDownloadDetail(received, announced),
                                     appUpdateDownloadFraction(received, announced));
            }
            // A finished reply can still hold buffered data, so both conditions are needed or the
            // tail of the file would be lost.
            if (reply->isFinished() && reply->bytesAvailable() == 0)
                break;
        }
        timer->stop();
        if (limitFailure)
            throw *limitFailure;
        if (refusedRedirect)
            throw AppUpdateFailure(QStringLiteral("The update link redirected to an address that is not https."));
        // Tested ahead of the general network errors: a connection closed at 40 of 100 announced
        // bytes is reported as incomplete, not as an unreachable server.
        if (reply->error() == QNetworkReply::RemoteHostClosedError && opened && announced > received)
            throw AppUpdateFailure(QStringLiteral("Download incomplete (") + QString::number(received)
                                       + QStringLiteral(" / ") + QString::number(announced) + QStringLiteral(" bytes)."),
                                   Kind::incomplete);
        if (reply->error() != QNetworkReply::NoError) {
            const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            switch (reply->error()) {
            case QNetworkReply::SslHandshakeFailedError:
                throw AppUpdateFailure(QStringLiteral("Secure connection to the update server failed."),
                                       Kind::secureChannel);
            case QNetworkReply::HostNotFoundError:
            case QNetworkReply::ConnectionRefusedError:
            case QNetworkReply::RemoteHostClosedError:
            case QNetworkReply::TemporaryNetworkFailureError:
            case QNetworkReply::NetworkSessionFailedError:
            case QNetworkReply::UnknownNetworkError:
                throw AppUpdateFailure(QStringLiteral("Could not reach the update server (") + reply->errorString()
                                           + QStringLiteral(")."),
                                       Kind::network);
            // Other errors fall through to the HTTP status if there is one of 400 or above, and
            // otherwise to Qt's own text.
            default:
                break;
            }
            if (code >= 400)
                throw AppUpdateFailure(QStringLiteral("Download failed (") + QString::number(code)
                                           + QStringLiteral(")."),
                                       Kind::httpStatus, code);
            throw AppUpdateFailure(reply->errorString());
        }
        if (!opened) {
            const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (code != 0)
                throw AppUpdateFailure(QStringLiteral("Download failed (") + QString::number(code)
                                           + QStringLiteral(")."),
                                       Kind::httpStatus, code);
            throw AppUpdateFailure(QStringLiteral("The update server sent no installer."));
        }
        // closeFile ignores the result of its flush, so a write that fails only now, on a full
        // disk for example, has to be caught here.
        if (!file.flush())
            throw AppUpdateFailure(QStringLiteral("Could not write the installer: ") + file.errorString());
        closeFile();
        // The size checks come before the checksum so that a short file gets a message that says
        // so. When neither the release nor the server gave a size, the minimum and the checksum
        // are what remains.
        if (received < minimumInstallerBytes)
            throw AppUpdateFailure(QStringLiteral("Downloaded file is too small to be an installer (")
                                       + QString::number(received) + QStringLiteral(" bytes)."),
                                   Kind::tooSmall);
        if (expectedBytes > 0 && received != expectedBytes)
            throw AppUpdateFailure(QStringLiteral("Download incomplete (") + QString::number(received)
                                       + QStringLiteral(" / ") + QString::number(expectedBytes)
                                       + QStringLiteral(" bytes)."),
                                   Kind::incomplete);
        if (announced > 0 && announced != received)
            throw AppUpdateFailure(QStringLiteral("Download incomplete (") + QString::number(received)
                                   + QStringLiteral(" / ") + QString::number(announced) + QStringLiteral(" bytes)."),
                                   Kind::incomplete);
        if (QString::fromLatin1(digest.result().toHex()) != expectedSha256)
            throw AppUpdateFailure(QStringLiteral("The downloaded installer does not match the published checksum."),
                                   Kind::integrity);
        throttler.emitReport(QStringLiteral("Download complete (") + appUpdateFormatMegabytes(received)
                                 + QStringLiteral(")"),
                             0.85, true);
    } catch (...) {
        // The timer stops first because its callback uses the raw reply pointer. Releasing reply
        // and client here, rather than at scope end, happens while the locals that the handlers
        // capture by reference still exist.
        timer->stop();
        closeFile();
        owned.reset();
        client.reset();
        throw;
    }
    owned.reset();
    client.reset();
    co_return path;
}

// Unpacks beside the install, checks the new tree, then swaps the two folders and records the swap
// for relaunchApp. Up to the swap a failure leaves the installed tree untouched. The old tree is
// kept afterwards, so a failed start can be undone.
QCoro::Task<void> AppAutoUpdateHelper::installArchive(QString archive, AppUpdateProgressCallback onProgress)
{
    const QString program = executablePath();
    const std::optional<QString> root = installRootFor(program);
    if (!root)
        throw AppUpdateFailure(QStringLiteral("Could not resolve the installed app location."));
    // For /opt/app/bin/prog under /opt/app this is bin/prog. The new version must have its
    // executable at the same relative path, since this value is used both to check the new tree
    // and to build the path to start.
    const QString relativeProgram = QDir(*root).relativeFilePath(program);

    // Unpacked beside the install, so the swap is a rename on one file system.
    const QString staging = uniqueSibling(*root, QStringLiteral(".update-"));
    // Outside the try block because on failure there is no staging folder of ours to remove.
    if (!QDir().mkdir(staging))
        throw AppUpdateFailure(QStringLiteral("Could not install update: cannot create ") + staging);
    bool keepStaging = false;
    try {
        // The two options make the unpacked files belong to the current user and apply the umask,
        // instead of restoring the owner and exact permissions stored in the archive.
        auto unpacking = SafeProcessHelper::runWithTimeout(
            QStringLiteral("tar"),
            {QStringLiteral("-xzf"), archive, QStringLiteral("-C"), staging, QStringLiteral("--no-same-owner"),
             QStringLiteral("--no-same-permissions")},
            m_options.limits.command);
        const ProcessResult unpacked = co_await unpacking;
        if (unpacked.exitCode != 0)
            throw AppUpdateFailure((QStringLiteral("Could not open the update image: ") + unpacked.standardError).trimmed());
        const std::optional<QString> newRoot = unpackedInstallRoot(staging);
        if (!newRoot)
            throw AppUpdateFailure(QStringLiteral("Update image does not contain Orvane Rezidez."));
        const QFileInfo newProgram(*newRoot + QLatin1Char('/') + relativeProgram);
        if (!newProgram.isFile() || !newProgram.isExecutable())
            throw AppUpdateFailure(QStringLiteral("Update image does not contain Orvane Rezidez."));

        report(onProgress, 0.92, QStringLiteral("Copying Orvane Rezidez…"));
        passCheckpoint(QStringLiteral("unpacked"));
        QString previous = uniqueSibling(*root, QStringLiteral(".previous-"));
        // twoRenameSwap forces the fallback path even where the exchange would work. Only
        // unsupported leads to the fallback; failed stops the install.
        const FolderExchange exchange =
            m_options.twoRenameSwap ? FolderExchange::unsupported : exchangeInstallFolders(*newRoot, *root);
        if (exchange == FolderExchange::failed)
            throw AppUpdateFailure(QStringLiteral("Could not install update: cannot move the new version into ")
                                   + *root);
        if (exchange == FolderExchange::exchanged) {
            // The old tree now sits where the new one was unpacked.
            passCheckpoint(QStringLiteral("exchanged"));
            // If the archive had its tree at the top, newRoot is the staging folder itself, and
            // this rename leaves nothing there for the later cleanup. Otherwise the emptied
            // staging folder remains and is deleted below.
            if (QDir().rename(*newRoot, previous)) {
                passCheckpoint(QStringLiteral("moved-aside"));
            } else {
                // It stays inside the staging folder until the relaunch.
                previous = *newRoot;
                // Without this the cleanup at the end would delete the old tree that relaunchApp
                // may need to put back.
                keepStaging = true;
            }
        } else {
            // Between the two renames no folder exists at the root path. If the second fails, the
            // old tree is renamed back before the exception leaves.
            if (!QDir().rename(*root, previous))
                throw AppUpdateFailure(QStringLiteral("Could not install update: cannot move ") + *root);
            passCheckpoint(QStringLiteral("set-aside"));
            if (!QDir().rename(*newRoot, *root)) {
                QDir().rename(previous, *root);
                throw AppUpdateFailure(QStringLiteral("Could not install update: cannot move the new version into ")
                                       + *root);
            }
            passCheckpoint(QStringLiteral("moved-aside"));
        }
        // Set only once the new tree is in place. The program path is built from the root, so it
        // names the new executable and not the one now running from the old tree.
        m_swapped = Swapped{*root, previous, *root + QLatin1Char('/') + relativeProgram};
    } catch (...) {
        deleteDirectoryQuietly(staging);
        throw;
    }
    if (!keepStaging)
        deleteDirectoryQuietly(staging);
}

// Starts the installed program and asks this one to quit. Without a recorded swap it simply
// restarts the current executable. The old tree is deleted only after the start succeeded; if it
// fails, the swap is undone and an exception follows.
void AppAutoUpdateHelper::relaunchApp()
{
    const QString program = m_swapped ? m_swapped->program : executablePath();
    if (!m_options.startDetached(program, {})) {
        if (m_swapped) {
            // The old tree goes back in one step where it can; the new one is
            // then where the old one was kept.
            const FolderExchange exchange = m_options.twoRenameSwap
                ? FolderExchange::unsupported
                : exchangeInstallFolders(m_swapped->previous, m_swapped->root);
            // Here, unlike in installArchive, a failed exchange also goes on to the renames. After
            // a successful exchange the path in previous holds the new version, and that is what
            // gets deleted.
            if (exchange == FolderExchange::exchanged) {
                deleteDirectoryQuietly(m_swapped->previous);
            } else {
                // The new tree is set aside first, so the old one can take its place. If that
                // second rename fails, the new tree returns to the root path, so that an installed
                // version is still found there.
                const QString failed = uniqueSibling(m_swapped->root, QStringLiteral(".failed-"));
                if (QDir().rename(m_swapped->root, failed)) {
                    if (QDir().rename(m_swapped->previous, m_swapped->root))
                        deleteDirectoryQuietly(failed);
                    else
                        QDir().rename(failed, m_swapped->root);
                }
            }
            // Forgets the swap so that another call does not undo it twice. The message below can
            // still use program, which is a copy.
            m_swapped.reset();
        }
        throw AppUpdateFailure(QStringLiteral("Could not restart Orvane Rezidez: ") + program
                               + QStringLiteral(" did not start."));
    }
    if (m_swapped) {
        deleteDirectoryQuietly(m_swapped->previous);
        m_swapped.reset();
    }
    // The default callback only asks the event loop to end, so control returns to the caller from
    // here.
    m_options.exit(0);
}
