/*
 * Converts the user record between its in-memory form and maps in the document or the local
 * encoding. fromMap() throws std::invalid_argument when the identity is not a map, the role is not
 * a text, or the creation or update date is malformed, and reads its other fields leniently
 * through UserMapReaders. fromDirectoryMap() reads a list row with fallbacks in place of those
 * checks. toMap() writes the record, and toClientWriteMap() and toString() both narrow its
 * document form. Both map readers settle the sign-in provider through resolveProvider().
 */
#include "model/account/user_model.h"

#include "orvane/platform/firebase/firebase_auth.h"

#include <stdexcept>

using namespace UserMapReaders;

namespace {

namespace Key {
// The names under which the fields are stored. Reading and writing share them, so the two sides
// cannot drift apart, but changing a text makes values already stored under the old one
// unreachable.
const QString userProvider = QStringLiteral("userProvider");
const QString provider = QStringLiteral("provider");
const QString userRole = QStringLiteral("userRole");
const QString tokenBalance = QStringLiteral("tokenBalance");
const QString marketplaceEarningsUsd = QStringLiteral("marketplaceEarningsUsd");
const QString aiAccessExpiresAt = QStringLiteral("aiAccessExpiresAt");
const QString aiModelDiscountPercent = QStringLiteral("aiModelDiscountPercent");
const QString personalCursorApiKey = QStringLiteral("personalCursorApiKey");
const QString isBanned = QStringLiteral("isBanned");
const QString companyName = QStringLiteral("companyName");
const QString city = QStringLiteral("city");
const QString country = QStringLiteral("country");
const QString jobTitle = QStringLiteral("jobTitle");
const QString profileComplete = QStringLiteral("profileComplete");
const QString salesPortfolioOwnerUid = QStringLiteral("salesPortfolioOwnerUid");
const QString salesReferralClaimedAt = QStringLiteral("salesReferralClaimedAt");
const QString salesReferralCode = QStringLiteral("salesReferralCode");
const QString salesReferralCodeExpiresAt = QStringLiteral("salesReferralCodeExpiresAt");
const QString salesPortfolioMemberCount = QStringLiteral("salesPortfolioMemberCount");
const QString salesMonthKey = QStringLiteral("salesMonthKey");
const QString salesMonthPurchaseVolumeUsd = QStringLiteral("salesMonthPurchaseVolumeUsd");
const QString salesMonthDailyVolumeUsd = QStringLiteral("salesMonthDailyVolumeUsd");
const QString salesMonthlyVolumeUsd = QStringLiteral("salesMonthlyVolumeUsd");
const QString salesRepCommissionPercent = QStringLiteral("salesRepCommissionPercent");
const QString salesTeamOverrideMonthKey = QStringLiteral("salesTeamOverrideMonthKey");
const QString salesTeamOverrideMonthPurchaseVolumeUsd = QStringLiteral("salesTeamOverrideMonthPurchaseVolumeUsd");
const QString salesTeamOverrideMonthDailyVolumeUsd = QStringLiteral("salesTeamOverrideMonthDailyVolumeUsd");
const QString salesTeamOverrideMonthlyVolumeUsd = QStringLiteral("salesTeamOverrideMonthlyVolumeUsd");
const QString createdAt = QStringLiteral("createdAt");
const QString updatedAt = QStringLiteral("updatedAt");
} // namespace Key

// Stands for "no provider known": it is the fallback, and a stored "guest" may still be replaced
// by a linked account.
const QString guestProvider = QStringLiteral("guest");

// Gives messages such as "UserModel.userRole: expected a text or none". Since it never returns,
// callers may go on as if the value had passed, as requiredDate() does when it dereferences its
// parsed date.
[[noreturn]] void wrongShape(const QString& key, const char* expected)
{
    throw std::invalid_argument(QStringLiteral("UserModel.%1: expected %2").arg(key, QString::fromLatin1(expected)).toStdString());
}

// createdAt and updatedAt: required in their form's kind when present.
QDateTime requiredDate(const QVariantMap& map, const QString& key, UserMapForm form, const QDateTime& now)
{
    const QVariant value = map.value(key);
    // An absent date is filled with the given time, while a present one of the wrong kind throws.
    // readDate() would quietly give none for the latter.
    if (isNull(value))
        return now.toUTC();
    if (form == UserMapForm::document) {
        if (!isTimestamp(value) || !value.toDateTime().isValid())
            wrongShape(key, "a timestamp");
        return value.toDateTime().toUTC();
    }
    // A date-time is rejected in the local form, although readDate() would accept it there.
    if (!isText(value))
        wrongShape(key, "an ISO-8601 text");
    const std::optional<QDateTime> parsed = parseIsoDate(value.toString());
    if (!parsed)
        wrongShape(key, "an ISO-8601 text");
    return *parsed;
}

// A blank text leaves the key out altogether, so the map never holds an empty text from here, and
// readText() gives none for the missing key.
void putText(QVariantMap& map, const QString& key, const std::optional<QString>& text)
{
    if (const std::optional<QString> trimmed = trimmedOrNone(text))
        map.insert(key, *trimmed);
}

void putDate(QVariantMap& map, const QString& key, const std::optional<QDateTime>& date, UserMapForm form)
{
    if (date)
        map.insert(key, writeDate(*date, form));
}

void putVolumes(QVariantMap& map, const QString& key, const VolumeMap& volumes)
{
    // An empty map is left out; readVolumeMap() turns the missing key back into an empty map.
    if (!volumes.isEmpty())
        map.insert(key, writeVolumeMap(volumes));
}

// Dates of a staff list row: a timestamp, a date-time, or a text in ISO-8601.
std::optional<QDateTime> directoryDate(const QVariant& value)
{
    // The caller does not say which form the row is in, so the value's own type decides, and
    // anything unreadable gives none without throwing.
    if (isNull(value))
        return std::nullopt;
    if (isTimestamp(value))
        return value.toDateTime().isValid() ? std::optional(value.toDateTime().toUTC()) : std::nullopt;
    if (!value.canConvert<QString>())
        return std::nullopt;
    return parseIsoDate(value.toString());
}

} // namespace

