/*
 * Tracks writes to the project folder and turns them into revisions, delayed announcements and a
 * fingerprint of the watched files. A disk write only marks a bump as pending; applyPendingBump
 * later raises the disk revision, separately from the announcement timer. Fingerprints are
 * computed by a background worker, and their results are stored only if the root and the refresh
 * generation still match. Reset invalidates that generation, so work begun earlier cannot fill in
 * the cleared state.
 */
#include "controller/ide_session_controller/ide_project_folder.h"

#include "controller/ide_session_controller/ide_disk_watch.h"
#include "infra/background/background_isolate_helper.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "services/project/project_disk_walk_helper.h"

#include <QDebug>
#include <QFileInfo>

namespace {

// The request handed to the background worker: plain copies only.
struct DiskFingerprintIsolateArgs {
    QString root;
    QStringList rootFiles;
    QStringList folders;
};

} // namespace

IdeProjectFolder::IdeProjectFolder() = default;

IdeProjectFolder::~IdeProjectFolder() = default;

// Raises the write counters and the editor epoch but leaves no disk bump pending, unlike
// noteDiskWrite.
void IdeProjectFolder::noteContentWrite()
{
    ++m_localWriteRevision;
    ++m_contentWriteRevision;
    ++m_editorContentEpoch;
}

void IdeProjectFolder::noteDiskWrite()
{
    ++m_localWriteRevision;
    m_bumpPending = true;
}

void IdeProjectFolder::scheduleAnnouncement(std::function<void()> announce)
{
    m_announcePending = true;
    if (!m_announceTimer)
        m_announceTimer = AppClock::instance().createTimer();
    // The flag is tested again when the timer fires, so a run after a stop or cancel does nothing.
    // It is cleared before the callback so that the callback may schedule the next announcement.
    m_announceTimer->start(diskRevisionNotifyDelay, false, [this, announce = std::move(announce)] {
        if (!m_announcePending)
            return;
        m_announcePending = false;
        announce();
    });
}

bool IdeProjectFolder::stopAnnouncement()
{
    if (m_announceTimer)
        m_announceTimer->stop();
    // A pending bump counts even when no announcement was scheduled. It stays pending here, for
    // applyPendingBump to take.
    const bool due = m_bumpPending || m_announcePending;
    m_announcePending = false;
    return due;
}

void IdeProjectFolder::cancelAnnouncement()
{
    if (m_announceTimer)
        m_announceTimer->stop();
    m_announcePending = false;
}

bool IdeProjectFolder::applyPendingBump()
{
    if (!m_bumpPending)
        return false;
    // Writes made before this point share one bump: three noteDiskWrite calls raise the local
    // write revision by 3 and the disk revision by 1.
    m_bumpPending = false;
    ++m_diskRevision;
    return true;
}

bool IdeProjectFolder::isCurrentRefresh(quint64 generation, const QString& root) const
{
    // A refresh may go on only while no newer one has begun, the root is the one it started with
    // and the disk is still the source of truth.
    return m_refreshGeneration.isCurrent(generation) && m_root == root && m_sourceOfTruth;
}

QString IdeProjectFolder::contentFingerprint(const QString& root, const QStringList& rootFiles,
                                             const QStringList& folders)
{
    QString text;
    const auto line = [&](const QString& relative, const QFileInfo& info) {
        // Only metadata is read, not the text: lib/a.txt, modified at 1000 ms and 20 bytes long,
        // gives "lib/a.txt:1000:20".
        text += relative + QLatin1Char(':') + QString::number(info.lastModified().toMSecsSinceEpoch())
                + QLatin1Char(':') + QString::number(info.size()) + QLatin1Char('\n');
    };
    for (const QString& name : rootFiles) {
        const QFileInfo info(root + QLatin1Char('/') + name);
        // A missing root file adds no line, so creating or deleting one changes the fingerprint.
        if (info.isFile())
            line(name, info);
    }
    for (const QString& folder : folders) {
        const QString base = root + QLatin1Char('/') + folder;
        if (!QFileInfo(base).isDir())
            continue;
        QStringList files;
        ProjectDiskWalkHelper::forEachFile(
            base,
            [&](const QString&, const ProjectDiskWalkHelper::FileEntry& entry) { files.append(entry.absolutePath()); },
            [](const QString& relativeFolder) {
                return ProjectDiskWalkHelper::shouldSkipHeavyGeneratedDirectory(relativeFolder);
            });
        // Sorting makes the text independent of the order in which the walk finds files; otherwise
        // an unchanged folder could compare as different.
        files.sort();
        for (const QString& absolute : std::as_const(files)) {
            // With root /p, /p/lib/a.txt is cut to /lib/a.txt and then to lib/a.txt.
            QString relative = absolute.mid(root.size());
            if (relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')))
                relative.remove(0, 1);
            relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const QFileInfo info(absolute);
            // A file can vanish between the walk and this check; it is then left out.
            if (info.exists())
                line(relative, info);
        }
    }
    return text;
}

QCoro::Task<QString> IdeProjectFolder::fingerprintAsync(QString root)
{
    const DiskFingerprintIsolateArgs args{root, IdeDiskWatch::watchedRootFiles(), IdeDiskWatch::watchedFolders()};
    try {
        auto run = BackgroundIsolateHelper::run(
            [](const DiskFingerprintIsolateArgs& a) { return contentFingerprint(a.root, a.rootFiles, a.folders); },
            args, BackgroundIsolateHelper::RunOptions{true, 0});
        QString fingerprint = co_await run;
        co_return fingerprint;
    } catch (const std::exception& error) {
        qWarning().noquote() << "ControllerIdeSession._fingerprintDiskContentAsync: " + ErrorText::of(error);
    }
    // Falling back to the last known value makes a failed computation look like no change; without
    // one the result is empty.
    co_return m_fingerprint.value_or(QString());
}

void IdeProjectFolder::rememberFingerprint()
{
    if (!m_root) {
        m_fingerprint.reset();
        return;
    }
    auto remember = rememberFingerprintAsync(*m_root);
    GuardedScope::start(std::move(remember));
}

QCoro::Task<void> IdeProjectFolder::rememberFingerprintAsync(QString root)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    // A refresh begun meanwhile stores or compares the folder as it found it,
    // which is newer than what this computation may have read.
    const quint64 refreshes = m_refreshGeneration.current();
    try {
        auto compute = fingerprintAsync(root);
        const QString fingerprint = co_await compute;
        // The lifetime token is tested first because the members may be read only while the object
        // exists. A changed root or a newer refresh then discards the result.
        if (alive && m_root == root && m_refreshGeneration.isCurrent(refreshes))
            m_fingerprint = fingerprint;
    } catch (const std::exception& error) {
        qWarning().noquote() << "ControllerIdeSession._rememberDiskFingerprintAsync: "
                                    + ErrorText::of(error);
    }
}

void IdeProjectFolder::reset()
{
    m_root.reset();
    m_sourceOfTruth = false;
    m_diskRevision = 0;
    m_contentWriteRevision = 0;
    m_localWriteRevision = 0;
    m_editorContentEpoch = 0;
    m_bumpPending = false;
    m_refreshGeneration.invalidate();
    m_fingerprint.reset();
}
