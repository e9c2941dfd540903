#pragma once
// The signed-in user's document in memory. Stand-in until the account issue
// lands: the fields that navigation and the profile read and write.

#include "model/account/user_provider_model.h"
#include "model/account/user_role.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

struct UserModel {
    std::optional<UserProvider> userProvider;
    QString provider;
    UserRole role = UserRole::member;
    bool isBanned = false;
    std::optional<QString> companyName;
    std::optional<QString> city;
    std::optional<QString> country;
    std::optional<QString> jobTitle;
    bool profileComplete = false;
    std::optional<QString> salesPortfolioOwnerUid;
    QDateTime createdAt;
    QDateTime updatedAt;

    QString uid() const { return userProvider ? userProvider->uid : QString(); }

    // The document form (dates as date-times) or the local form (dates as
    // ISO-8601 texts) of the fields held here.
    QVariantMap toMap(bool localForm) const;
};
