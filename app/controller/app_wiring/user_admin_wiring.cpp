/*
 * Gives the user administration its two neighbours: a session that reads and updates the acting
 * user's own account, and a backend that reaches user documents, staff endpoints and clocks. Both
 * are stateless and forward each call, so replies and errors come back as the underlying helper
 * gives them, except in mergeUser, which reduces its result to a bool.
 */
#include "controller/app_wiring/user_admin_wiring.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"
#include "infra/clock/app_clock.h"
#include "infra/network_time/network_time_helper.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "remote/services/services.h"

#include "orvane/platform/firebase/field_value.h"

namespace {

const QString usersCollection = QStringLiteral("Users");

class AppUserAdminSession final : public UserAdminSession {
public:
    std::optional<UserModel> actingUser() override { return account().userModel(); }
    void applyTokenBalance(qint64 balance) override { account().applyTokenBalance(balance); }
    void applyBanned(bool banned) override { account().applyBannedFromAdmin(banned); }
    void applyCursorApiKey(const QString& key) override { account().applyCursorApiKeyFromAdmin(key); }

private:
    // Looked up on each call instead of being kept as a reference, so the adapter has no tie of
    // its own to the controller's lifetime.
    static ControllerAccount& account() { return appContainer().read(controllerAccount); }
};

class AppUserAdminBackend final : public UserAdminBackend {
public:
    QCoro::Task<std::optional<QList<QVariantMap>>> readUsers() override
    {
        return CRUDFirestore::getDocuments(usersCollection);
    }
    QCoro::Task<bool> mergeUser(QString uid, QVariantMap fields) override
    {
        auto writing = CRUDFirestore::setDocument(usersCollection, std::move(fields), std::move(uid), true);
        // Only the presence of the returned string counts: an empty optional becomes false, and
        // the string itself is dropped.
        const std::optional<QString> written = co_await writing;
        co_return written.has_value();
    }
    QCoro::Task<Reply> setBanned(QString uid, bool banned) override
    {
        return appContainer().read(backendServices).adminSetUserBanned(std::move(uid), banned);
    }
    QCoro::Task<Reply> setTokenBalance(QString uid, QString mode, qint64 amount, QString note) override
    {
        return appContainer().read(backendServices).adminSetUserTokenBalance(std::move(uid), std::move(mode), amount, std::move(note));
    }
    QCoro::Task<QDateTime> networkNowUtc() override { return NetworkTimeHelper::nowUtc(); }
    QDateTime localNowUtc() override { return AppClock::instance().nowUtc(); }
    // A marker to put in the fields of a merging write: Firestore then removes that field from the
    // document instead of storing a value.
    QVariant fieldRemoval() override { return orvane::platform::firebase::FieldValue::deleteField(); }
};

} // namespace

UserAdminNeighbours AppWiring::userAdminNeighbours()
{
    return {std::make_shared<AppUserAdminSession>(), std::make_shared<AppUserAdminBackend>()};
}
