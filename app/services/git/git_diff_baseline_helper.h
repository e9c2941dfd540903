#pragma once
// The committed text of a file (git HEAD), kept for 30 seconds in a cache of
// at most 128 entries so that the many diff views of one turn start one git
// read per file. On the UI thread no process is ever started synchronously:
// a miss answers none and starts one background read per key.

#include <QCoro/QCoroTask>

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class GitWorkflowHelper;

// How one git command is run for the cache: a finished run gives its exit code
// and standard output; none means git could not be run (not found, timed out).
class GitBaselineRunner {
public:
    struct Run {
        int exitCode = 0;
        QString output;
    };
    virtual ~GitBaselineRunner() = default;
    // Blocks the calling thread; only called off the UI thread.
    virtual std::optional<Run> runSync(const QStringList& args, const QString& folder) = 0;
    virtual QCoro::Task<std::optional<Run>> runAsync(QStringList args, QString folder) = 0;
};

// Runs through the program's git runner (the resolved git, with a time-out),
// which must outlive it; its blocking form has no resolved git and answers none.
class GitBaselineRunnerOfWorkflow : public GitBaselineRunner {
public:
    explicit GitBaselineRunnerOfWorkflow(GitWorkflowHelper& git);
    std::optional<Run> runSync(const QStringList& args, const QString& folder) override;
    QCoro::Task<std::optional<Run>> runAsync(QStringList args, QString folder) override;

private:
    GitWorkflowHelper& m_git;
};

class GitDiffBaselineHelper {
public:
    static constexpr qint64 maxAgeMs = 30000;
    static constexpr int maxEntries = 128;

    explicit GitDiffBaselineHelper(std::shared_ptr<GitBaselineRunner> runner);

    // The committed text; "" for a file git does not track; none without the
    // folder, for a path outside it, outside a repository, or (on the UI
    // thread) not read yet.
    std::optional<QString> headContent(const QString& projectFolder, const QString& path);
    QCoro::Task<std::optional<QString>> headContentAsync(QString projectFolder, QString path);

    int cachedEntryCount() const;
    bool isReading(const QString& projectFolder, const QString& path) const;

private:
    struct Cached {
        std::optional<QString> text;
        qint64 storedAtMs = 0;
    };
    static QString keyOf(const QString& projectFolder, const QString& path);
    bool lookup(const QString& key, std::optional<QString>& text) const;
    void store(const QString& key, std::optional<QString> text);
    void startBackgroundRead(QString key, QString projectFolder, QString path);
    QCoro::Task<void> backgroundRead(QString key, QString projectFolder, QString path);
    std::optional<QString> readSync(const QString& projectFolder, const QString& path);
    QCoro::Task<std::optional<QString>> readAsync(QString projectFolder, QString path);

    std::shared_ptr<GitBaselineRunner> m_runner;
    mutable QMutex m_lock;
    QHash<QString, Cached> m_cache;
    QSet<QString> m_inFlight;
};
