// Completeness rules, the phone split, and the saving steps against the
// embedded backend (the network clock is the endpoint server's Date header on
// the test's FakeClock).

#include "controller/app_controllers/app_controllers.h"
#include "remote/services/services.h"
#include "services/account/account_profile_setup_helper.h"

#include "support/profile_backend_fixture.h"
#include "services/account/email_verification_code_store.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/recording_http_server.h"
#include "infra/locale/get_storage_helper.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

UserModel completeUser()
{
    UserModel user;
    user.provider = QStringLiteral("google");
    UserProvider identity;
    identity.uid = QStringLiteral("u1");
    identity.displayName = QStringLiteral("Ada");
    identity.email = QStringLiteral("ada@example.com");
    identity.emailVerified = true;
    identity.phoneNumber = QStringLiteral("+447400123456");
    user.userProvider = identity;
    user.country = QStringLiteral("United Kingdom");
    user.companyName = QStringLiteral("Analytical Engines");
    return user;
}

// The refusal message of a failed helper call, or "ok".
QString outcomeOf(QCoro::Task<void> task)
{
    try {
        runLoopbackTask(std::move(task));
        return QStringLiteral("ok");
    } catch (const AccountProfileSetupException& refusal) {
        return refusal.message();
    }
}

} // namespace

TEST(AccountProfileSetupHelperRules, StepsAndCompletenessFollowThePresentFields)
{
    using H = AccountProfileSetupHelper;
    const struct {
        const char* name;
        std::function<void(UserModel&)> change;
        bool personal, company, email, phone, complete;
    } cases[] = {
        {"complete", [](UserModel&) {}, true, true, true, true, true},
        {"blank name", [](UserModel& u) { u.userProvider->displayName = "  "; }, false, true, true, true, false},
        {"blank country", [](UserModel& u) { u.country = " "; }, false, true, true, true, false},
        {"no company", [](UserModel& u) { u.companyName.reset(); }, true, false, true, true, false},
        {"unverified email", [](UserModel& u) { u.userProvider->emailVerified = false; }, true, true, false, true, false},
        {"verified private relay",
         [](UserModel& u) { u.userProvider->email = "x1@privaterelay.appleid.com"; }, true, true, false, true, false},
        {"blank phone", [](UserModel& u) { u.userProvider->phoneNumber = " "; }, true, true, true, false, false},
        {"no city or job title", [](UserModel& u) { u.city.reset(); u.jobTitle.reset(); }, true, true, true, true, true},
    };
    for (const auto& c : cases) {
        UserModel user = completeUser();
        c.change(user);
        EXPECT_EQ(H::isPersonalStepComplete(user), c.personal) << c.name;
        EXPECT_EQ(H::isCompanyStepComplete(user), c.company) << c.name;
        EXPECT_EQ(H::isEmailStepComplete(user), c.email) << c.name;
        EXPECT_EQ(H::hasPhoneNumber(user), c.phone) << c.name;
        EXPECT_EQ(H::isMissingPhone(user), !c.phone) << c.name;
        EXPECT_EQ(H::isProfileComplete(user), c.complete) << c.name;
    }
}

TEST(AccountProfileSetupHelperRules, NeedsSetupUnlessCompleteAndMarkedOrGuestOrAnonymous)
{
    using H = AccountProfileSetupHelper;
    EXPECT_FALSE(H::needsProfileSetup(std::optional<UserModel>()));

    UserModel user = completeUser();
    EXPECT_TRUE(H::needsProfileSetup(user)) << "complete data, flag still false: the wizard once more";
    user.profileComplete = true;
    EXPECT_FALSE(H::needsProfileSetup(user));
    user.companyName.reset();
    EXPECT_TRUE(H::needsProfileSetup(user)) << "marked complete, data incomplete";

    UserModel guest;
    guest.provider = QStringLiteral("guest");
    EXPECT_FALSE(H::needsProfileSetup(guest));
    UserModel anonymous;
    anonymous.provider = QStringLiteral("google");
    anonymous.userProvider = UserProvider{};
    anonymous.userProvider->isAnonymous = true;
    EXPECT_FALSE(H::needsProfileSetup(anonymous));
}

