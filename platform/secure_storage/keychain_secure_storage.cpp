#include "secure_storage/keychain_secure_storage.h"

#include "secure_storage/file_secure_storage.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>

#include <coroutine>
#include <deque>
#include <utility>

namespace orvane::secure_storage {

using platform::SecureStorageError;

namespace {

// Bus names of the keychains QtKeychain speaks to on Linux.
const QStringList secretServiceNames = {QStringLiteral("org.freedesktop.secrets"),
                                         QStringLiteral("org.kde.kwalletd6"), QStringLiteral("org.kde.kwalletd5")};

// Starts a job and waits for its end; its owner deletes it. QtKeychain runs a
// started job from the event loop, so the wait is in place before it can end.
QCoro::Task<void> finish(QKeychain::Job* job)
{
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

[[noreturn]] void failKeychainJob(const char* operation, const QKeychain::Job& job)
{
    throw SecureStorageError(std::string("keychain ") + operation + " failed: " + job.errorString().toStdString());
}

} // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    std::unique_ptr<QKeychain::ReadPasswordJob> job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    QKeychain::Job* started = job.get();
    auto finishTask = finish(started);
    co_await finishTask;
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        failKeychainJob("read", *job);
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStorage::write(QString key, QString value)
{
    std::unique_ptr<QKeychain::WritePasswordJob> job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    QKeychain::Job* started = job.get();
    auto finishTask2 = finish(started);
    co_await finishTask2;
    if (job->error() != QKeychain::NoError)
        failKeychainJob("write", *job);
}

QCoro::Task<void> KeychainSecureStorage::remove(QString key)
{
    std::unique_ptr<QKeychain::DeletePasswordJob> job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setInsecureFallback(false);
    job->setKey(key);
    QKeychain::Job* started = job.get();
    auto finishTask3 = finish(started);
    co_await finishTask3;
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        failKeychainJob("remove", *job);
}

namespace {

// Whether a session bus may be reached at all, where the bus library looks for
// one: an address in the environment, the user's socket in the runtime folder,
// or an X display to start one for. Without any of them a connection (the bus
// library's set-up and a thread of its own) could only fail.
bool sessionBusReachable()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !qEnvironmentVariableIsEmpty("DISPLAY"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace

bool secretServiceRuns()
{
    if (!sessionBusReachable())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    for (const QString& name : secretServiceNames) {
        if (bus.interface()->isServiceRegistered(name).value())
            return true;
        if (activatable.isValid() && activatable.value().contains(name))
            return true;
    }
    return false;
}

namespace {

// Asks the session bus which store to use when it is first used, not when it
// is made: the questions are round trips to the bus, which a start that never
// reads a secret does not wait for. They are asked on a worker, so that no
// thread that uses the store waits for the bus (nor, without one, for the bus
// connection's own thread to start and give up); what is asked meanwhile waits
// for the answer and then runs in the order it was asked. The thread that
// first uses the store gets the answer through its event loop.
class StoreChosenOnFirstUse final : public platform::SecureStorage {
public:
    StoreChosenOnFirstUse(QString service, QString fallbackFilePath)
        : m_state(std::make_shared<State>()), m_service(std::move(service)),
          m_fallbackFilePath(std::move(fallbackFilePath))
    {
    }
    ~StoreChosenOnFirstUse() override
    {
        // What still waits for the answer is not resumed into a store that has gone.
        m_state->alive = false;
        m_state->waiting.clear();
    }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await Chosen{this};
        auto readTask = m_state->chosen->read(std::move(key));
        co_return co_await readTask;
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        co_await Chosen{this};
        auto writeTask = m_state->chosen->write(std::move(key), std::move(value));
        co_await writeTask;
    }
    QCoro::Task<void> remove(QString key) override
    {
        co_await Chosen{this};
        auto removeTask = m_state->chosen->remove(std::move(key));
        co_await removeTask;
    }

    // Known once the store is chosen (at its first use).
    std::optional<QString> keptInFile() const override
    {
        return m_state->chosen ? m_state->chosen->keptInFile() : std::nullopt;
    }

private:
    struct State {
        std::unique_ptr<platform::SecureStorage> chosen;
        bool asking = false;
        bool alive = true;
        std::deque<std::coroutine_handle<>> waiting;
    };

    // Ready once the store is chosen and nothing asked before waits; until
    // then its waiter joins the queue the answer resumes in order.
    struct Chosen {
        StoreChosenOnFirstUse* owner;
        bool await_ready() const noexcept { return owner->m_state->chosen && owner->m_state->waiting.empty(); }
        void await_suspend(std::coroutine_handle<> waiting) const
        {
            owner->m_state->waiting.push_back(waiting);
            owner->askOnce();
        }
        void await_resume() const noexcept {}
    };

    void askOnce()
    {
        if (std::exchange(m_state->asking, true))
            return;
        auto* watcher = new QFutureWatcher<bool>();
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                         [watcher, state = m_state, service = m_service, file = m_fallbackFilePath] {
                             watcher->deleteLater();
                             if (!state->alive)
                                 return;
                             if (watcher->result())
                                 state->chosen = std::make_unique<KeychainSecureStorage>(service);
                             else
                                 state->chosen = std::make_unique<FileSecureStorage>(file);
                             // One at a time, and those asked meanwhile after them:
                             // a resumed use may end the store, or ask again.
                             while (state->alive && !state->waiting.empty()) {
                                 const std::coroutine_handle<> next = state->waiting.front();
                                 state->waiting.pop_front();
                                 next.resume();
                             }
                         });
        watcher->setFuture(QtConcurrent::run(&secretServiceRuns));
    }

    std::shared_ptr<State> m_state;
    QString m_service;
    QString m_fallbackFilePath;
};

} // namespace

std::shared_ptr<platform::SecureStorage> createSecureStorage(const QString& service, const QString& fallbackFilePath)
{
    return std::make_shared<StoreChosenOnFirstUse>(service, fallbackFilePath);
}

} // namespace orvane::secure_storage
