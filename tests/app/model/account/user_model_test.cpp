/*
 * Checks how a UserModel is parsed from its local and document map forms, written back to them,
 * and built for a new sign-up or a directory row. Small builders at the top give a valid
 * authentication user, identity and document; the tests swap single values in these and pass them
 * through readLocal() or readDocument(), so a failure points at the value that was swapped. The
 * current time is an argument to the parsing calls, which lets fixed dates be compared exactly.
 * The writing tests start from fullModel(), whose padded and blank fields show what toMap() trims
 * or leaves out.
 */
#include "model/account/user_model.h"

#include "orvane/platform/firebase/firebase_auth.h"

#include <gtest/gtest.h>

#include <stdexcept>

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// UserModel and not in the anonymous one below. It prints through toString(), which the tests
// further down require to keep the personal API key out of the text.
void PrintTo(const UserModel& model, std::ostream* os)
{
    *os << model.toString().toStdString();
}

namespace {

using orvane::platform::firebase::AuthUser;
using orvane::platform::firebase::AuthUserInfo;

const QDateTime now(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
// The 250 milliseconds matter: the local form writes this date as text, and the test of the
// written keys expects the ".250" to survive.
const QDateTime created(QDate(2025, 5, 4), QTime(8, 0, 1, 250), Qt::UTC);

// A complete authentication user. Its values differ from those in localIdentity(), such as "Auth
// Name" against "Ann", so a test can tell which source a field was taken from.
AuthUser authUser()
{
    AuthUser user;
    user.uid = QStringLiteral("u1");
    user.displayName = QStringLiteral("Auth Name");
    user.email = QStringLiteral("auth@example.com");
    user.emailVerified = true;
    user.photoURL = QStringLiteral("https://photos.example/auth.png");
    user.phoneNumber = QStringLiteral("+15550100");
    // The google.com entry is what makes provider resolve to "google" in the document and sign-up
    // tests.
    user.providerData = {AuthUserInfo{QStringLiteral("google.com"), QStringLiteral("g1")}};
    user.creationTime = created;
    user.lastSignInTime = now.addDays(-1);
    return user;
}

// The smallest identity the tests use for the local form. WrongShapesFail shows that reading
// throws once uid or isAnonymous is missing, or displayName is not text.
QVariantMap localIdentity()
{
    return {{"uid", "u1"}, {"displayName", "Ann"}, {"isAnonymous", false}, {"email", "ann@example.com"},
            {"emailVerified", true}};
}

// Entries in extra replace those of the same key, because QVariantMap::insert overwrites. A test
// can therefore swap the whole userProvider as well as add a field.
QVariantMap localDoc(QVariantMap extra = {})
{
    QVariantMap doc{{"userProvider", localIdentity()}, {"provider", "google"}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        doc.insert(it.key(), it.value());
    return doc;
}

// The local form is read without an authentication user and without a photo path, so what the
// model holds comes from the map, the time passed in, or defaults.
UserModel readLocal(const QVariantMap& doc)
{
    return UserModel::fromMap(doc, UserMapForm::local, nullptr, now, std::nullopt);
}

// The document form needs an authentication user, passed by address. When the default argument is
// used, that temporary lives until the end of the calling expression and so outlasts the fromMap()
// call.
UserModel readDocument(const QVariantMap& doc, const AuthUser& user = authUser())
{
    return UserModel::fromMap(doc, UserMapForm::document, &user, now, QStringLiteral("/tmp/photo.png"));
}

TEST(UserRole, StoredTextsAreFoldedAndUnknownWordsAreMembers)
{
    // Only letter case is folded. "SalesManager" matches, but "sales manager" with a space inside
    // is an unknown word and becomes member, as do the empty text and no text.
    const std::pair<std::optional<QString>, UserRole> rows[] = {
        {QStringLiteral("superadmin"), UserRole::superAdmin}, {QStringLiteral("SuperAdmin"), UserRole::superAdmin},
        {QStringLiteral("ADMIN"), UserRole::admin},           {QStringLiteral("accountant"), UserRole::accountant},
        {QStringLiteral("Dev"), UserRole::dev},               {QStringLiteral("salesmanager"), UserRole::salesManager},
        {QStringLiteral("SalesManager"), UserRole::salesManager}, {QStringLiteral("SALES"), UserRole::sales},
        {QStringLiteral("sales manager"), UserRole::member},  {QStringLiteral("owner"), UserRole::member},
        {QStringLiteral(""), UserRole::member},               {std::nullopt, UserRole::member},
    };
    for (const auto& [text, role] : rows)
        EXPECT_EQ(userRoleFromString(text), role) << qPrintable(text.value_or("<none>"));
    EXPECT_EQ(userRoleText(UserRole::member), "member");
    EXPECT_EQ(userRoleText(UserRole::salesManager), "salesmanager");
    EXPECT_EQ(readLocal(localDoc({{"userRole", "SalesManager"}})).userRole, UserRole::salesManager);
    EXPECT_EQ(readLocal(localDoc()).userRole, UserRole::member);
}

TEST(UserModelFromMap, NumbersAreReadLeniently)
{
    // One stored value is read twice, as a whole number for tokenBalance and as a double for
    // marketplaceEarningsUsd, so each row gives both results.
    struct Row {
        QVariant stored; // invalid: key absent
        qint64 tokens;
        double earnings;
    };
    // Fractions are cut toward zero: 12.9 gives 12 and -3.7 gives -3. Text has to be a whole
    // number to count as tokens, so "2.5" gives 0 there but 2.5 as earnings. Booleans and lists
    // read as 0 in both.
    const Row rows[] = {
        {QVariant(), 0, 0.0},
        {QVariant(qint64(12)), 12, 12.0},
        {QVariant(12.9), 12, 12.9},
        {QVariant(-3.7), -3, -3.7},
        {QVariant(QStringLiteral("42")), 42, 42.0},
        {QVariant(QStringLiteral(" 7 ")), 7, 7.0},
        {QVariant(QStringLiteral("2.5")), 0, 2.5},
        {QVariant(QStringLiteral("4x")), 0, 0.0},
        {QVariant(true), 0, 0.0},
        {QVariant(QVariantList{1}), 0, 0.0},
    };
    for (const Row& row : rows) {
        QVariantMap extra;
        // An invalid variant leaves extra empty, so the first row tests a document without the two
        // keys, not one with null values.
        if (row.stored.isValid())
            extra = {{"tokenBalance", row.stored}, {"marketplaceEarningsUsd", row.stored}};
        const UserModel model = readLocal(localDoc(extra));
        EXPECT_EQ(model.tokenBalance, row.tokens) << qPrintable(row.stored.toString());
        EXPECT_DOUBLE_EQ(model.marketplaceEarningsUsd, row.earnings) << qPrintable(row.stored.toString());
    }
    // The commission falls back to 5, not 0, both when the key is absent and when its text is not
    // a number.
    EXPECT_EQ(readLocal(localDoc()).salesRepCommissionPercent, 5);
    EXPECT_EQ(readLocal(localDoc({{"salesRepCommissionPercent", "8"}})).salesRepCommissionPercent, 8);
    EXPECT_EQ(readLocal(localDoc({{"salesRepCommissionPercent", "eight"}})).salesRepCommissionPercent, 5);
}

TEST(UserModelFromMap, VolumeMapsKeepReadableEntriesOnly)
{
    // An unreadable entry is dropped alone: "n/a" goes while the two other days stay. A value that
    // is not a map at all gives an empty map and does not throw.
    const UserModel model = readLocal(localDoc({
        {"salesMonthDailyVolumeUsd", QVariantMap{{"2026-03-01", 1}, {"2026-03-02", "2.5"}, {"2026-03-03", "n/a"}}},
        {"salesMonthlyVolumeUsd", "not a map"},
    }));
    EXPECT_EQ(model.salesMonthDailyVolumeUsd, (VolumeMap{{"2026-03-01", 1.0}, {"2026-03-02", 2.5}}));
    EXPECT_TRUE(model.salesMonthlyVolumeUsd.isEmpty());
}

TEST(UserModelFromMap, ContactEmailIsNormalisedAndPrivateRelayAddressesAreDropped)
{
    struct Row {
        QVariant stored;
        std::optional<QString> email;
        bool verified;
    };
    // The verified flag follows the address. localIdentity() says emailVerified is true, yet the
    // flag reads false in the rows where the address is dropped or blank.
    const Row rows[] = {
        {QStringLiteral("  Ann@Example.COM "), QStringLiteral("ann@example.com"), true},
        {QStringLiteral("x1y2@privaterelay.appleid.com"), std::nullopt, false},
        {QStringLiteral("X1Y2@PrivateRelay.AppleID.com"), std::nullopt, false},
        {QStringLiteral("   "), std::nullopt, false},
        {QVariant(), std::nullopt, false},
    };
    for (const Row& row : rows) {
        QVariantMap identity = localIdentity();
        // The last row stores a null value under the key; the key itself is still present.
        identity.insert("email", row.stored);
        const UserModel model = readLocal(localDoc({{"userProvider", identity}}));
        EXPECT_EQ(model.userProvider->email, row.email) << qPrintable(row.stored.toString());
        EXPECT_EQ(model.userProvider->emailVerified, row.verified) << qPrintable(row.stored.toString());
    }
    // The document form falls back to the authentication user's address.
    QVariantMap identity{{"email", "x@privaterelay.appleid.com"}, {"emailVerified", true}};
    EXPECT_EQ(readDocument({{"userProvider", identity}}).userProvider->email, "auth@example.com");
    // With a relay address in the authentication user too, there is nothing left to fall back to.
    // The address is none and the flag is false, although both sources say verified.
    AuthUser relayed = authUser();
    relayed.email = QStringLiteral("y@privaterelay.appleid.com");
    const UserModel none = readDocument({{"userProvider", identity}}, relayed);
    EXPECT_EQ(none.userProvider->email, std::nullopt);
    EXPECT_FALSE(none.userProvider->emailVerified);
    EXPECT_TRUE(UserProvider::isApplePrivateRelayEmail(QStringLiteral(" A@PRIVATERELAY.APPLEID.COM")));
    EXPECT_FALSE(UserProvider::isUsableContactEmail(std::nullopt));
}

TEST(UserModelFromMap, DocumentFormIdentityPrefersTheStoreThenTheAuthenticationUser)
{
    // The stored uid is ignored in favour of the authentication user's, so a document cannot
    // change whose identity it is. The stored name and phone number win, but are trimmed.
    const UserModel stored = readDocument({{"userProvider", QVariantMap{{"uid", "spoofed"},
                                                                        {"displayName", "  Stored  "},
                                                                        {"photoURL", QVariant()},
                                                                        {"phoneNumber", " +4420 "}}}});
    const UserProvider& identity = *stored.userProvider;
    EXPECT_EQ(identity.uid, "u1");
    EXPECT_EQ(identity.displayName, "Stored");
    EXPECT_EQ(identity.photoURL, std::nullopt); // a stored none stays none
    EXPECT_EQ(identity.phoneNumber, "+4420");
    EXPECT_EQ(identity.photoPath, "/tmp/photo.png");
    EXPECT_EQ(identity.creationTime, created);
    EXPECT_EQ(identity.lastAutoSignInTime, now);
    EXPECT_EQ(stored.provider, "google"); // from the linked Google sign-in
    EXPECT_EQ(stored.createdAt, now);    // absent dates take the current time

    // A blank name counts as absent and falls back. photoURL is missing here, so the
    // authentication user's is taken, unlike the stored null above, which stays none.
    const UserModel fallback = readDocument({{"userProvider", QVariantMap{{"displayName", "   "}}}});
    EXPECT_EQ(fallback.userProvider->displayName, "Auth Name");
    EXPECT_EQ(fallback.userProvider->photoURL, "https://photos.example/auth.png");
    AuthUser nameless = authUser();
    // With no name in either source the last resort is the fixed text "User".
    nameless.displayName.reset();
    EXPECT_EQ(readDocument({{"userProvider", QVariantMap{}}}, nameless).userProvider->displayName, "User");
}

TEST(UserModelFromMap, WrongShapesFail)
{
    const QVariantMap withoutUid{{"displayName", "Ann"}, {"isAnonymous", false}};
    const QVariantMap numericName{{"uid", "u1"}, {"displayName", 7}, {"isAnonymous", false}};
    const QVariantMap noAnonymousFlag{{"uid", "u1"}, {"displayName", "Ann"}};
    // The list goes under photoURL; this identity has no phone number at all.
    QVariantMap listPhone = localIdentity();
    listPhone.insert("photoURL", QVariantList{});
    // The identity rows leave out or mistype one thing each. The date rows show that createdAt and
    // updatedAt are strict in the local form: they must be ISO text when present.
    const std::pair<const char*, QVariantMap> local[] = {
        {"no identity", {{"provider", "google"}}},
        {"identity not a map", {{"userProvider", "u1"}}},
        {"role not a text", localDoc({{"userRole", 3}})},
        {"uid missing", {{"userProvider", withoutUid}}},
        {"display name not a text", {{"userProvider", numericName}}},
        {"anonymous flag missing", {{"userProvider", noAnonymousFlag}}},
        {"photo address a list", {{"userProvider", listPhone}}},
        {"creation date not ISO", localDoc({{"createdAt", "yesterday"}})},
        {"update date a number", localDoc({{"updatedAt", 12}})},
    };
    for (const auto& [what, doc] : local)
        EXPECT_THROW(readLocal(doc), std::invalid_argument) << what;
    // An ISO text, which the local form accepts for createdAt, is refused in the document form,
    // where toMap() writes a date value.
    EXPECT_THROW(readDocument({{"userProvider", QVariantMap{}}, {"createdAt", "2026-01-01T00:00:00Z"}}),
                 std::invalid_argument);
    // The document form without an authentication user throws, even though the map itself is
    // readable.
    EXPECT_THROW(UserModel::fromMap(localDoc(), UserMapForm::document, nullptr, now, std::nullopt),
                 std::invalid_argument);
    // Optional dates that do not read are none, not failures.
    EXPECT_EQ(readLocal(localDoc({{"aiAccessExpiresAt", "soon"}})).aiAccessExpiresAt, std::nullopt);
}

// The padded key and company name, the blank city and the salesManager role are chosen for what
// toMap() does with them. Tidying these values would empty several checks below of meaning.
UserModel fullModel()
{
    UserModel model = readLocal(localDoc());
    model.userRole = UserRole::salesManager;
    model.tokenBalance = 900;
    model.personalCursorApiKey = QStringLiteral("  key-123  ");
    model.companyName = QStringLiteral("  Acme  ");
    model.city = QStringLiteral("   ");
    model.aiAccessExpiresAt = now.addDays(30);
    model.salesMonthKey = QStringLiteral("2026-03");
    model.salesMonthDailyVolumeUsd = {{"2026-03-01", 10.0}};
    model.createdAt = created;
    model.updatedAt = now;
    return model;
}

TEST(UserModelToMap, EachFormWritesItsKeys)
{
    const UserModel model = fullModel();
    const QVariantMap document = model.toMap(UserMapForm::document);
    const QVariantMap local = model.toMap(UserMapForm::local);

    // The personal API key goes to the document form, trimmed, and is left out of the local form.
    EXPECT_EQ(document.value("personalCursorApiKey"), "key-123");
    EXPECT_FALSE(local.contains("personalCursorApiKey"));
    EXPECT_EQ(document.value("companyName"), "Acme");
    EXPECT_FALSE(document.contains("city")); // blank
    EXPECT_FALSE(document.contains("isBanned"));
    EXPECT_EQ(document.value("profileComplete"), false);
    EXPECT_FALSE(document.contains("salesRepCommissionPercent")); // only for sales
    EXPECT_FALSE(document.contains("salesPortfolioMemberCount"));
    EXPECT_EQ(document.value("userRole"), "salesmanager");
    EXPECT_EQ(document.value("createdAt").toDateTime(), created);
    EXPECT_EQ(local.value("createdAt"), "2025-05-04T08:00:01.250Z");
    // localIdentity() supplies five entries but 11 are written, so those without a supplied value
    // appear in the map too.
    EXPECT_EQ(local.value("userProvider").toMap().size(), 11);

    // The same model as a sales rep now writes the commission, which the sales manager above does
    // not. isBanned is written once it is true.
    UserModel rep = model;
    rep.userRole = UserRole::sales;
    rep.isBanned = true;
    EXPECT_EQ(rep.toMap(UserMapForm::document).value("salesRepCommissionPercent"), 5);
    EXPECT_EQ(rep.toMap(UserMapForm::document).value("isBanned"), true);

    // The client's own writes carry the identity, the profile and the dates only.
    const QStringList clientKeys = model.toClientWriteMap().keys();
    // QVariantMap keeps its keys sorted, so the expected list must stay in alphabetical order.
    // Role, token balance and API key are set in the model and still must not appear.
    EXPECT_EQ(clientKeys, (QStringList{"companyName", "createdAt", "profileComplete", "provider", "updatedAt",
                                       "userProvider"}));
    EXPECT_FALSE(rep.toClientWriteMap().contains("isBanned"));

    EXPECT_FALSE(model.toString().contains("key-123"));
    EXPECT_TRUE(model.toString().contains("Acme"));
}

TEST(UserModelToMap, TheLocalFormReadsBackAndOldCopiesWithAKeyStillRead)
{
    // Equality after a round trip holds only for values toMap() keeps as they are, so the three it
    // would drop or trim are changed first.
    UserModel model = fullModel();
    model.personalCursorApiKey.reset();
    model.companyName = QStringLiteral("Acme"); // written trimmed
    model.city.reset();                        // blank: not written
    EXPECT_EQ(readLocal(model.toMap(UserMapForm::local)), model);

    // A local copy that does hold a key is still read, and the key comes back with its spaces,
    // since trimming happens on writing.
    QVariantMap old = fullModel().toMap(UserMapForm::local);
    old.insert("personalCursorApiKey", " stored key ");
    EXPECT_EQ(readLocal(old).personalCursorApiKey, " stored key ");
    EXPECT_TRUE(personalCursorApiKeyIsSet(QStringLiteral(" k ")));
    EXPECT_FALSE(personalCursorApiKeyIsSet(QStringLiteral("   ")));
    EXPECT_FALSE(personalCursorApiKeyIsSet(std::nullopt));
}

TEST(UserModel, ResolveProvider)
{
    AuthUser appleOnly = authUser();
    appleOnly.providerData = {AuthUserInfo{QStringLiteral("apple.com"), QStringLiteral("a1")}};
    AuthUser anonymous = authUser();
    anonymous.isAnonymous = true;
    const AuthUser google = authUser();
    struct Row {
        const AuthUser* user;
        std::optional<QString> stored;
        QString expected;
    };
    // A stored "guest" gives way to a linked sign-in, but a stored "email" wins over the linked
    // Apple one. Without a user the trimmed stored text is used, and blank text or none gives
    // "guest". An anonymous user is "guest" despite the Google entry it keeps from authUser().
    const Row rows[] = {
        {&appleOnly, QStringLiteral("guest"), "apple"},
        {&google, QStringLiteral(" guest "), "google"},
        {&appleOnly, QStringLiteral("email"), "email"},
        {nullptr, QStringLiteral(" google "), "google"},
        {&anonymous, std::nullopt, "guest"},
        {&anonymous, QStringLiteral("guest"), "guest"},
        {nullptr, QStringLiteral("  "), "guest"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(UserModel::resolveProvider(row.user, row.stored), row.expected)
            << qPrintable(row.stored.value_or("<none>"));
}

TEST(UserModel, SignUpHasTheDefaultsOfANewAccount)
{
    // The padded, mixed-case address shows that sign-up normalises it as fromMap() does. No
    // automatic sign-in has happened yet, so that time is none, while the document form sets it to
    // the current time.
    AuthUser user = authUser();
    user.email = QStringLiteral(" New@Example.com ");
    const UserModel model = UserModel::signUp(user, now, std::nullopt);
    EXPECT_EQ(model.provider, "google");
    EXPECT_EQ(model.userRole, UserRole::member);
    EXPECT_EQ(model.tokenBalance, 0);
    EXPECT_EQ(model.createdAt, now);
    EXPECT_EQ(model.userProvider->email, "new@example.com");
    EXPECT_TRUE(model.userProvider->emailVerified);
    EXPECT_EQ(model.userProvider->lastAutoSignInTime, std::nullopt);
}

TEST(UserModel, DirectoryRowsNeverFailOnTypes)
{
    const QDateTime when(QDate(2026, 2, 2), QTime(10, 0), Qt::UTC);
    // Directory rows take a date either as ISO text or as a date value, and both must give the
    // same moment. The wrongly typed role and balance become defaults where fromMap() would throw
    // for the role.
    for (const QVariant& date : {QVariant(QStringLiteral("2026-02-02T10:00:00Z")), QVariant(when)}) {
        const UserModel model = UserModel::fromDirectoryMap(
            {{"uid", "row1"},
             {"createdAt", date},
             {"userRole", 5},
             {"tokenBalance", "x"},
             {"userProvider", QVariantMap{{"email", " Mixed@Case.com "}, {"creationTime", date}}}},
            now);
        EXPECT_EQ(model.createdAt, when);
        EXPECT_EQ(model.userProvider->creationTime, when);
        EXPECT_EQ(model.updatedAt, now);
        EXPECT_EQ(model.userProvider->email, "Mixed@Case.com"); // trimmed only
        EXPECT_EQ(model.userRole, UserRole::member);
        EXPECT_EQ(model.tokenBalance, 0);
    }
    // An unreadable identity still yields a userProvider with default values, so the pointer-like
    // access below has something to read.
    const UserModel empty = UserModel::fromDirectoryMap({{"userProvider", "garbage"}}, now);
    EXPECT_EQ(empty.uid(), "");
    EXPECT_EQ(empty.userProvider->displayName, "User");
    EXPECT_EQ(empty.provider, "guest");
}

} // namespace
