// The committed text of a file (git HEAD), cached briefly so the diff views of one turn read git once per file.
#include "services/git/git_diff_baseline_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/file_system/safe_join.h"
#include "services/git/git_workflow_helper.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include <chrono>

namespace {

// Applies to each git command, and one read runs up to three of them in turn.
constexpr std::chrono::milliseconds readTimeout{10000};

// False as well when there is no application object; headContent() then reads synchronously.
bool onUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QStringList insideWorkTreeArgs()
{
    return {QStringLiteral("rev-parse"), QStringLiteral("--is-inside-work-tree")};
}

// With --error-unmatch git exits with a non-zero code for a path it does not track, and the "--"
// keeps a path that starts with a dash from being read as an option.
QStringList trackedArgs(const QString& path)
{
    return {QStringLiteral("ls-files"), QStringLiteral("--error-unmatch"), QStringLiteral("--"), path};
}

QStringList showArgs(const QString& path)
{
    return {QStringLiteral("show"), QStringLiteral("HEAD:") + path};
}

// Only a relative path that stays inside the folder is ever handed to git.
bool readable(const QString& folder, const QString& path)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir() && !path.isEmpty() && safeJoin(folder, path).has_value();
}

// The exit code is not enough: inside the ".git" folder git also exits with 0 but prints "false".
bool saysInsideWorkTree(const std::optional<GitBaselineRunner::Run>& run)
{
    return run && run->exitCode == 0 && run->output.trimmed().toLower() == QStringLiteral("true");
}

} // namespace

GitBaselineRunnerOfWorkflow::GitBaselineRunnerOfWorkflow(GitWorkflowHelper& git)
    : m_git(git)
{
}

// With this runner readSync() stops at its first step and answers none.
std::optional<GitBaselineRunner::Run> GitBaselineRunnerOfWorkflow::runSync(const QStringList&, const QString&)
{
    return std::nullopt;
}

QCoro::Task<std::optional<GitBaselineRunner::Run>> GitBaselineRunnerOfWorkflow::runAsync(QStringList args,
                                                                                         QString folder)
{
    GitWorkflowHelper::RunOptions options;
    options.timeout = readTimeout;
    auto running = m_git.runGitArgs(std::move(args), std::move(folder), std::move(options));
    const GitCommandResult result = co_await running;
    // Only a missing exit code means that git did not finish. A non-zero code is a normal answer
    // and is passed on, because readAsync() uses it to recognise untracked files.
    if (!result.exitCode)
        co_return std::nullopt;
    co_return Run{*result.exitCode, result.stdoutText};
}

GitDiffBaselineHelper::GitDiffBaselineHelper(std::shared_ptr<GitBaselineRunner> runner)
    : m_runner(std::move(runner))
{
}

// The NUL can't occur in a file path, so the two parts stay apart: without it "/a" + "bc" and
// "/ab" + "c" would share a key.
QString GitDiffBaselineHelper::keyOf(const QString& projectFolder, const QString& path)
{
    return projectFolder + QChar(QChar::Null) + path;
}

// The result says whether there is a fresh entry, and `text` what it holds, because none is itself
// a cached answer. An expired entry is left in place until store() makes room or replaces it.
bool GitDiffBaselineHelper::lookup(const QString& key, std::optional<QString>& text) const
{
    QMutexLocker locked(&m_lock);
    const auto found = m_cache.constFind(key);
    if (found == m_cache.cend() || AppClock::instance().monotonicMs() - found->storedAtMs > maxAgeMs)
        return false;
    text = found->text;
    return true;
}

void GitDiffBaselineHelper::store(const QString& key, std::optional<QString> text)
{
    QMutexLocker locked(&m_lock);
    const qint64 now = AppClock::instance().monotonicMs();
    // A full cache first loses its expired entries, and if all 128 are still fresh it is emptied
    // altogether. That keeps the limit without tracking which entry was used last.
    if (m_cache.size() >= maxEntries) {
        m_cache.removeIf([now](const auto& entry) { return now - entry.value().storedAtMs > maxAgeMs; });
        if (m_cache.size() >= maxEntries)
            m_cache.clear();
    }
    m_cache.insert(key, Cached{std::move(text), now});
}

// Expired entries that have not been removed yet are counted too.
int GitDiffBaselineHelper::cachedEntryCount() const
{
    QMutexLocker locked(&m_lock);
    return int(m_cache.size());
}

bool GitDiffBaselineHelper::isReading(const QString& projectFolder, const QString& path) const
{
    QMutexLocker locked(&m_lock);
    return m_inFlight.contains(keyOf(projectFolder, path));
}