TEST(AccountProfileSetupHelperRules, SplitsStoredNumbersAndFallsBackToTryingDialCodes)
{
    const struct {
        std::optional<QString> stored;
        SplitPhoneNumber expected;
    } cases[] = {
        {std::nullopt, {"+", "US", ""}},
        {QStringLiteral("   "), {"+", "US", ""}},
        {QStringLiteral("+447400123456"), {"+44", "GB", "7400123456"}},
        {QStringLiteral("+447797712345"), {"+44", "JE", "7797712345"}},
        {QStringLiteral("+1 (201) 555-0123"), {"+1", "US", "2015550123"}},
        // Not an international number: dial codes of 3, 2 and 1 digits are tried.
        {QStringLiteral("46701234567"), {"+46", "SE", "701234567"}},
        {QStringLiteral("tel 44-7400-123456"), {"+44", "GB", "7400123456"}},
        // Nothing fits: the digits as the local number.
        {QStringLiteral("12"), {"+", "US", "12"}},
        {QStringLiteral("abc"), {"+", "US", ""}},
    };
    for (const auto& c : cases) {
        const SplitPhoneNumber split = AccountProfileSetupHelper::splitPhoneNumber(c.stored);
        EXPECT_EQ(split.dialCode, c.expected.dialCode) << c.stored.value_or("<none>").toStdString();
        EXPECT_EQ(split.isoCode, c.expected.isoCode) << c.stored.value_or("<none>").toStdString();
        EXPECT_EQ(split.nationalNumber, c.expected.nationalNumber) << c.stored.value_or("<none>").toStdString();
    }
}

TEST(AccountProfileSetupHelperRules, EmailShape)
{
    for (const char* good : {"a@b.co", "first.last@sub.example.org", "x+tag@y.z"})
        EXPECT_TRUE(AccountProfileSetupHelper::isValidEmail(good)) << good;
    for (const char* bad : {"", "a@b", "@b.co", "a@.co", "a b@c.de", "a@@b.co", "a@b.", "ab.co"})
        EXPECT_FALSE(AccountProfileSetupHelper::isValidEmail(bad)) << bad;
}

// --- Against the embedded backend ----------------------------------------------

using ProfileSetup = ProfileBackendFixture;

TEST_F(ProfileSetup, EveryRefusalNeedsASignedInUser)
{
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::savePersonalDetails("", "Sweden", "Ada")), "You are not signed in.");
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::saveCompanyDetails("Orvane", "")), "You are not signed in.");
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), "a@b.co")), "You are not signed in.");
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::savePhoneNumber("+46", "Sweden", "SE", "0701234567")),
              "You are not signed in.");
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::finalizeProfile(appContainer().read(backendServices))), "You are not signed in.");
    EXPECT_THROW(runLoopbackTask(AccountProfileSetupHelper::verifyEmailCode(appContainer().read(backendServices), "12345", "a@b.co")), AccountProfileSetupException);
}

