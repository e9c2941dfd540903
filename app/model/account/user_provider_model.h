#pragma once
// The identity part of the user document, stored under "userProvider": who the
// person is as the authentication service knows them, with the contact e-mail
// and the profile photo (its address and the copy downloaded to this computer).

#include "model/account/user_map_readers.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace orvane::platform::firebase {
struct AuthUser;
}

class UserProvider {
public:
    using AuthUser = orvane::platform::firebase::AuthUser;

    // Apple's private relay e-mail domain: such addresses reach nobody we can
    // write to, so they never become the contact e-mail.
    static inline const QString applePrivateRelayDomain = QStringLiteral("privaterelay.appleid.com");
    static inline const QString defaultDisplayName = QStringLiteral("User");

    QString uid;
    QString displayName = defaultDisplayName;
    std::optional<QString> email;
    bool emailVerified = false;
    bool isAnonymous = false;
    std::optional<QString> phoneNumber;
    std::optional<QString> photoURL;
    std::optional<QString> photoPath;
    std::optional<QDateTime> creationTime;
    std::optional<QDateTime> lastSignInTime;
    std::optional<QDateTime> lastAutoSignInTime;

    // Reads either form. The document form needs the authentication user (its
    // id, flags and metadata win over the stored ones); `now` becomes
    // lastAutoSignInTime there. Throws std::invalid_argument when the local
    // form's shape is wrong (see the .cpp).
    static UserProvider fromMap(const QVariantMap& map, UserMapForm form, const AuthUser* user, const QDateTime& now,
                                const std::optional<QString>& photoPath);
    // The identity of a new account.
    static UserProvider signUp(const AuthUser& user, const std::optional<QString>& photoPath);
    // All eleven keys; a missing value is null, a date as the form says.
    QVariantMap toMap(UserMapForm form) const;
    // The document-form map as text, for diagnostics.
    QString toString() const;

    // Trimmed and lower case; none for no text or blank text.
    static std::optional<QString> normalizeEmail(const std::optional<QString>& email);
    // The normalised address unless it is none or a private relay address.
    static std::optional<QString> contactEmail(const std::optional<QString>& email);
    static bool isUsableContactEmail(const std::optional<QString>& email);
    static bool isApplePrivateRelayEmail(const std::optional<QString>& email);

    bool operator==(const UserProvider&) const = default;
};
