#pragma once
// The local key-value store: small values that survive a restart on this
// computer. Two containers in the application-data folder: "localStorage" (state
// of the installation and every store's versioned keys) and "userStorage" (only
// the signed-in user's copy, under "user_model"). The program holds one (the
// container's localKeyValueStore, flushed when the application quits) and hands
// it to the stores that use it.
//
// The writers never throw: a failure is printed as "GetStorageHelper.<op> failed: "
// and the error, and a full disk also shows the disk-space notice. Until init()
// has opened the containers (or when it failed) readers give null and writers
// print their failure and return.

#include "infra/locale/key_value_container.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class GetStorageHelper {
public:
    // The key of the signed-in user's copy in userStorage.
    static constexpr const char* userModelKey = "user_model";
    static constexpr const char* localStorageName = "localStorage";
    static constexpr const char* userStorageName = "userStorage";

    // `folder` empty: the application-data folder, resolved by init().
    // `writer` empty: the atomic file writer.
    explicit GetStorageHelper(QString folder = {}, KeyValueContainer::Writer writer = {});
    ~GetStorageHelper();
    GetStorageHelper(const GetStorageHelper&) = delete;
    GetStorageHelper& operator=(const GetStorageHelper&) = delete;

    // Creates the folder, opens "localStorage" and then "userStorage". A failure is
    // printed as the error's text and swallowed; the store then stays not ready.
    QCoro::Task<void> init();
    // True once both containers are open.
    bool isReady() const;

    // The containers, for stores that keep their own keys (read, write, remove, keys).
    KeyValueContainer& getStorage() { return *m_local; }
    KeyValueContainer& getUserStorage() { return *m_user; }

    // localStorage: stored in memory at once, on disk in the background.
    void setByKey(const QString& key, const QVariant& value);
    // localStorage: the stored value, or null when absent.
    QVariant getByKey(const QString& key) const;

    // userStorage, key "user_model".
    void setUserModel(const QVariantMap& user);
    // The stored user map; none when absent, cleared or not a map.
    std::optional<QVariantMap> getUserModel() const;
    // Stores null under "user_model": the key stays, with a null value.
    void clearUserModel();

    // Writes what is pending now and waits until it is on disk.
    void flush();

private:
    QString m_folder;
    KeyValueContainer::Writer m_writer;
    std::unique_ptr<KeyValueContainer> m_local;
    std::unique_ptr<KeyValueContainer> m_user;
    bool m_ready = false;
};