TEST_F(ProfileSetup, SavesDetailsTrimmedStampedWithTheNetworkClockAndNotifies)
{
    const QString uid = signIn("ada@example.com");
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::savePersonalDetails("London", "United Kingdom", "   ")),
              "Name and country are required.");
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::saveCompanyDetails(" ", "CEO")), "Company is required.");
    EXPECT_EQ(notifications, 0);

    clock.advance(90s);
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::savePersonalDetails("   ", " United Kingdom ", " Ada King ")), "ok");
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::saveCompanyDetails(" Analytical Engines ", " ")), "ok");
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(auth->displayName, "Ada King") << "the authentication account's name follows";

    const QVariantMap stored = storedUser();
    EXPECT_EQ(stored.value("country").toString(), "United Kingdom");
    EXPECT_FALSE(stored.contains("city")) << "a city of blanks is stored as no city";
    EXPECT_EQ(stored.value("companyName").toString(), "Analytical Engines");
    EXPECT_FALSE(stored.contains("jobTitle"));
    EXPECT_EQ(stored.value("userProvider").toMap().value("displayName").toString(), "Ada King");
    // The HTTP date has whole seconds.
    EXPECT_EQ(stored.value("updatedAt").toDateTime(), QDateTime(QDate(2026, 3, 2), QTime(9, 1, 30), Qt::UTC));
    EXPECT_EQ(held->updatedAt, QDateTime(QDate(2026, 3, 2), QTime(9, 1, 30), Qt::UTC));
    EXPECT_EQ(held->city, std::nullopt);
    // The local copy follows, with dates as ISO-8601 texts.
    const std::optional<QVariantMap> local = appContainer().read(localKeyValueStore).getUserModel();
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->value("companyName").toString(), "Analytical Engines");
    EXPECT_EQ(local->value("updatedAt").toString(), "2026-03-02T09:01:30.000Z");
    EXPECT_EQ(local->value("userProvider").toMap().value("uid").toString(), uid);
}

TEST_F(ProfileSetup, ASaveWritesOnlyWhatItChangedNotAStaleHeldCopy)
{
    const QString uid = signIn("ada@example.com");
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::saveCompanyDetails("Engines", "CEO")), "ok");
    // Another installation renames the company; this one still holds "Engines".
    ASSERT_TRUE(runTask(service->setDocument("Users/" + uid, {{"companyName", "Difference Engines"}}, true)).ok());
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::savePersonalDetails("Paris", "France", "Ada King")), "ok");
    const QVariantMap stored = storedUser();
    EXPECT_EQ(stored.value("companyName").toString(), "Difference Engines");
    EXPECT_EQ(stored.value("jobTitle").toString(), "CEO");
    EXPECT_EQ(stored.value("city").toString(), "Paris");
    EXPECT_EQ(stored.value("userProvider").toMap().value("displayName").toString(), "Ada King");
    EXPECT_EQ(stored.value("userProvider").toMap().value("uid").toString(), uid) << "the rest of the identity stays";
}

// The start-up routes on the synced profile and saves it after the routed
// screen's first frame: the held copy changes at once, the save waits.
TEST_F(ProfileSetup, TheIdentitySyncChangesTheHeldProfileAtOnceAndSavesWhenLetGo)
{
    signIn("ada@example.com", "Ada");
    auth->displayName = "Ada King";
    PendingVoid letGo;
    auto syncing = AccountProfileSetupHelper::syncUserModelFromAuth([&letGo] { return letGo.get(); });
    EXPECT_EQ(held->userProvider->displayName, "Ada King");
    EXPECT_EQ(held->profileComplete, AccountProfileSetupHelper::isProfileComplete(*held));
    EXPECT_EQ(storedUser().value("userProvider").toMap().value("displayName").toString(), "Ada");
    EXPECT_EQ(notifications, 0);

    letGo.complete();
    runLoopbackTask(std::move(syncing));
    EXPECT_EQ(storedUser().value("userProvider").toMap().value("displayName").toString(), "Ada King");
    EXPECT_EQ(appContainer().read(localKeyValueStore).getUserModel()->value("userProvider").toMap().value("displayName").toString(),
              "Ada King");
    EXPECT_EQ(notifications, 1);
}

TEST_F(ProfileSetup, AFailedNetworkClockKeepsTheChangeInMemoryOnly)
{
    signIn("ada@example.com");
    AppSettings::instance().set(SettingKey::networkTimeUrl, QStringLiteral("http://127.0.0.1:1/"));
    EXPECT_THROW(runLoopbackTask(AccountProfileSetupHelper::saveCompanyDetails("Analytical Engines", "")), std::exception);
    EXPECT_EQ(held->companyName, QStringLiteral("Analytical Engines"));
    EXPECT_FALSE(storedUser().contains("companyName"));
    EXPECT_EQ(notifications, 0);
}

