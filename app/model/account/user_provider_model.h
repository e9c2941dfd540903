#pragma once
// The identity part of the user document ("userProvider"). Stand-in until the
// account issue lands: the fields and rules the profile needs.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

struct UserProvider {
    QString uid;
    QString displayName;
    std::optional<QString> email;
    bool emailVerified = false;
    bool isAnonymous = false;
    std::optional<QString> phoneNumber;
    std::optional<QString> photoURL;
    std::optional<QString> photoPath;

    // Apple's private relay e-mail domain.
    static inline const QString applePrivateRelayDomain = QStringLiteral("privaterelay.appleid.com");

    // Trimmed, lower case; none for no text or blank text.
    static std::optional<QString> normalizeEmail(const std::optional<QString>& email);
    static bool isApplePrivateRelayEmail(const std::optional<QString>& email);
    // Present and not an Apple private relay address.
    static bool isUsableContactEmail(const std::optional<QString>& email);

    QVariantMap toMap() const;
};