// Uses the same blank test as putText(), so this is true exactly when toMap() would write the key
// to a document.
bool personalCursorApiKeyIsSet(const std::optional<QString>& key)
{
    return key && !key->trimmed().isEmpty();
}

QString UserModel::uid() const
{
    // A model without an identity gives an empty uid, so callers have to be ready for one.
    return userProvider ? userProvider->uid : QString();
}

// A stored provider other than "guest" wins, even over the linked accounts. With "guest" or
// nothing stored, a signed-in account that is not anonymous is searched for a Google or Apple
// link. Stored "guest" with an Apple link gives "apple"; stored "google" with the same link stays
// "google".
QString UserModel::resolveProvider(const AuthUser* user, const std::optional<QString>& stored)
{
    const QString trimmed = stored ? stored->trimmed() : QString();
    if (!trimmed.isEmpty() && trimmed != guestProvider)
        return trimmed;
    if (user && !user->isAnonymous) {
        // The first match in the account's own order decides, so with both linked, neither has a
        // fixed precedence.
        for (const orvane::platform::firebase::AuthUserInfo& info : user->providerData) {
            if (info.providerId == orvane::platform::firebase::googleProviderId)
                return QStringLiteral("google");
            if (info.providerId == orvane::platform::firebase::appleProviderId)
                return QStringLiteral("apple");
        }
    }
    return trimmed.isEmpty() ? guestProvider : trimmed;
}

