#include "model/account/user_model.h"

namespace {

QVariant optionalText(const std::optional<QString>& text)
{
    return text ? QVariant(*text) : QVariant();
}

QVariant dateValue(const QDateTime& time, bool localForm)
{
    if (!time.isValid())
        return {};
    return localForm ? QVariant(time.toUTC().toString(Qt::ISODateWithMs)) : QVariant(time.toUTC());
}

void insertIfNotBlank(QVariantMap& map, const QString& key, const std::optional<QString>& text)
{
    if (text && !text->trimmed().isEmpty())
        map.insert(key, text->trimmed());
}

} // namespace

std::optional<QString> UserProvider::normalizeEmail(const std::optional<QString>& email)
{
    if (!email || email->trimmed().isEmpty())
        return std::nullopt;
    return email->trimmed().toLower();
}

bool UserProvider::isApplePrivateRelayEmail(const std::optional<QString>& email)
{
    const std::optional<QString> normalized = normalizeEmail(email);
    return normalized && normalized->contains(QLatin1Char('@') + applePrivateRelayDomain);
}

bool UserProvider::isUsableContactEmail(const std::optional<QString>& email)
{
    return normalizeEmail(email).has_value() && !isApplePrivateRelayEmail(email);
}

QVariantMap UserProvider::toMap() const
{
    return {{QStringLiteral("uid"), uid},
            {QStringLiteral("displayName"), displayName},
            {QStringLiteral("email"), optionalText(email)},
            {QStringLiteral("emailVerified"), emailVerified},
            {QStringLiteral("isAnonymous"), isAnonymous},
            {QStringLiteral("phoneNumber"), optionalText(phoneNumber)},
            {QStringLiteral("photoPath"), optionalText(photoPath)},
            {QStringLiteral("photoURL"), optionalText(photoURL)}};
}

QVariantMap UserModel::toMap(bool localForm) const
{
    QVariantMap map;
    map.insert(QStringLiteral("userProvider"), userProvider ? QVariant(userProvider->toMap()) : QVariant());
    map.insert(QStringLiteral("provider"), provider);
    if (isBanned)
        map.insert(QStringLiteral("isBanned"), true);
    insertIfNotBlank(map, QStringLiteral("companyName"), companyName);
    insertIfNotBlank(map, QStringLiteral("city"), city);
    insertIfNotBlank(map, QStringLiteral("country"), country);
    insertIfNotBlank(map, QStringLiteral("jobTitle"), jobTitle);
    map.insert(QStringLiteral("profileComplete"), profileComplete);
    insertIfNotBlank(map, QStringLiteral("salesPortfolioOwnerUid"), salesPortfolioOwnerUid);
    map.insert(QStringLiteral("createdAt"), dateValue(createdAt, localForm));
    map.insert(QStringLiteral("updatedAt"), dateValue(updatedAt, localForm));
    return map;
}
