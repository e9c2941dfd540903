#pragma once
// Remote configuration: named values that can change without a new build.
//
// Values come from two layers: defaults registered by the application and the
// values fetched from the backend. fetch() brings new values in without using
// them; activate() makes the fetched values the ones getValue() answers. Every
// value is kept as text, as the backend serves it; the application reads
// numbers and switches from that text.
//
// Operations complete on the UI thread and throw RemoteConfigError on failure.

#include <QSet>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QCoro/QCoroTask>

namespace orvane::platform::firebase {

class RemoteConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RemoteConfigValueSource {
    none,         // neither fetched nor a default: the key has no value at all
    defaultValue, // the registered default
    remoteValue,  // an activated fetched value
};

struct RemoteConfigValue {
    QString text;
    RemoteConfigValueSource source = RemoteConfigValueSource::none;

    bool hasValue() const { return source != RemoteConfigValueSource::none; }
};

struct RemoteConfigSettings {
    // How long one fetch may take.
    std::chrono::milliseconds fetchTimeout{std::chrono::seconds(60)};
    // A fetch within this interval of the last one is answered from what was
    // fetched then; zero sends every fetch to the backend.
    std::chrono::milliseconds minimumFetchInterval{std::chrono::hours(12)};
};

// Listening to updates lasts as long as this object.
class RemoteConfigSubscription {
public:
    virtual ~RemoteConfigSubscription() = default;
};

class RemoteConfig {
public:
    using UpdateCallback = std::function<void(const QSet<QString>& updatedKeys)>;
    using ErrorCallback = std::function<void(const QString& error)>;

    virtual ~RemoteConfig() = default;

    virtual QCoro::Task<void> setConfigSettings(RemoteConfigSettings settings) = 0;
    // Values are text, numbers or booleans; they are kept as their text.
    virtual QCoro::Task<void> setDefaults(QVariantMap defaults) = 0;
    virtual QCoro::Task<void> fetch() = 0;
    // True when the active values changed.
    virtual QCoro::Task<bool> activate() = 0;
    virtual QCoro::Task<bool> fetchAndActivate() = 0;

    virtual RemoteConfigValue getValue(const QString& key) const = 0;

    // Real-time updates: `onUpdate` gets the keys whose fetched values changed
    // (fetched, not yet active); `onError` gets failures of the update stream,
    // which goes on listening. Throws when it cannot listen at all.
    virtual std::unique_ptr<RemoteConfigSubscription> onConfigUpdated(UpdateCallback onUpdate,
                                                                      ErrorCallback onError) = 0;
};

} // namespace orvane::platform::firebase
