#pragma once
// What the user administration needs of its neighbours: the acting
// administrator and the account controller's hooks for changes to their own
// row, the document store's user directory and key write, the staff
// endpoints, and the network time source.

#include "model/account/user_model.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class UserAdminSession {
public:
    virtual ~UserAdminSession() = default;
    // The signed-in user's document; none while nobody is signed in.
    virtual std::optional<UserModel> actingUser() = 0;
    // Changes made to the administrator's own row, applied to the signed-in user.
    virtual void applyTokenBalance(qint64 balance) = 0;
    virtual void applyBanned(bool banned) = 0;
    // Restarts the agent sidecar when the key changed.
    virtual void applyCursorApiKey(const QString& key) = 0;
};

class UserAdminBackend {
public:
    using Reply = std::optional<QVariantMap>;
    virtual ~UserAdminBackend() = default;
    // Every document of "Users", each with its id under "uid"; none when the read failed.
    virtual QCoro::Task<std::optional<QList<QVariantMap>>> readUsers() = 0;
    // Merges `fields` into the user's document; false when the write failed.
    virtual QCoro::Task<bool> mergeUser(QString uid, QVariantMap fields) = 0;
    // The endpoints; none for an absent reply; a callable failure throws.
    virtual QCoro::Task<Reply> setBanned(QString uid, bool banned) = 0;
    virtual QCoro::Task<Reply> setTokenBalance(QString uid, QString mode, qint64 amount, QString note) = 0;
    // The network time; throws when it cannot be read.
    virtual QCoro::Task<QDateTime> networkNowUtc() = 0;
    // The device's time, when the network's cannot be read.
    virtual QDateTime localNowUtc() = 0;
    // The store's marker that removes a field in a merge.
    virtual QVariant fieldRemoval() = 0;
};

struct UserAdminNeighbours {
    std::shared_ptr<UserAdminSession> session;
    std::shared_ptr<UserAdminBackend> backend;
};