UserModel UserModel::fromMap(const QVariantMap& map, UserMapForm form, const AuthUser* user, const QDateTime& now,
                             const std::optional<QString>& photoPath)
{
    // The identity and the role are checked before anything is built, and the two required dates
    // at the end. A throw at either place discards the local model, so a caller never receives a
    // half-filled one.
    const QVariant identity = map.value(Key::userProvider);
    if (identity.typeId() != QMetaType::QVariantMap)
        wrongShape(Key::userProvider, "a map");
    const QVariant role = map.value(Key::userRole);
    // A missing role is allowed and is passed on as none below; only a present value of another
    // type, such as a number, is refused.
    if (!isNull(role) && !isText(role))
        wrongShape(Key::userRole, "a text or none");

    UserModel model;
    model.userProvider = UserProvider::fromMap(identity.toMap(), form, user, now, photoPath);
    const QVariant storedProvider = map.value(Key::provider);
    // The live account can replace a stored "guest" only when reading a document. A local map gets
    // no account here, so its provider rests on the stored text alone.
    model.provider = resolveProvider(form == UserMapForm::document ? user : nullptr,
                                     isNull(storedProvider) ? std::nullopt : std::optional(storedProvider.toString()));
    model.userRole = userRoleFromString(isNull(role) ? std::nullopt : std::optional(role.toString()));

    // Unreadable or missing numbers become 0 without an error, while a text such as "250" still
    // counts as 250. No range is enforced, so a negative number comes through as it is.
    model.tokenBalance = readInt(map.value(Key::tokenBalance)).value_or(0);
    model.aiModelDiscountPercent = readInt(map.value(Key::aiModelDiscountPercent)).value_or(0);
    model.salesPortfolioMemberCount = readInt(map.value(Key::salesPortfolioMemberCount)).value_or(0);
    // Falls back to a named default and not to 0, because toMap() writes this field only for the
    // sales role and so it is often absent.
    model.salesRepCommissionPercent =
        readInt(map.value(Key::salesRepCommissionPercent)).value_or(defaultSalesRepCommissionPercent);

    model.marketplaceEarningsUsd = readDouble(map.value(Key::marketplaceEarningsUsd)).value_or(0);
    model.salesMonthPurchaseVolumeUsd = readDouble(map.value(Key::salesMonthPurchaseVolumeUsd)).value_or(0);
    model.salesTeamOverrideMonthPurchaseVolumeUsd =
        readDouble(map.value(Key::salesTeamOverrideMonthPurchaseVolumeUsd)).value_or(0);

    // These optional dates are dropped quietly when they are of the wrong kind for the form,
    // unlike the creation and update dates further down.
    model.aiAccessExpiresAt = readDate(map.value(Key::aiAccessExpiresAt), form);
    model.salesReferralClaimedAt = readDate(map.value(Key::salesReferralClaimedAt), form);
    model.salesReferralCodeExpiresAt = readDate(map.value(Key::salesReferralCodeExpiresAt), form);

    // Taken as stored: the key is the user's own and may hold spaces on purpose.
    const QVariant key = map.value(Key::personalCursorApiKey);
    // Even a blank text is kept here; personalCursorApiKeyIsSet() is the test that treats one as
    // not set.
    if (!isNull(key))
        model.personalCursorApiKey = key.toString();

    // A missing key reads as false, which toMap() relies on when it leaves out a false ban flag.
    model.isBanned = isTrue(map.value(Key::isBanned));
    model.profileComplete = isTrue(map.value(Key::profileComplete));

    model.companyName = readText(map.value(Key::companyName));
    model.city = readText(map.value(Key::city));
    model.country = readText(map.value(Key::country));
    model.jobTitle = readText(map.value(Key::jobTitle));
    model.salesPortfolioOwnerUid = readText(map.value(Key::salesPortfolioOwnerUid));
    model.salesReferralCode = readText(map.value(Key::salesReferralCode));
    model.salesMonthKey = readText(map.value(Key::salesMonthKey));
    model.salesTeamOverrideMonthKey = readText(map.value(Key::salesTeamOverrideMonthKey));

    model.salesMonthDailyVolumeUsd = readVolumeMap(map.value(Key::salesMonthDailyVolumeUsd));
    model.salesMonthlyVolumeUsd = readVolumeMap(map.value(Key::salesMonthlyVolumeUsd));
    model.salesTeamOverrideMonthDailyVolumeUsd = readVolumeMap(map.value(Key::salesTeamOverrideMonthDailyVolumeUsd));
    model.salesTeamOverrideMonthlyVolumeUsd = readVolumeMap(map.value(Key::salesTeamOverrideMonthlyVolumeUsd));

    // The strict part again: both default to the given time when absent but throw when malformed.
    model.createdAt = requiredDate(map, Key::createdAt, form, now);
    model.updatedAt = requiredDate(map, Key::updatedAt, form, now);
    return model;
}

