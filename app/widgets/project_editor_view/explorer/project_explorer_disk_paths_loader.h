#pragma once
// The explorer's disk listing: at most one runs at a time; requests made while
// it runs become one follow-up, forced when any of them was. A listing that
// fails keeps the previous paths and is retried after 0.5 s, doubling up to
// 30 s, instead of on every redraw; a new folder or disk revision ends the
// back-off at once.

#include <QCoro/QCoroTask>

#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppTimer;

class ProjectExplorerDiskPathsLoader : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds firstRetryDelay{500};
    static constexpr std::chrono::milliseconds maxRetryDelay{30000};

    // The session's folder and the disk under it.
    class Source {
    public:
        virtual ~Source() = default;
        virtual std::optional<QString> root() = 0;
        virtual int diskRevision() = 0;
        // Throws on failure.
        virtual QCoro::Task<QStringList> list(int revision, QString root) = 0;
        // Forgets what is known of the folder before a forced listing.
        virtual void invalidate(const QString& root) = 0;
    };

    explicit ProjectExplorerDiskPathsLoader(std::shared_ptr<Source> source, QObject* parent = nullptr);
    ~ProjectExplorerDiskPathsLoader() override;

    QCoro::Task<void> reload(bool force = false);
    // Starts a reload (guarded, not awaited).
    void requestReload(bool force = false);
    // Called whenever the screen redraws: lists again when the session's
    // folder is not the loaded one (after the back-off when the last listing
    // of that folder failed), or when its revision moved on.
    void syncWithWorkspace();

    const QStringList& diskPaths() const { return m_diskPaths; }
    const std::optional<QString>& loadedRootPath() const { return m_loadedRootPath; }
    int loadedDiskRevision() const { return m_loadedDiskRevision; }
    bool isLoading() const { return m_isLoading; }
    int listingsStarted() const { return m_listingsStarted; }
    std::optional<std::chrono::milliseconds> retryDelay() const { return m_retryDelay; }

Q_SIGNALS:
    void changed();

private:
    void noteFailure(const QString& root, int revision);
    bool backingOff(const QString& root, int revision) const;

    std::shared_ptr<Source> m_source;
    QStringList m_diskPaths;
    std::optional<QString> m_loadedRootPath;
    int m_loadedDiskRevision = -1;
    bool m_isLoading = false;
    bool m_reloadPending = false;
    bool m_pendingForceReload = false;
    int m_listingsStarted = 0;
    // The folder and revision whose listing failed, and when to try again.
    std::optional<QString> m_failedRoot;
    int m_failedRevision = -1;
    std::optional<std::chrono::milliseconds> m_retryDelay;
    qint64 m_retryAtMs = 0;
    std::unique_ptr<AppTimer> m_retryTimer;
};
