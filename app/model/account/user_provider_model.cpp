/*
 * Builds the sign-in identity of a user from a stored map or from the authentication user, and
 * writes it back to a map. Reading the local form is strict: a value of the wrong type ends in
 * wrongProviderShape(), which throws. Reading the document form instead falls back from stored
 * values to those of the authentication user. In both forms, and at sign-up, the e-mail passes
 * through contactEmail() before the verified flag is set, because an identity without a contact
 * e-mail is never marked verified.
 */
#include "model/account/user_provider_model.h"

#include "orvane/platform/firebase/firebase_auth.h"

#include <stdexcept>

using namespace UserMapReaders;

namespace {

// Being noreturn lets localDate() end in this call without a return value. For the key "uid" the
// message reads "userProvider.uid: expected a text".
[[noreturn]] void wrongProviderShape(const QString& key, const char* expected)
{
    throw std::invalid_argument(
        QStringLiteral("userProvider.%1: expected %2").arg(key, QString::fromLatin1(expected)).toStdString());
}

QString requiredIdentityText(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (!isText(value))
        wrongProviderShape(key, "a text");
    return value.toString();
}

std::optional<QString> optionalIdentityText(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (isNull(value))
        return std::nullopt;
    if (!isText(value))
        wrongProviderShape(key, "a text or none");
    return value.toString();
}

// Only a real boolean is accepted. QVariant::toBool() would also convert numbers and texts, so
// without the type check a stored 1 would pass as true instead of throwing.
bool optionalBool(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (isNull(value))
        return false;
    if (value.typeId() != QMetaType::Bool)
        wrongProviderShape(key, "a boolean or none");
    return value.toBool();
}

// A stored date of the local form: a text (none when it does not parse), a
// timestamp, or none; another type is a wrong shape.
std::optional<QDateTime> localDate(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (isNull(value))
        return std::nullopt;
    if (isText(value))
        return parseIsoDate(value.toString());
    if (isTimestamp(value))
        return readDate(value, UserMapForm::local);
    wrongProviderShape(key, "an ISO-8601 text, a timestamp or none");
}

} // namespace

// The trimming comes first, so blank text gives none rather than an empty address; " X@Y " gives
// "x@y".
std::optional<QString> UserProvider::normalizeEmail(const std::optional<QString>& email)
{
    const std::optional<QString> trimmed = trimmedOrNone(email);
    if (!trimmed)
        return std::nullopt;
    return trimmed->toLower();
}

// Works on the normalised address, so upper-case letters do not hide a relay domain. The "@" in
// front of the domain keeps a longer domain that merely ends in the same text from matching.
bool UserProvider::isApplePrivateRelayEmail(const std::optional<QString>& email)
{
    const std::optional<QString> normalized = normalizeEmail(email);
    return normalized && normalized->contains(QLatin1Char('@') + applePrivateRelayDomain);
}

// Applying this to its own result changes nothing, so addresses can be filtered again on each
// read. A relay address found in a stored map is therefore dropped when it is loaded.
std::optional<QString> UserProvider::contactEmail(const std::optional<QString>& email)
{
    if (isApplePrivateRelayEmail(email))
        return std::nullopt;
    return normalizeEmail(email);
}

bool UserProvider::isUsableContactEmail(const std::optional<QString>& email)
{
    return contactEmail(email).has_value();
}

