#pragma once
// The project folder on disk: its root (the last export path), whether the
// disk is the source of truth, the revisions whose change makes views re-read
// (a disk revision bump is announced diskRevisionNotifyDelay after the last
// local write, or at once when flushed), and the folder's fingerprint that
// tells a refresh whether anything changed.

#include "infra/async/generation.h"
#include "infra/async/lifetime_guard.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;

class IdeProjectFolder {
public:
    static constexpr std::chrono::milliseconds diskRevisionNotifyDelay{600};

    IdeProjectFolder();
    ~IdeProjectFolder();

    const std::optional<QString>& root() const { return m_root; }
    void setRoot(const QString& root) { m_root = root; }
    bool sourceOfTruth() const { return m_sourceOfTruth; }
    void setSourceOfTruth() { m_sourceOfTruth = true; }

    // --- revisions ------------------------------------------------------------------
    int diskRevision() const { return m_diskRevision; }
    int contentWriteRevision() const { return m_contentWriteRevision; }
    int localWriteRevision() const { return m_localWriteRevision; }
    int editorContentEpoch() const { return m_editorContentEpoch; }
    void bumpDiskRevision() { ++m_diskRevision; }
    void bumpEditorContentEpoch() { ++m_editorContentEpoch; }
    // The editor wrote a file's text.
    void noteContentWrite();
    // Something was written to the folder: the disk revision is bumped when
    // the announcement comes.
    void noteDiskWrite();
    // (Re)starts the announcement; `announce` runs when it comes.
    void scheduleAnnouncement(std::function<void()> announce);
    // Stops the announcement; true when a bump or an announcement was due.
    bool stopAnnouncement();
    // Drops an announcement that is due.
    void cancelAnnouncement();
    // Bumps the disk revision when a bump was due.
    bool applyPendingBump();

    // --- refreshes ------------------------------------------------------------------
    // A new refresh; an older one still running gives up.
    quint64 beginRefresh() { return m_refreshGeneration.next(); }
    bool isCurrentRefresh(quint64 generation, const QString& root) const;

    // --- the fingerprint ------------------------------------------------------------
    // One "path:mtime-ms:size" line per watched file, root files first, then
    // each watched folder's files sorted.
    static QString contentFingerprint(const QString& root, const QStringList& rootFiles, const QStringList& folders);
    const std::optional<QString>& fingerprint() const { return m_fingerprint; }
    void setFingerprint(const QString& fingerprint) { m_fingerprint = fingerprint; }
    // Computes the folder's fingerprint in the background; the last one known
    // when that fails.
    QCoro::Task<QString> fingerprintAsync(QString root);
    // Stores the root's fingerprint once it is computed (none without a root),
    // unless a refresh began in the meantime.
    void rememberFingerprint();

    // No root, no revision; a refresh still running gives up.
    void reset();

private:
    QCoro::Task<void> rememberFingerprintAsync(QString root);

    LifetimeGuard m_lifetime;
    std::optional<QString> m_root;
    bool m_sourceOfTruth = false;
    int m_diskRevision = 0;
    int m_contentWriteRevision = 0;
    int m_localWriteRevision = 0;
    int m_editorContentEpoch = 0;
    std::unique_ptr<AppTimer> m_announceTimer;
    bool m_announcePending = false;
    bool m_bumpPending = false;
    Generation m_refreshGeneration;
    std::optional<QString> m_fingerprint;
};
