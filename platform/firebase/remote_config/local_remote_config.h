#pragma once
// The embedded backend's remote configuration: a JSON object of values in one
// file beside the document store. Editing the file is publishing: the file is
// watched, and a change of its values reaches the update subscribers, so
// switching maintenance on in the file reaches a running application.
//
// The file is created with the application's defaults the first time they are
// registered and it does not exist yet. Values in the file may be text,
// numbers or booleans; null means "no value". A file that is not a JSON object
// fails the fetch (and the update stream reports it); what was active stays.

#include "orvane/platform/firebase/remote_config.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QFileSystemWatcher;

namespace orvane::platform::firebase {

class LocalRemoteConfig final : public QObject, public RemoteConfig {
    Q_OBJECT
public:
    static inline const QString defaultFileName = QStringLiteral("remote_config.json");

    explicit LocalRemoteConfig(QString filePath, QObject* parent = nullptr);
    ~LocalRemoteConfig() override;

    const QString& filePath() const { return m_filePath; }

    QCoro::Task<void> setConfigSettings(RemoteConfigSettings settings) override;
    QCoro::Task<void> setDefaults(QVariantMap defaults) override;
    QCoro::Task<void> fetch() override;
    QCoro::Task<bool> activate() override;
    QCoro::Task<bool> fetchAndActivate() override;
    RemoteConfigValue getValue(const QString& key) const override;
    std::unique_ptr<RemoteConfigSubscription> onConfigUpdated(UpdateCallback onUpdate,
                                                              ErrorCallback onError) override;

    // Reads the file now and tells subscribers when its values changed (the
    // file watcher calls it; tests may too).
    void checkForUpdates();

private:
    using Values = QHash<QString, QString>;
    struct Subscriber {
        quint64 id;
        UpdateCallback onUpdate;
        ErrorCallback onError;
    };
    class Subscription;

    // The file's values; throws RemoteConfigError for a file that is no JSON object.
    Values readFile() const;
    void watch();
    void unsubscribe(quint64 id);

    QString m_filePath;
    RemoteConfigSettings m_settings;
    Values m_defaults;
    std::optional<Values> m_fetched;
    Values m_active;
    QElapsedTimer m_sinceFetch;
    std::vector<Subscriber> m_subscribers;
    quint64 m_nextSubscriberId = 0;
    QFileSystemWatcher* m_watcher = nullptr;
};

} // namespace orvane::platform::firebase
