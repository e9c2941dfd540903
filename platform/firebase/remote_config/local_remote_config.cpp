/*
 * Serves configuration values out of one JSON file by way of three sets: the application's
 * defaults, the values last read and the active ones. fetch reads the file into the second set,
 * activate copies that into the third, and getValue asks the active set before the defaults. A
 * watcher reads the file again after a change, replaces the second set and tells the subscribers,
 * who see the new values through getValue once activate has run.
 */
#include "firebase/remote_config/local_remote_config.h"
#include "firebase/common/private_files.h"
#include "orvane/platform/json_value.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <nlohmann/json.hpp>

#include <string>

namespace orvane::platform::firebase {

namespace {

using Json = nlohmann::ordered_json;

QString toQString(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The text a JSON value is kept as; none for null.
std::optional<QString> textOf(const Json& value)
{
    // No text means the key is left out when the file is read, so getValue falls back to the
    // default.
    if (value.is_null())
        return std::nullopt;
    if (value.is_string())
        return toQString(value.get<std::string>());
    // Other values keep their JSON spelling: 5 becomes "5", true becomes "true", and a list
    // becomes its compact JSON text.
    return toQString(value.dump());
}

QString textOf(const QVariant& value)
{
    // Spelled as JSON spells it, so a default and the same switch read from the file are equal
    // texts.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

// The file form of a default: numbers and switches keep their JSON type, so
// the created file reads naturally.
Json jsonOf(const QString& text)
{
    if (text == QLatin1String("true") || text == QLatin1String("false"))
        return text == QLatin1String("true");
    bool isInteger = false;
    const qlonglong integer = text.toLongLong(&isInteger);
    // The number must print back to the same text: "42" is written as 42, while "007" would return
    // as "7" and so stays a string, as does "1.5".
    if (isInteger && QString::number(integer) == text)
        return integer;
    return text.toStdString();
}

// Creates the file of `values` at `path` unless there is one; what went wrong
// otherwise. Runs on a worker.
std::optional<std::string> writeFileIfMissing(const QString& path, const QHash<QString, QString>& values)
{
    // Checked again on the worker, as the file may have appeared since setDefaults looked.
    if (QFileInfo::exists(path))
        return std::nullopt;
    if (!orvane::platform::firebase::ensurePrivateFolder(QFileInfo(path).absolutePath()))
        return ("cannot create the folder of " + path).toStdString();
    // A QHash has no fixed order and ordered_json keeps the order of insertion, so sorting gives
    // the file a stable layout.
    QStringList keys = values.keys();
    keys.sort();
    Json document = Json::object();
    for (const QString& key : keys)
        document[key.toStdString()] = jsonOf(values.value(key));
    // QSaveFile writes to a temporary file and renames it on commit, so a reader never meets a
    // half-written configuration.
    QSaveFile file(path);
    const std::string text = document.dump(2) + "\n";
    // Permissions are narrowed before any content is written.
    if (file.open(QIODevice::WriteOnly))
        orvane::platform::firebase::makeOwnerOnly(file);
    // The tests run in order: after a short write commit is not called, and the temporary file is
    // discarded with `file`.
    if (!file.isOpen() || file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
        return ("cannot write " + path + ": " + file.errorString()).toStdString();
    return std::nullopt;
}

} // namespace

// Ends its subscription when destroyed. The QPointer turns null if the configuration goes first,
// and the destructor then does nothing.
class LocalRemoteConfig::Subscription final : public RemoteConfigSubscription {
public:
    Subscription(LocalRemoteConfig* owner, quint64 id) : m_owner(owner), m_id(id) {}
    ~Subscription() override
    {
        if (m_owner)
            m_owner->unsubscribe(m_id);
    }

private:
    QPointer<LocalRemoteConfig> m_owner;
    quint64 m_id;
};

LocalRemoteConfig::LocalRemoteConfig(QString filePath, QObject* parent)
    : QObject(parent), m_filePath(std::move(filePath))
{
}

LocalRemoteConfig::~LocalRemoteConfig() = default;

QCoro::Task<void> LocalRemoteConfig::setConfigSettings(RemoteConfigSettings settings)
{
    // The fetch time-out bounds network waits; reading the local file has none.
    m_settings = settings;
    co_return;
}

QCoro::Task<void> LocalRemoteConfig::setDefaults(QVariantMap defaults)
{
    Values values;
    // Null defaults are dropped, so such a key counts as having no default.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        if (!it.value().isNull())
            values.insert(it.key(), textOf(it.value()));
    // Replaces all earlier defaults, and does so before the write, so they hold even if the file
    // cannot be created.
    m_defaults = values;
    if (QFileInfo::exists(m_filePath))
        co_return;
    // A missing file is written on a worker: its flush to the disk is no wait
    // of this thread.
    QFuture<std::optional<std::string>> writing =
        QtConcurrent::run([path = m_filePath, values] { return writeFileIfMissing(path, values); });
    // The worker returns its problem as text, and the exception is raised here, in the caller's
    // coroutine.
    if (const std::optional<std::string> problem = co_await writing)
        throw RemoteConfigError(*problem);
}

QCoro::Task<void> LocalRemoteConfig::fetch()
{
    // The first fetch always reads, and an interval of 0 never throttles. With an interval of
    // 60000 and the last read 20000 ms ago, the values at hand are kept.
    const bool throttled = m_fetched && m_sinceFetch.isValid() && m_settings.minimumFetchInterval.count() > 0
                           && m_sinceFetch.elapsed() < m_settings.minimumFetchInterval.count();
    if (throttled)
        co_return;
    // If readFile throws, neither the values nor the timer change, so the next fetch is not
    // throttled by the failed one.
    m_fetched = readFile();
    m_sinceFetch.start();
}

QCoro::Task<bool> LocalRemoteConfig::activate()
{
    // False means nothing changed: there was no fetch yet, or it brought what is already active.
    if (!m_fetched || *m_fetched == m_active)
        co_return false;
    m_active = *m_fetched;
    co_return true;
}

QCoro::Task<bool> LocalRemoteConfig::fetchAndActivate()
{
    auto fetchTask = fetch();
    co_await fetchTask;
    // Runs after a throttled fetch too, and so puts into force values that checkForUpdates has
    // read meanwhile. A fetch that throws skips it.
    auto activateTask = activate();
    co_return co_await activateTask;
}

RemoteConfigValue LocalRemoteConfig::getValue(const QString& key) const
{
    if (const auto it = m_active.constFind(key); it != m_active.cend())
        return {it.value(), RemoteConfigValueSource::remoteValue};
    if (const auto it = m_defaults.constFind(key); it != m_defaults.cend())
        return {it.value(), RemoteConfigValueSource::defaultValue};
    return {};
}

std::unique_ptr<RemoteConfigSubscription> LocalRemoteConfig::onConfigUpdated(UpdateCallback onUpdate,
                                                                             ErrorCallback onError)
{
    watch();
    // Ids start at 1 and are not reused. The caller must keep the returned object, as dropping it
    // unsubscribes.
    const quint64 id = ++m_nextSubscriberId;
    m_subscribers.push_back({id, std::move(onUpdate), std::move(onError)});
    return std::make_unique<Subscription>(this, id);
}

void LocalRemoteConfig::unsubscribe(quint64 id)
{
    std::erase_if(m_subscribers, [id](const Subscriber& s) { return s.id == id; });
}

void LocalRemoteConfig::checkForUpdates()
{
    watch(); // a file replaced by renaming is a new file to the watcher
    // Without subscribers the file is not read; the next fetch picks up the change.
    if (m_subscribers.empty())
        return;
    Values values;
    try {
        values = readFile();
    } catch (const RemoteConfigError& error) {
        const QString text = QString::fromUtf8(error.what());
        for (const Subscriber& subscriber : std::vector<Subscriber>(m_subscribers))
            if (subscriber.onError)
                subscriber.onError(text);
        return;
    }
    // The comparison is with the last read, active or not. From {a:1, b:2} to {b:3, c:4}, the
    // first loop finds b and c, the second the removed a.
    const Values before = m_fetched.value_or(m_active);
    QSet<QString> changed;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!before.contains(it.key()) || before.value(it.key()) != it.value())
            changed.insert(it.key());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!values.contains(it.key()))
            changed.insert(it.key());
    // One save can raise both a file and a folder signal; the second finds no difference and ends
    // here, as do changes to other files in the folder.
    if (changed.isEmpty())
        return;
    // Stored before anyone is told, so a subscriber can call activate from its callback and get
    // the new values.
    m_fetched = values;
    m_sinceFetch.start();
    // A copy: a subscriber may unsubscribe (or subscribe) while being told.
    for (const Subscriber& subscriber : std::vector<Subscriber>(m_subscribers))
        if (subscriber.onUpdate)
            subscriber.onUpdate(changed);
}

LocalRemoteConfig::Values LocalRemoteConfig::readFile() const
{
    QFile file(m_filePath);
    // A missing file is no error but an empty set, which leaves the defaults in force.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw RemoteConfigError(("cannot read " + m_filePath + ": " + file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    // Text that does not parse becomes null and fails the object test below, with the same error
    // as a list or a bare number.
    const Json document = parseJsonText(bytes).value_or(nullptr);
    if (!document.is_object())
        throw RemoteConfigError((m_filePath + QStringLiteral(" does not hold a JSON object of values")).toStdString());
    Values values;
    for (const auto& [key, value] : document.items())
        if (auto text = textOf(value))
            values.insert(toQString(key), *text);
    return values;
}

void LocalRemoteConfig::watch()
{
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &LocalRemoteConfig::checkForUpdates);
        // Editors save by writing a new file and renaming it over the old one:
        // the folder changes, and the new file must be watched again.
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &LocalRemoteConfig::checkForUpdates);
    }
    const QString folder = QFileInfo(m_filePath).absolutePath();
    // Paths already watched are skipped, so this may run at every signal. A path that does not
    // exist yet is left for a later call.
    if (QFileInfo::exists(folder) && !m_watcher->directories().contains(folder))
        m_watcher->addPath(folder);
    if (QFileInfo::exists(m_filePath) && !m_watcher->files().contains(m_filePath))
        m_watcher->addPath(m_filePath);
}

} // namespace orvane::platform::firebase