// The local form is rebuilt from the map alone: `user`, `now` and `photoPath` are ignored there,
// so `user` may be null. Only the document form uses them.
UserProvider UserProvider::fromMap(const QVariantMap& map, UserMapForm form, const AuthUser* user,
                                   const QDateTime& now, const std::optional<QString>& photoPath)
{
    UserProvider identity;
    if (form == UserMapForm::local) {
        identity.uid = requiredIdentityText(map, QStringLiteral("uid"));
        identity.displayName = requiredIdentityText(map, QStringLiteral("displayName"));
        // Unlike "emailVerified", this flag has no default: a missing key throws.
        const QVariant anonymous = map.value(QStringLiteral("isAnonymous"));
        if (anonymous.typeId() != QMetaType::Bool)
            wrongProviderShape(QStringLiteral("isAnonymous"), "a boolean");
        identity.isAnonymous = anonymous.toBool();
        identity.email = contactEmail(optionalIdentityText(map, QStringLiteral("email")));
        // Needs the e-mail read just before. The stored flag is checked first, so a flag of the
        // wrong type throws even when there is no e-mail.
        identity.emailVerified = optionalBool(map, QStringLiteral("emailVerified")) && identity.email.has_value();
        identity.phoneNumber = optionalIdentityText(map, QStringLiteral("phoneNumber"));
        identity.photoURL = optionalIdentityText(map, QStringLiteral("photoURL"));
        identity.photoPath = optionalIdentityText(map, QStringLiteral("photoPath"));
        identity.creationTime = localDate(map, QStringLiteral("creationTime"));
        identity.lastSignInTime = localDate(map, QStringLiteral("lastSignInTime"));
        identity.lastAutoSignInTime = localDate(map, QStringLiteral("lastAutoSignInTime"));
        return identity;
    }

    if (!user)
        throw std::invalid_argument("userProvider: the document form needs the authentication user");
    identity.uid = user->uid;
    // The stored name wins, then the trimmed name of the authentication user, then "User".
    identity.displayName = readText(map.value(QStringLiteral("displayName")))
                               .value_or(trimmedOrNone(user->displayName).value_or(defaultDisplayName));

    std::optional<QString> email;
    if (map.contains(QStringLiteral("email")))
        email = contactEmail(readText(map.value(QStringLiteral("email"))));
    // Also reached when the stored address was a relay address, since contactEmail() turned it
    // into none. The replacement passes the same filter, so the result can still be none.
    if (!email)
        email = contactEmail(user->email);
    identity.email = email;
    // The presence of the key decides, not its value: a stored false wins over a true from the
    // authentication user.
    const bool verified = map.contains(QStringLiteral("emailVerified"))
                              ? isTrue(map.value(QStringLiteral("emailVerified")))
                              : user->emailVerified;
    identity.emailVerified = verified && identity.email.has_value();

    identity.isAnonymous = user->isAnonymous;
    const std::optional<QString> storedPhone = readText(map.value(QStringLiteral("phoneNumber")));
    // A stored none falls back to the authentication user here, unlike the photo address below,
    // where the presence of the key is enough.
    identity.phoneNumber = storedPhone ? storedPhone : user->phoneNumber;
    // A stored none is kept: the user removed the photo on purpose.
    identity.photoURL = map.contains(QStringLiteral("photoURL")) ? readText(map.value(QStringLiteral("photoURL")))
                                                                 : user->photoURL;
    // The path comes from the caller; a "photoPath" in the document's map is not read.
    identity.photoPath = photoPath;
    identity.creationTime = user->creationTime;
    identity.lastSignInTime = user->lastSignInTime;
    // Stamped on each document read and never taken from the map, so two reads of one document at
    // different times compare unequal.
    identity.lastAutoSignInTime = now.toUTC();
    return identity;
}

// There is no stored map yet, so all values but the photo path come from the authentication user.
// lastAutoSignInTime stays none until the document form is first read.
UserProvider UserProvider::signUp(const AuthUser& user, const std::optional<QString>& photoPath)
{
    UserProvider identity;
    identity.uid = user.uid;
    identity.displayName = trimmedOrNone(user.displayName).value_or(defaultDisplayName);
    identity.email = contactEmail(user.email);
    identity.emailVerified = user.emailVerified && identity.email.has_value();
    identity.isAnonymous = user.isAnonymous;
    identity.phoneNumber = user.phoneNumber;
    identity.photoURL = user.photoURL;
    identity.photoPath = photoPath;
    identity.creationTime = user.creationTime;
    identity.lastSignInTime = user.lastSignInTime;
    return identity;
}

// Missing values keep their key with a null. This matters on reading back the document form: a
// "photoURL" key holding null means no photo, while an absent key would bring back the photo of
// the authentication user.
QVariantMap UserProvider::toMap(UserMapForm form) const
{
    const auto text = [](const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); };
    return {
        {QStringLiteral("uid"), uid},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("email"), text(email)},
        {QStringLiteral("emailVerified"), emailVerified},
        {QStringLiteral("isAnonymous"), isAnonymous},
        {QStringLiteral("phoneNumber"), text(phoneNumber)},
        {QStringLiteral("photoPath"), text(photoPath)},
        {QStringLiteral("photoURL"), text(photoURL)},
        {QStringLiteral("creationTime"), writeOptionalDate(creationTime, form)},
        {QStringLiteral("lastSignInTime"), writeOptionalDate(lastSignInTime, form)},
        {QStringLiteral("lastAutoSignInTime"), writeOptionalDate(lastAutoSignInTime, form)},
    };
}

QString UserProvider::toString() const
{
    return diagnosticText(toMap(UserMapForm::document));
}
