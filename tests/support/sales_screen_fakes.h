#pragma once
// What the sales screens and the user administration are given in tests: a
// signed-in user whose document the test pushes, and a back destination.

#include "infra/navigation/back_destination_source.h"
#include "widgets/sales_view/sales_signed_in_user.h"

class FakeSignedInUser final : public SalesSignedInUser {
public:
    std::optional<UserModel> user() const override { return m_user; }
    // A new document, as the account controller passes a stored change on.
    void push(std::optional<UserModel> user)
    {
        m_user = std::move(user);
        Q_EMIT changed();
    }

private:
    std::optional<UserModel> m_user;
};

class FixedBackSource final : public BackDestinationSource {
public:
    QStringList routeStack() const override { return {QStringLiteral("/DashboardView"), QStringLiteral("/SalesView")}; }
    std::optional<QString> selectedProjectName() const override { return std::nullopt; }
};

// A user document of `uid` with `role`, named after the uid.
inline UserModel salesUser(const QString& uid, UserRole role)
{
    UserModel user;
    UserProvider provider;
    provider.uid = uid;
    provider.displayName = uid;
    provider.email = uid + QStringLiteral("@example.com");
    user.userProvider = provider;
    user.userRole = role;
    return user;
}
