/*
 * A test sets what the navigator will be told and afterwards reads what it did from counters and
 * lists. Nothing here reacts to a call beyond recording it.
 */
#pragma once
// The navigator's neighbours for tests: a user's ban, profile and role as the
// test sets them, a support access choice the test gives (none: dismissed),
// and the analytics events as lines.

#include "controller/navigator_controller/navigator_neighbours.h"

#include <QList>
#include <QStringList>

#include <memory>

class FakeNavigatorAccount : public NavigatorAccount {
public:
    bool isUserBanned() override { return banned; }
    bool needsProfileSetup() override { return needsProfile; }
    std::optional<UserRole> userRole() override { return role; }

    // By default the user is not banned, needs no setup and has no role.
    bool banned = false;
    bool needsProfile = false;
    std::optional<UserRole> role;
};

class FakeNavigatorSupportAccess : public NavigatorSupportAccess {
public:
    QCoro::Task<std::optional<SupportAccessMode>> chooseSupportAccessMode(QObject*) override
    {
        // Counted for dismissed dialogs too.
        ++dialogsShown;
        co_return chosen;
    }
    void setSupportAccessMode(SupportAccessMode mode) override { accessModes.append(mode); }

    std::optional<SupportAccessMode> chosen;
    int dialogsShown = 0;
    // Each mode set, in order, repeats included.
    QList<SupportAccessMode> accessModes;
};

class FakeNavigatorEvents : public NavigatorEvents {
public:
    std::optional<QString> selectedProjectTypeId() override { return projectTypeId; }
    // The type id follows the colon: an id of "web" gives "project_opened:web".
    void logProjectOpened(const QString& typeId) override { events << "project_opened:" + typeId; }
    void logBillingViewed() override { events << QStringLiteral("billing_viewed"); }
    void logPublishOpened(const QString& action) override { events << "publish_opened:" + action; }

    std::optional<QString> projectTypeId;
    QStringList events;
};

// Pass an account to keep a handle on it and change it during the test; otherwise each call makes
// a new one. The support access and events fakes are new on every call and are reached through the
// returned value.
inline NavigatorNeighbours fakeNavigatorNeighbours(std::shared_ptr<FakeNavigatorAccount> account =
                                                       std::make_shared<FakeNavigatorAccount>())
{
    return {std::move(account), std::make_shared<FakeNavigatorSupportAccess>(),
            std::make_shared<FakeNavigatorEvents>()};
}