UserModel UserModel::signUp(const AuthUser& user, const QDateTime& now, const std::optional<QString>& photoPath)
{
    // The fields not set below keep the defaults of the class. The provider is set directly,
    // without resolveProvider(), and both dates take the same moment, so a new record has equal
    // creation and update times.
    UserModel model;
    model.userProvider = UserProvider::signUp(user, photoPath);
    model.provider = QStringLiteral("google");
    model.userRole = UserRole::member;
    model.tokenBalance = 0;
    model.createdAt = now.toUTC();
    model.updatedAt = now.toUTC();
    return model;
}

// Reads a row in which any field may be missing or of another type. The sales fields, the
// marketplace earnings, the discount and the AI access date are not read, so the model keeps its
// defaults for them even if the row has values.
UserModel UserModel::fromDirectoryMap(const QVariantMap& map, const QDateTime& fallbackTime)
{
    const QVariant identityValue = map.value(Key::userProvider);
    // An identity that is not a map is treated as an empty one, so each identity field takes its
    // own fallback.
    const QVariantMap identity =
        identityValue.typeId() == QMetaType::QVariantMap ? identityValue.toMap() : QVariantMap();

    UserProvider provider;
    // The row's own uid comes first, then the one inside the identity, and an empty text if
    // neither is readable.
    provider.uid = readText(map.value(QStringLiteral("uid")))
                       .value_or(readText(identity.value(QStringLiteral("uid"))).value_or(QString()));
    provider.displayName =
        readText(identity.value(QStringLiteral("displayName"))).value_or(UserProvider::defaultDisplayName);
    provider.email = readText(identity.value(QStringLiteral("email")));
    provider.phoneNumber = readText(identity.value(QStringLiteral("phoneNumber")));
    provider.photoURL = readText(identity.value(QStringLiteral("photoURL")));
    provider.photoPath = readText(identity.value(QStringLiteral("photoPath")));
    provider.emailVerified = isTrue(identity.value(QStringLiteral("emailVerified")));
    provider.isAnonymous = isTrue(identity.value(QStringLiteral("isAnonymous")));
    provider.creationTime = directoryDate(identity.value(QStringLiteral("creationTime")));
    provider.lastSignInTime = directoryDate(identity.value(QStringLiteral("lastSignInTime")));
    provider.lastAutoSignInTime = directoryDate(identity.value(QStringLiteral("lastAutoSignInTime")));

    UserModel model;
    model.userProvider = provider;
    // No account is passed, so a blank provider ends as "guest".
    model.provider = resolveProvider(nullptr, readText(map.value(Key::provider)));
    const QVariant role = map.value(Key::userRole);
    // A role that is not a text counts as none here, where fromMap() would throw.
    model.userRole = userRoleFromString(isText(role) ? std::optional(role.toString()) : std::nullopt);
    model.tokenBalance = readInt(map.value(Key::tokenBalance)).value_or(0);
    model.personalCursorApiKey = readText(map.value(Key::personalCursorApiKey));
    model.isBanned = isTrue(map.value(Key::isBanned));
    model.companyName = readText(map.value(Key::companyName));
    model.city = readText(map.value(Key::city));
    model.country = readText(map.value(Key::country));
    model.jobTitle = readText(map.value(Key::jobTitle));
    model.profileComplete = isTrue(map.value(Key::profileComplete));
    // A missing or unreadable date takes the fallback time, so one bad row does not stop the
    // reading of a list.
    model.createdAt = directoryDate(map.value(Key::createdAt)).value_or(fallbackTime.toUTC());
    model.updatedAt = directoryDate(map.value(Key::updatedAt)).value_or(fallbackTime.toUTC());
    return model;
}

