#pragma once
// What the navigator reads of other features and tells them: the signed-in
// user, the support desk's access mode, and the selected project with the
// screens' analytics. The application's implementations are in
// controller/app_wiring; tests pass fakes (tests/support/navigator_fakes.h).

#include "model/support/support_access_mode.h"
#include "model/account/user_role.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QObject;

class NavigatorAccount {
public:
    virtual ~NavigatorAccount() = default;
    virtual bool isUserBanned() = 0;
    virtual bool needsProfileSetup() = 0;
    // None without a signed-in user or without a role.
    virtual std::optional<UserRole> userRole() = 0;
};

class NavigatorSupportAccess {
public:
    virtual ~NavigatorSupportAccess() = default;
    // Lets a staff user choose client or staff access; none when dismissed.
    virtual QCoro::Task<std::optional<SupportAccessMode>> chooseSupportAccessMode(QObject* context) = 0;
    virtual void setSupportAccessMode(SupportAccessMode mode) = 0;
};

class NavigatorEvents {
public:
    virtual ~NavigatorEvents() = default;
    // The selected project's type id; none without a selected project.
    virtual std::optional<QString> selectedProjectTypeId() = 0;
    virtual void logProjectOpened(const QString& typeId) = 0;
    virtual void logBillingViewed() = 0;
    virtual void logPublishOpened(const QString& action) = 0;
};

struct NavigatorNeighbours {
    std::shared_ptr<NavigatorAccount> account;
    std::shared_ptr<NavigatorSupportAccess> support;
    std::shared_ptr<NavigatorEvents> events;
};