TEST_F(ProfileSetup, AFailedSaveIsReportedAndTheHeldProfileStays)
{
    signIn("ada@example.com");
    const std::optional<QString> before = held->companyName;
    using orvane::platform::firebase::StoreErrorCode;
    using orvane::platform::firebase::StoreOperation;
    backend->documents()->injectFault({StoreOperation::Write, "Users/", StoreErrorCode::Unavailable, 0ms, 1});
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::saveCompanyDetails("Analytical Engines", "CEO")),
              AccountProfileSetupHelper::messageSaveFailed);
    EXPECT_EQ(held->companyName, before);
    EXPECT_FALSE(storedUser().contains("companyName"));
    EXPECT_EQ(notifications, 0) << "a failed save is no step done";
}

TEST_F(ProfileSetup, StoresTheNumberInE164OrRefusesWithTheValidationMessage)
{
    signIn("ada@example.com");
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::savePhoneNumber("+46", "Sweden", "SE", "070")),
              "Enter a 9-digit mobile number for Sweden.");
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::savePhoneNumber("+44", "Jersey", "", "07797 712345")), "ok");
    EXPECT_EQ(held->userProvider->phoneNumber, QStringLiteral("+447797712345"));
    EXPECT_EQ(storedUser().value("userProvider").toMap().value("phoneNumber").toString(), "+447797712345");
}

TEST_F(ProfileSetup, SendsFiveDigitCodesThreeTimesPerFifteenMinutesPerUser)
{
    const QString uid = signIn("ada@example.com");
    using Store = EmailVerificationCodeStore;
    for (int send = 1; send <= 3; ++send) {
        ASSERT_EQ(outcomeOf(AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), " Ada@Work.example ")), "ok") << send;
        const std::optional<QString> code = lastMailedCode();
        ASSERT_TRUE(code.has_value());
        EXPECT_FALSE(secureValue(Store::userKey(Store::legacyCodeKey, uid)).has_value()) << "the client never knows it";
        EXPECT_TRUE(QRegularExpression("^[1-9][0-9]{4}$").match(*code).hasMatch()) << code->toStdString();
        EXPECT_EQ(mails().filter("\r\n" + *code + "\r\n").size(), 1);
        EXPECT_EQ(secureValue(Store::userKey(Store::emailKey, uid)), QStringLiteral("ada@work.example"));
        EXPECT_EQ(secureValue(Store::userKey(Store::countKey, uid)), QString::number(3 - send));
    }
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), "ada@work.example")),
              "Too many attempts. Wait 15 minutes and try again.");
    clock.advance(14min + 59s);
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), "ada@work.example")),
              "Too many attempts. Wait 15 minutes and try again.");
    EXPECT_EQ(mails().size(), 3);

    // Another account on this computer has its own code and its own sends.
    const QString other = signIn("grace@example.com", "Grace Hopper");
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), "grace@work.example")), "ok");
    EXPECT_EQ(secureValue(Store::userKey(Store::countKey, other)), QStringLiteral("2"));
    EXPECT_EQ(secureValue(Store::userKey(Store::countKey, uid)), QStringLiteral("0"));

    // Fifteen whole minutes after the last send the first user may send three more.
    signIn("ada@example.com");
    clock.advance(1s);
    for (int send = 1; send <= 3; ++send)
        EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), "ada@work.example")), "ok") << send;
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), "ada@work.example")),
              "Too many attempts. Wait 15 minutes and try again.");
}

TEST_F(ProfileSetup, RefusesBadAddressesAndSendsNothingForTheVerifiedOne)
{
    signIn("ada@example.com");
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), "ada@example")), "Enter a valid email address.");
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), "x1@privaterelay.appleid.com")),
              "Apple Hide My Email addresses cannot be used. Enter your work email.");
    held->userProvider->emailVerified = true;
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), " ADA@example.com")), "ok");
    EXPECT_TRUE(mails().isEmpty());
}

