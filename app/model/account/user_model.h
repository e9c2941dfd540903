#pragma once
// The user document Users/{uid} in memory. The account controller holds the
// one copy of the signed-in user; every other feature reads it there.
//
// Two encodings (UserMapForm): the document form of the document store and
// the local form kept under "user_model" in the local key-value store. The
// local form never holds `personalCursorApiKey`, a secret of the user: no text
// made here shows its value.
//
// The client writes its own document only with toClientWriteMap() (merging):
// the identity, the sign-in provider, the profile details and the two dates.
// Roles, balances, AI access, bans, the personal key and the sales figures are
// changed by the backend's endpoints alone; the one full write that creates a
// new document (sign-up) carries them at their defaults.

#include "model/account/user_map_readers.h"
#include "model/account/user_provider_model.h"
#include "model/account/user_role.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

class UserModel {
public:
    using AuthUser = orvane::platform::firebase::AuthUser;

    static constexpr qint64 defaultSalesRepCommissionPercent = 5;

    std::optional<UserProvider> userProvider;
    QString provider;
    UserRole userRole = UserRole::member;
    qint64 tokenBalance = 0;
    double marketplaceEarningsUsd = 0;
    std::optional<QDateTime> aiAccessExpiresAt;
    qint64 aiModelDiscountPercent = 0;
    std::optional<QString> personalCursorApiKey;
    bool isBanned = false;
    std::optional<QString> companyName;
    std::optional<QString> city;
    std::optional<QString> country;
    std::optional<QString> jobTitle;
    bool profileComplete = false;
    std::optional<QString> salesPortfolioOwnerUid;
    std::optional<QDateTime> salesReferralClaimedAt;
    std::optional<QString> salesReferralCode;
    std::optional<QDateTime> salesReferralCodeExpiresAt;
    qint64 salesPortfolioMemberCount = 0;
    std::optional<QString> salesMonthKey;
    double salesMonthPurchaseVolumeUsd = 0;
    VolumeMap salesMonthDailyVolumeUsd;
    VolumeMap salesMonthlyVolumeUsd;
    qint64 salesRepCommissionPercent = defaultSalesRepCommissionPercent;
    std::optional<QString> salesTeamOverrideMonthKey;
    double salesTeamOverrideMonthPurchaseVolumeUsd = 0;
    VolumeMap salesTeamOverrideMonthDailyVolumeUsd;
    VolumeMap salesTeamOverrideMonthlyVolumeUsd;
    QDateTime createdAt;
    QDateTime updatedAt;

    // The identity's uid; empty without an identity.
    QString uid() const;

    // Reads either form; `user` is needed for the document form only. Throws
    // std::invalid_argument when the map's shape is wrong: no "userProvider"
    // map, a "userRole" that is neither text nor none, dates of the wrong kind.
    // Numbers and volume entries that do not read give their defaults.
    static UserModel fromMap(const QVariantMap& map, UserMapForm form, const AuthUser* user, const QDateTime& now,
                             const std::optional<QString>& photoPath);
    // A new account at its first sign-in: provider "google", role member, no tokens.
    static UserModel signUp(const AuthUser& user, const QDateTime& now, const std::optional<QString>& photoPath);
    // A row of the staff user list; never fails on a value's type.
    static UserModel fromDirectoryMap(const QVariantMap& map, const QDateTime& fallbackTime);
    // The sign-in provider word: a stored word other than "guest" as is; else
    // the first Google or Apple link of a non-anonymous user; else "guest".
    static QString resolveProvider(const AuthUser* user, const std::optional<QString>& stored);

    // The full map of the chosen form. The local form leaves the personal key out.
    QVariantMap toMap(UserMapForm form) const;
    // The document form a client may merge into its own user document.
    QVariantMap toClientWriteMap() const;
    // The document-form map as text, without the personal key.
    QString toString() const;

    bool operator==(const UserModel&) const = default;
};

// True when the key is present and not blank after trimming.
bool personalCursorApiKeyIsSet(const std::optional<QString>& key);
