#pragma once
// The physical self-update on this desktop. The installer is a gzip tarball of
// the program's install tree: the folder that holds the marker file
// ".orvane-install-root", which the build puts at the root of every install.
//
// downloadAndInstall fetches the tarball over https (plain http only to this
// machine's loopback, for fixture servers), stops it once it grows past the
// size that the release published (or past maximumInstallerBytes when the
// release published none), checks its SHA-256 against the digest that the
// release published, unpacks it into a sibling folder of the install root,
// checks that the unpacked tree is an install (the marker and the running
// program's file), and swaps the two folders in one step (an exchanging
// rename; where the file system has none, two renames that put the old tree
// back when the second fails). So a kill at any moment leaves an installed
// program at the install root. The old tree is kept beside the new one until
// the relaunch has started the new program; a relaunch that cannot start
// puts the old tree back. What an interrupted update left beside the install
// root goes at the next start (sweepUpdateLeftovers). Nothing above the
// install root is touched, and nothing runs before the digest matched.
//
// Every failure is an AppUpdateFailure (or the process layer's time-out
// failure) with the messages of the download and install steps; the update
// controller turns them into what the user reads.

#include "services/app_update/app_update_phase.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

using AppUpdateProgressCallback = std::function<void(double fraction, const QString& detail)>;

class AppAutoUpdateHelper {
public:
    static constexpr const char* markerFileName = ".orvane-install-root";
    static constexpr const char* userAgent = "OrvaneBuilder-Updater";
    static constexpr qint64 minimumInstallerBytes = 65536;
    // The most a download may bring when the release published no size: the
    // largest installer a release can publish.
    static constexpr qint64 maximumInstallerBytes = 2LL * 1024 * 1024 * 1024;

    struct Limits {
        std::chrono::milliseconds connect{std::chrono::seconds(45)};  // opening, and again the headers
        std::chrono::milliseconds idle{std::chrono::seconds(90)};     // between two chunks
        std::chrono::milliseconds whole{std::chrono::seconds(1800)};  // the whole transfer
        std::chrono::milliseconds command{std::chrono::seconds(600)}; // unpacking
        int maxRedirects = 8;
    };

    struct Options {
        Limits limits;
        // Plain http to 127.0.0.1 / ::1 / localhost (fixture servers).
        bool allowLoopbackHttp = false;
        // The running program; empty: QCoreApplication::applicationFilePath().
        QString executablePath;
        // Starts `program` detached from this process; false when it could not start.
        std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
        // Ends this process; default QCoreApplication::exit.
        std::function<void(int code)> exit;
        // Called between the steps of the swap with the step's name ("unpacked",
        // "exchanged", "moved-aside", and on the two-rename path "set-aside");
        // tests look at the folders there.
        std::function<void(const QString& step)> checkpoint;
        // Swaps without the exchanging rename, as on a file system that has none.
        bool twoRenameSwap = false;
    };

    AppAutoUpdateHelper();
    explicit AppAutoUpdateHelper(Options options);

    const Options& options() const { return m_options; }

    // Fractions: 0.0 and 0.02 connecting, 0.05 .. 0.85 transfer, 0.9 and 0.92
    // installing, 1.0 before the relaunch.
    // `expectedBytes` is the installer's published size; 0 when the release
    // published none.
    QCoro::Task<void> downloadAndInstall(QString link, QString expectedSha256, qint64 expectedBytes,
                                         AppUpdateProgressCallback onProgress);
    QCoro::Task<void> downloadAndInstall(QString link, QString expectedSha256, AppUpdateProgressCallback onProgress)
    {
        return downloadAndInstall(std::move(link), std::move(expectedSha256), 0, std::move(onProgress));
    }

    // Starts the installed program as a new instance, then removes the old
    // tree and ends this process with code 0. When the program cannot start,
    // the old tree goes back in place and the failure is raised; this process
    // keeps running.
    void relaunchApp();

    // The nearest folder at or above the program's own folder (at most two
    // levels up) that holds the marker file; none when there is none.
    static std::optional<QString> installRootFor(const QString& executablePath);
    // The last path segment as written in the link; "latest-linux.tar.gz" when empty.
    static QString fileNameFromUrl(const QUrl& url);
    static bool isAllowedUrl(const QUrl& url, bool allowLoopbackHttp);
    // At start: removes the folders an update of the install that holds
    // `executablePath` left beside it (unpacked, old or failed trees of an
    // update that was killed or whose relaunch ended this process).
    static void sweepUpdateLeftovers(const QString& executablePath);

private:
    QCoro::Task<QString> downloadInstaller(QString folder, AppUpdateProgressCallback onProgress, QUrl url,
                                           QString expectedSha256, qint64 expectedBytes);
    void passCheckpoint(const QString& step) const;
    QCoro::Task<void> installArchive(QString archive, AppUpdateProgressCallback onProgress);
    QString executablePath() const;

    Options m_options;
    // After a swap, until the relaunch: the install root, the old tree beside
    // it, and the program to start.
    struct Swapped {
        QString root;
        QString previous;
        QString program;
    };
    std::optional<Swapped> m_swapped;
};