TEST_F(ProfileSetup, ASendWithoutReplyStillUsesUpASend)
{
    const QString uid = signIn("ada@example.com");
    setOnline(false);
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), "ada@work.example")),
              "Could not send the verification email. Check your connection.");
    using Store = EmailVerificationCodeStore;
    EXPECT_EQ(secureValue(Store::userKey(Store::countKey, uid)), QStringLiteral("2"));
    EXPECT_EQ(secureValue(Store::userKey(Store::emailKey, uid)), QStringLiteral("ada@work.example"));
    EXPECT_TRUE(mails().isEmpty());
}

TEST_F(ProfileSetup, AWrongCodeKeepsTheStoredOneAndTheRightOneVerifiesThroughTheBackend)
{
    const QString uid = signIn("ada@example.com");
    ASSERT_EQ(outcomeOf(AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), "ada@work.example")), "ok");
    using Store = EmailVerificationCodeStore;
    const QString code = lastMailedCode();
    const QString wrong = code == "12345" ? "54321" : "12345";

    EXPECT_FALSE(runLoopbackTask(AccountProfileSetupHelper::verifyEmailCode(appContainer().read(backendServices), wrong, "ada@work.example")));
    EXPECT_EQ(secureValue(Store::userKey(Store::emailKey, uid)), QStringLiteral("ada@work.example"));
    EXPECT_EQ(notifications, 0);

    EXPECT_TRUE(runLoopbackTask(AccountProfileSetupHelper::verifyEmailCode(appContainer().read(backendServices), " " + code + " ", " ADA@work.example")));
    EXPECT_EQ(held->userProvider->email, QStringLiteral("ada@work.example"));
    EXPECT_TRUE(held->userProvider->emailVerified);
    const QVariantMap identity = storedUser().value("userProvider").toMap();
    EXPECT_EQ(identity.value("email").toString(), "ada@work.example");
    EXPECT_EQ(identity.value("emailVerified"), QVariant(true));
    EXPECT_EQ(secureValue(Store::userKey(Store::emailKey, uid)), std::nullopt) << "the verification is over";
    EXPECT_EQ(secureValue(Store::userKey(Store::countKey, uid)), QStringLiteral("2")) << "count and time stay";
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(runLoopbackTask(AccountProfileSetupHelper::verifyEmailCode(appContainer().read(backendServices), code, "ada@work.example"))) << "used up";
}

TEST_F(ProfileSetup, OnlyTheNewestCodeCountsAndOnlyForItsAddress)
{
    const QString uid = signIn("ada@example.com");
    using Store = EmailVerificationCodeStore;
    ASSERT_EQ(outcomeOf(AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), "ada@work.example")), "ok");
    const QString first = lastMailedCode();
    ASSERT_EQ(outcomeOf(AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), "ada@work.example")), "ok");
    const QString second = lastMailedCode();
    if (first != second) {
        EXPECT_FALSE(runLoopbackTask(AccountProfileSetupHelper::verifyEmailCode(appContainer().read(backendServices), first, "ada@work.example")));
    }

    // The code was mailed to ada@work.example: typed for another address it counts for nothing.
    EXPECT_FALSE(runLoopbackTask(AccountProfileSetupHelper::verifyEmailCode(appContainer().read(backendServices), second, "someone@else.example")));
    EXPECT_FALSE(held->userProvider->emailVerified);
    EXPECT_EQ(secureValue(Store::userKey(Store::emailKey, uid)), QStringLiteral("ada@work.example"));
    // Nor does the backend mark it, asked directly.
    const Services::Map reply = runLoopbackTask(appContainer().read(backendServices).verifyEmailCode("someone@else.example", second));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->value("verified"), QVariant(false));
    EXPECT_NE(storedUser().value("userProvider").toMap().value("emailVerified"), QVariant(true));

    EXPECT_TRUE(runLoopbackTask(AccountProfileSetupHelper::verifyEmailCode(appContainer().read(backendServices), second, "ada@work.example")));
}