std::optional<QString> GitDiffBaselineHelper::headContent(const QString& projectFolder, const QString& path)
{
    // Rejected input is answered before the cache is touched, so it never takes up an entry.
    if (!readable(projectFolder, path))
        return std::nullopt;
    const QString key = keyOf(projectFolder, path);
    std::optional<QString> cached;
    if (lookup(key, cached))
        return cached;
    // The caller gets none now and finds the text in the cache on a later call, once the
    // background read has stored it.
    if (onUiThread()) {
        startBackgroundRead(key, projectFolder, path);
        return std::nullopt;
    }
    std::optional<QString> text = readSync(projectFolder, path);
    // A none from a failed read is cached as well, so the failure is not retried until the entry
    // expires.
    store(key, text);
    return text;
}

// The parameters are taken by value because the coroutine can outlast the caller's strings while
// it is suspended.
QCoro::Task<std::optional<QString>> GitDiffBaselineHelper::headContentAsync(QString projectFolder, QString path)
{
    if (!readable(projectFolder, path))
        co_return std::nullopt;
    const QString key = keyOf(projectFolder, path);
    std::optional<QString> cached;
    if (lookup(key, cached))
        co_return cached;
    auto reading = readAsync(projectFolder, path);
    std::optional<QString> text = co_await reading;
    store(key, text);
    co_return text;
}

void GitDiffBaselineHelper::startBackgroundRead(QString key, QString projectFolder, QString path)
{
    {
        // Checking and inserting under one lock lets only one caller start the read for a key. The
        // lock must be released before the coroutine starts: QCoro tasks run at once up to their
        // first suspension, and readAsync() takes the same non-recursive mutex.
        QMutexLocker locked(&m_lock);
        if (m_inFlight.contains(key))
            return;
        m_inFlight.insert(key);
    }
    GuardedScope::start(backgroundRead(std::move(key), std::move(projectFolder), std::move(path)));
}

QCoro::Task<void> GitDiffBaselineHelper::backgroundRead(QString key, QString projectFolder, QString path)
{
    // Takes the key out of m_inFlight on every way out, including an exception; a key left behind
    // would block later background reads of that file. It runs after store(), so isReading() turns
    // false only once the text is available.
    struct Done {
        GitDiffBaselineHelper* self;
        QString key;
        ~Done()
        {
            QMutexLocker locked(&self->m_lock);
            self->m_inFlight.remove(key);
        }
    } done{this, key};
    std::optional<QString> text;
    try {
        auto reading = readAsync(std::move(projectFolder), std::move(path));
        text = co_await reading;
    } catch (...) {
        // Nothing is stored after an exception, so the next request can start a new read at once.
        co_return;
    }
    store(key, std::move(text));
}

// Asks three questions in turn: is this a work tree, is the file tracked, what does HEAD hold.
// None means that there is no answer, an empty string that there is no committed text.
std::optional<QString> GitDiffBaselineHelper::readSync(const QString& projectFolder, const QString& path)
{
    std::shared_ptr<GitBaselineRunner> runner;
    {
        QMutexLocker locked(&m_lock);
        // The copied pointer keeps the runner alive for the whole read, and the lock is not held
        // while git runs, so other threads can still use the cache.
        runner = m_runner;
    }
    if (!saysInsideWorkTree(runner->runSync(insideWorkTreeArgs(), projectFolder)))
        return std::nullopt;
    const std::optional<GitBaselineRunner::Run> tracked = runner->runSync(trackedArgs(path), projectFolder);
    if (!tracked)
        return std::nullopt;
    if (tracked->exitCode != 0)
        return QString();
    const std::optional<GitBaselineRunner::Run> shown = runner->runSync(showArgs(path), projectFolder);
    if (!shown)
        return std::nullopt;
    return shown->exitCode == 0 ? shown->output : QString();
}

// Follows the same steps as readSync() with the same answers, so a change to one belongs in the
// other too.
QCoro::Task<std::optional<QString>> GitDiffBaselineHelper::readAsync(QString projectFolder, QString path)
{
    std::shared_ptr<GitBaselineRunner> runner;
    {
        QMutexLocker locked(&m_lock);
        runner = m_runner;
    }
    auto checking = runner->runAsync(insideWorkTreeArgs(), projectFolder);
    const std::optional<GitBaselineRunner::Run> inside = co_await checking;
    if (!saysInsideWorkTree(inside))
        co_return std::nullopt;
    auto tracking = runner->runAsync(trackedArgs(path), projectFolder);
    const std::optional<GitBaselineRunner::Run> tracked = co_await tracking;
    if (!tracked)
        co_return std::nullopt;
    if (tracked->exitCode != 0)
        co_return QString();
    auto showing = runner->runAsync(showArgs(path), projectFolder);
    const std::optional<GitBaselineRunner::Run> shown = co_await showing;
    if (!shown)
        co_return std::nullopt;
    // A file that was added but never committed is tracked, yet HEAD has no version of it: `git
    // show` fails and the answer is an empty string.
    co_return shown->exitCode == 0 ? shown->output : QString();
}