// Some keys are always written and others only when they hold something; each omitted one matches
// what fromMap() assumes for a missing key. A model without an identity is written with a null
// there, which fromMap() refuses, so such a map cannot be read back.
QVariantMap UserModel::toMap(UserMapForm form) const
{
    QVariantMap map;
    map.insert(Key::userProvider, userProvider ? QVariant(userProvider->toMap(form)) : QVariant());
    map.insert(Key::provider, provider);
    map.insert(Key::userRole, userRoleText(userRole));
    map.insert(Key::tokenBalance, tokenBalance);
    map.insert(Key::marketplaceEarningsUsd, marketplaceEarningsUsd);
    putDate(map, Key::aiAccessExpiresAt, aiAccessExpiresAt, form);
    map.insert(Key::aiModelDiscountPercent, aiModelDiscountPercent);
    // The key goes into the document form only, so a model restored from a local map written here
    // comes back without it.
    if (form == UserMapForm::document)
        putText(map, Key::personalCursorApiKey, personalCursorApiKey);
    // Written only when true; a missing flag reads as false.
    if (isBanned)
        map.insert(Key::isBanned, true);
    putText(map, Key::companyName, companyName);
    putText(map, Key::city, city);
    putText(map, Key::country, country);
    putText(map, Key::jobTitle, jobTitle);
    map.insert(Key::profileComplete, profileComplete);
    putText(map, Key::salesPortfolioOwnerUid, salesPortfolioOwnerUid);
    putDate(map, Key::salesReferralClaimedAt, salesReferralClaimedAt, form);
    putText(map, Key::salesReferralCode, salesReferralCode);
    putDate(map, Key::salesReferralCodeExpiresAt, salesReferralCodeExpiresAt, form);
    // Zero and negative counts are left out and read back as 0. The two purchase volumes below
    // follow the same rule.
    if (salesPortfolioMemberCount > 0)
        map.insert(Key::salesPortfolioMemberCount, salesPortfolioMemberCount);
    putText(map, Key::salesMonthKey, salesMonthKey);
    if (salesMonthPurchaseVolumeUsd > 0)
        map.insert(Key::salesMonthPurchaseVolumeUsd, salesMonthPurchaseVolumeUsd);
    putVolumes(map, Key::salesMonthDailyVolumeUsd, salesMonthDailyVolumeUsd);
    putVolumes(map, Key::salesMonthlyVolumeUsd, salesMonthlyVolumeUsd);
    // For every other role the percentage is dropped, so reading the map back gives the default
    // and not the value held here.
    if (userRole == UserRole::sales)
        map.insert(Key::salesRepCommissionPercent, salesRepCommissionPercent);
    putText(map, Key::salesTeamOverrideMonthKey, salesTeamOverrideMonthKey);
    if (salesTeamOverrideMonthPurchaseVolumeUsd > 0)
        map.insert(Key::salesTeamOverrideMonthPurchaseVolumeUsd, salesTeamOverrideMonthPurchaseVolumeUsd);
    putVolumes(map, Key::salesTeamOverrideMonthDailyVolumeUsd, salesTeamOverrideMonthDailyVolumeUsd);
    putVolumes(map, Key::salesTeamOverrideMonthlyVolumeUsd, salesTeamOverrideMonthlyVolumeUsd);
    // The two dates are always present and in the kind their form demands, so requiredDate()
    // accepts them when the map is read again.
    map.insert(Key::createdAt, writeDate(createdAt, form));
    map.insert(Key::updatedAt, writeDate(updatedAt, form));
    return map;
}

QVariantMap UserModel::toClientWriteMap() const
{
    // The list decides what may pass: role, balance, ban flag, API key and sales figures stay out,
    // and a field newly added to toMap() stays out too until it is named here.
    static const QStringList clientKeys = {Key::userProvider, Key::provider,  Key::companyName,
                                           Key::city,         Key::country,   Key::jobTitle,
                                           Key::profileComplete, Key::createdAt, Key::updatedAt};
    const QVariantMap full = toMap(UserMapForm::document);
    QVariantMap map;
    // Optional fields that toMap() left out are skipped and not written as null, so a blank city
    // gives no "city" key at all.
    for (const QString& key : clientKeys)
        if (full.contains(key))
            map.insert(key, full.value(key));
    return map;
}

QString UserModel::toString() const
{
    QVariantMap map = toMap(UserMapForm::document);
    // Removed before the text is made, so the user's key does not end up wherever the diagnostic
    // text is printed.
    map.remove(Key::personalCursorApiKey);
    return diagnosticText(map);
}