// Only a JSON true from the backend verifies: a truthy text, number or object
// does not, and the right code typed for the right address stays unused.
TEST_F(ProfileSetup, OnlyAJsonTrueFromTheBackendVerifies)
{
    signIn("ada@example.com");
    ASSERT_EQ(outcomeOf(AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), "ada@work.example")), "ok");
    const QString code = lastMailedCode();

    RecordingHttpServer backendStandIn;
    const QString realBackend = AppSettings::instance().value(SettingKey::endpointTemplate);
    AppSettings::instance().set(SettingKey::endpointTemplate, backendStandIn.url("/{name}"));
    const QByteArray replies[] = {
        R"({"result":{"verified":"yes"}})", R"({"result":{"verified":"true"}})", R"({"result":{"verified":1}})",
        R"({"result":{"verified":[true]}})", R"({"result":{"verified":{"value":true}}})",
        R"({"result":{"verified":null}})", R"({"result":{}})", R"({"result":{"ok":true}})",
    };
    for (const QByteArray& body : replies) {
        SCOPED_TRACE(body.toStdString());
        backendStandIn.setDefaultReply({200, body});
        EXPECT_FALSE(runLoopbackTask(AccountProfileSetupHelper::verifyEmailCode(appContainer().read(backendServices), code, "ada@work.example")));
        EXPECT_FALSE(held->userProvider->emailVerified);
    }
    EXPECT_EQ(backendStandIn.requests().size(), qsizetype(std::size(replies)));

    // The real backend, which records the verified address itself, says true.
    AppSettings::instance().set(SettingKey::endpointTemplate, realBackend);
    EXPECT_TRUE(runLoopbackTask(AccountProfileSetupHelper::verifyEmailCode(appContainer().read(backendServices), code, "ada@work.example")));
}

TEST_F(ProfileSetup, FinalizesOnceWithAWelcomeMailAndNamesWhatIsMissing)
{
    signIn("ada@example.com");
    held->country = QStringLiteral("United Kingdom");
    held->companyName = QStringLiteral("Analytical Engines");
    held->userProvider->emailVerified = false;
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::finalizeProfile(appContainer().read(backendServices))),
              "Complete your email and phone number before continuing.");
    held->userProvider->phoneNumber = QStringLiteral("+447400123456");
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::finalizeProfile(appContainer().read(backendServices))), "Complete and verify your email before continuing.");
    EXPECT_FALSE(held->profileComplete);

    // Verified the way the wizard does it.
    ASSERT_EQ(outcomeOf(AccountProfileSetupHelper::sendEmailVerificationCode(appContainer().read(backendServices), "ada@example.com")), "ok");
    const QString code = lastMailedCode();
    ASSERT_TRUE(runLoopbackTask(AccountProfileSetupHelper::verifyEmailCode(appContainer().read(backendServices), code, "ada@example.com")));

    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::finalizeProfile(appContainer().read(backendServices))), "ok");
    EXPECT_TRUE(held->profileComplete);
    EXPECT_EQ(storedUser().value("profileComplete"), QVariant(true));
    EXPECT_EQ(authReloads, 3);
    EXPECT_EQ(mails().filter("Welcome to Orvane Rezidez").size(), 1);

    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::finalizeProfile(appContainer().read(backendServices))), "ok");
    EXPECT_EQ(mails().filter("Welcome to Orvane Rezidez").size(), 1) << "only the first time";
}

TEST_F(ProfileSetup, AFailingWelcomeMailStillCompletesTheProfile)
{
    signIn("ada@example.com");
    UserModel complete = completeUser();
    complete.userProvider->uid = auth->uid;
    complete.userProvider->email = QStringLiteral("not-mine@example.com"); // the backend refuses to mail it
    complete.createdAt = held->createdAt;
    complete.updatedAt = held->updatedAt;
    // Verified by the backend (only it may mark an address), so the profile can be saved.
    auto service = backend->documents()->storeActingAs(orvane::platform::firebase::ActingUser::service());
    ASSERT_TRUE(runTask(service->setDocument("Users/" + auth->uid, complete.toMap(UserMapForm::document))).ok());
    held = complete;
    EXPECT_EQ(outcomeOf(AccountProfileSetupHelper::finalizeProfile(appContainer().read(backendServices))), "ok");
    EXPECT_TRUE(held->profileComplete);
    EXPECT_TRUE(mails().isEmpty());
}
