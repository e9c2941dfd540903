// The rules of a complete profile and the saving steps of the profile wizard.
#include "services/account/account_profile_setup_helper.h"

#include "model/account/user_map_readers.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "remote/services/services.h"
#include "infra/app_constant/app_constant.h"
#include "services/account/country_dial_codes.h"
#include "services/account/email_sender_helper.h"
#include "services/account/email_verification_code_store.h"
#include "services/account/phone_number_validation_helper.h"
#include "infra/network_time/network_time_helper.h"

#include "orvane/platform/firebase/firebase_auth.h"
#include "orvane/platform/plugin_registry.h"

#include <QRegularExpression>

namespace {

using Neighbours = AccountProfileSetupHelper::Neighbours;
using orvane::platform::firebase::AuthUser;
using orvane::platform::firebase::FirebaseAuth;

// Looked up in the registry on each call and never cached, so a service registered later is picked
// up. The result may be null; the adapter below then acts as if nobody were signed in.
std::shared_ptr<FirebaseAuth> firebaseAuth()
{
    return orvane::platform::PluginRegistry::instance().service<FirebaseAuth>();
}

// The platform's authentication account.
class PlatformProfileAuthentication final : public ProfileAuthentication {
public:
    std::optional<ProfileAuthAccount> account() override
    {
        const std::shared_ptr<FirebaseAuth> auth = firebaseAuth();
        // A missing service and a service without a user both end as no account, so callers have
        // one case to test.
        const std::optional<AuthUser> user = auth ? auth->currentUser() : std::nullopt;
        if (!user)
            return std::nullopt;
        // A missing name or email becomes an empty string. Readers of the account therefore test
        // for blank text, not for absence.
        return ProfileAuthAccount{user->uid, user->displayName.value_or(QString()), user->email.value_or(QString())};
    }
    QCoro::Task<void> reload() override
    {
        const std::shared_ptr<FirebaseAuth> auth = firebaseAuth();
        // Without the service this completes at once and without an error.
        if (auth) {
            auto reloadCurrentUserTask = auth->reloadCurrentUser();
            co_await reloadCurrentUserTask;
        }
    }
    QCoro::Task<void> updateDisplayName(QString displayName) override
    {
        const std::shared_ptr<FirebaseAuth> auth = firebaseAuth();
        if (auth) {
            auto updateDisplayNameTask = auth->updateDisplayName(displayName);
            co_await updateDisplayNameTask;
        }
    }
};

// The outer optional and the pointers inside it mean different things. No value means the
// application's own neighbours are used; a value with null pointers means that no document is held
// or that nobody is signed in.
std::optional<Neighbours>& installedNeighbours()
{
    static std::optional<Neighbours> neighbours;
    return neighbours;
}

// Returns a reference to the static pointer so that the setter can replace it. The holder is not
// owned here: whoever lends it has to take it back with null before it is destroyed.
ProfileUserHolder*& applicationUserHolder()
{
    static ProfileUserHolder* holder = nullptr;
    return holder;
}

// Installed neighbours win even when their holder is null. There is no fall back to the
// application's document, so a test never touches the real one by accident.
ProfileUserHolder* userHolder()
{
    const std::optional<Neighbours>& installed = installedNeighbours();
    return installed ? installed->user.get() : applicationUserHolder();
}

ProfileAuthentication* authentication()
{
    // The platform adapter has no state of its own, so one static object serves all calls. As with
    // the holder, an installed null is returned as null.
    static PlatformProfileAuthentication platform;
    const std::optional<Neighbours>& installed = installedNeighbours();
    return installed ? installed->authentication.get() : &platform;
}

// The pointer is good only until the holder replaces or drops its document. Coroutines must
// therefore call this again after each co_await instead of keeping the earlier pointer.
UserModel* heldUser()
{
    ProfileUserHolder* holder = userHolder();
    return holder ? holder->mutableUserModel() : nullptr;
}

std::optional<ProfileAuthAccount> authAccount()
{
    ProfileAuthentication* auth = authentication();
    return auth ? auth->account() : std::nullopt;
}

void notifyListeners()
{
    // With no holder there is nobody to tell, and the call does nothing.
    if (ProfileUserHolder* holder = userHolder())
        holder->notifyListeners();
}

bool isPresent(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty();
}

bool isPresent(const QString& text)
{
    return !text.trimmed().isEmpty();
}

// Turns form text into an optional field: "  Lead " becomes "Lead", and "   " becomes no value,
// which clears the field when it is assigned.
std::optional<QString> presentOrNone(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Because this never returns, code after a failed check may use the tested pointer or optional
// directly. Thrown inside a coroutine, the exception reaches the caller when the task is awaited.
[[noreturn]] void refuse(const QString& message)
{
    throw AccountProfileSetupException(message);
}

using Change = std::function<void(UserModel&)>;

// The fields of `after` that differ from `before`, nested maps compared field
// by field: a merge-write of them changes what the user changed and leaves
// what the held copy may hold stale (changed meanwhile elsewhere) as stored.
QVariantMap changedFields(const QVariantMap& before, const QVariantMap& after)
{
    // With before {a:1, b:{x:1, y:2}} and after {a:1, b:{x:1, y:3}} the result is {b:{y:3}}. Only
    // the keys of `after` are walked, so a cleared value is reported only if its key is still
    // present there.
    QVariantMap changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto old = before.constFind(it.key());
        if (old != before.cend() && *old == *it)
            continue;
        // Recursion needs a map on both sides. When only one side is a map, or the key is new, the
        // whole new value is taken.
        if (old != before.cend() && old->typeId() == QMetaType::QVariantMap && it->typeId() == QMetaType::QVariantMap) {
            const QVariantMap nested = changedFields(old->toMap(), it->toMap());
            if (!nested.isEmpty())
                changed.insert(it.key(), nested);
            continue;
        }
        changed.insert(it.key(), *it);
    }
    return changed;
}

// What a save waits for after its change is made on the held document.
using BeforeSave = std::function<QCoro::Task<void>()>;

// The save of every profile change: the change is made on the held document at
// once; `beforeSave`, when given, is waited for; the network clock stamps it;
// the document is merge-written and stored locally. The held document may be
// replaced meanwhile (a new snapshot), so the change is made again on whatever
// is held then. False when nobody is held any more (signed out meanwhile):
// nothing is written.
QCoro::Task<bool> changeAndPersist(Change change, BeforeSave beforeSave = {})
{
    // This copy is taken before the change. It serves as the base of the comparison and as the
    // state to return to when the write fails.
    std::optional<UserModel> before;
    if (UserModel* user = heldUser()) {
        before = *user;
        change(*user);
    }
    if (beforeSave) {
        auto waiting = beforeSave();
        co_await waiting;
    }
    auto nowUtcTask = NetworkTimeHelper::nowUtc();
    const QDateTime now = co_await nowUtcTask;
    // Looked up again because the pointer from the start may no longer be valid after the waits
    // above.
    UserModel* user = heldUser();
    if (!user)
        co_return false;
    // Nobody was held at the start but somebody is now, so the comparison starts from the document
    // as it stands here.
    if (!before)
        before = *user;
    // On an unreplaced document this is the second run of the same change. A change must therefore
    // assign fixed values; one that adds or appends would take effect twice.
    change(*user);
    user->updatedAt = now;
    // A copy, so that the written fields and the local copy come from the same state even if the
    // held document changes during the write.
    const UserModel saved = *user;
    const QString uid = saved.uid();
    // A document without an id has no place to be stored. The change then stays in memory only,
    // and true still lets the caller notify the listeners.
    if (uid.isEmpty())
        co_return true;
    // The client's own fields only, and of those only what this save changed;
    // what the backend alone changes is never written.
    const QVariantMap fields = changedFields(before->toClientWriteMap(), saved.toClientWriteMap());
    QCoro::Task<std::optional<QString>> writing =
        CRUDFirestore::setDocument(AppConstant::usersCollection, fields, uid, /*isMerge=*/true);
    const std::optional<QString> written = co_await writing;
    // No value means the write failed. The uid test below keeps the old profile from being put
    // over the document of another user who signed in during the write.
    if (!written) {
        // Nothing was saved: the held profile goes back to what is stored, and
        // the user is told (a failed save never counts as a step done).
        if (UserModel* held = heldUser(); held && held->uid() == uid)
            *held = *before;
        refuse(AccountProfileSetupHelper::messageSaveFailed);
    }
    // Reached only after a successful write, so the local copy never gets ahead of the stored
    // document through this path.
    if (ProfileUserHolder* holder = userHolder())
        holder->keepLocalCopy(saved.toMap(UserMapForm::local));
    co_return true;
}

// Notifies once, after the save has succeeded. A user who signed out meanwhile ends it quietly; a
// failed write leaves as an exception before any listener is told.
QCoro::Task<void> saveAndNotify(Change change, BeforeSave beforeSave = {})
{
    QCoro::Task<bool> saving = changeAndPersist(std::move(change), std::move(beforeSave));
    if (co_await saving)
        notifyListeners();
}

} // namespace

// The base class is initialised before the member, so the text is converted while `message` is
// still intact and only then moved.
AccountProfileSetupException::AccountProfileSetupException(QString message)
    : std::runtime_error(message.toStdString()), m_message(std::move(message))
{
}

void AccountProfileSetupHelper::setNeighbours(std::optional<Neighbours> replacement)
{
    // Assigning drops the previous neighbours' shared pointers. Plain pointers taken from them
    // earlier may dangle from here on.
    installedNeighbours() = std::move(replacement);
}

void AccountProfileSetupHelper::setApplicationUserHolder(ProfileUserHolder* holder)
{
    applicationUserHolder() = holder;
}

const UserModel* AccountProfileSetupHelper::currentUser()
{
    return heldUser();
}

// --- Completeness ---------------------------------------------------------

bool AccountProfileSetupHelper::isPersonalStepComplete(const UserModel& user)
{
    // The city is not required; savePersonalDetails accepts a blank one.
    return user.userProvider && isPresent(user.userProvider->displayName) && isPresent(user.country);
}

bool AccountProfileSetupHelper::isCompanyStepComplete(const UserModel& user)
{
    // The job title does not count, as it is optional in saveCompanyDetails too.
    return isPresent(user.companyName);
}

bool AccountProfileSetupHelper::isEmailStepComplete(const UserModel& user)
{
    if (!user.userProvider || !user.userProvider->email)
        return false;
    // Both halves are needed: a verified mark on an unusable address does not complete the step,
    // nor does a usable address that is still unverified.
    return UserProvider::isUsableContactEmail(user.userProvider->email->trimmed()) && user.userProvider->emailVerified;
}

bool AccountProfileSetupHelper::hasPhoneNumber(const UserModel& user)
{
    return user.userProvider && isPresent(user.userProvider->phoneNumber);
}

bool AccountProfileSetupHelper::isMissingPhone(const UserModel& user)
{
    return !hasPhoneNumber(user);
}

bool AccountProfileSetupHelper::isProfileComplete(const UserModel& user)
{
    // Works from the fields alone and ignores the stored profileComplete flag, so the flag can be
    // computed from this result.
    return user.userProvider && isPresent(user.userProvider->displayName) && isEmailStepComplete(user) &&
           hasPhoneNumber(user) && isPresent(user.companyName) && isPresent(user.country);
}

bool AccountProfileSetupHelper::needsProfileSetup(const UserModel* user)
{
    // Without a document nothing is known about the profile, so no setup is asked for. Anonymous
    // and guest users are exempt as well.
    if (!user)
        return false;
    if (user->userProvider && user->userProvider->isAnonymous)
        return false;
    if (user->provider == QLatin1String("guest"))
        return false;
    // Fields and flag must agree. A user who filled in everything but never finalised still needs
    // setup, and so does one whose flag is set but whose phone number is gone.
    return !(isProfileComplete(*user) && user->profileComplete);
}

bool AccountProfileSetupHelper::needsProfileSetup(const std::optional<UserModel>& user)
{
    // Hands on a pointer into the caller's optional, which is used only during this call.
    return needsProfileSetup(user ? &*user : nullptr);
}

bool AccountProfileSetupHelper::isApplePrivateRelayUser(const UserModel& user)
{
    if (user.provider != QLatin1String("apple"))
        return false;
    // The identity is asked first and the document second, so a relay address in either one is
    // enough.
    const std::optional<ProfileAuthAccount> account = authAccount();
    if (account && UserProvider::isApplePrivateRelayEmail(EmailSenderHelper::normalizedEmail(account->email)))
        return true;
    return user.userProvider && UserProvider::isApplePrivateRelayEmail(user.userProvider->email);
}

bool AccountProfileSetupHelper::isValidEmail(const QString& email)
{
    // Each run excludes "@" and blanks, so a second "@" or an inner space fails, as does a domain
    // without a dot. Callers pass the address already normalised, because nothing is trimmed here.
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return shape.match(email).hasMatch();
}

// --- Saving steps -------------------------------------------------------------

QCoro::Task<void> AccountProfileSetupHelper::syncUserModelFromAuth(std::function<QCoro::Task<void>()> beforeSave)
{
    const UserModel* user = heldUser();
    const std::optional<ProfileAuthAccount> account = authAccount();
    // Ends without an error when something is missing, unlike the save steps, which refuse with a
    // text for the user.
    if (!user || !user->userProvider || !account)
        co_return;
    // A blank name in the identity becomes none, and the held name is then left as it is.
    const std::optional<QString> authName = presentOrNone(account->displayName);
    const Change change = [authName](UserModel& held) {
        if (held.userProvider && authName)
            held.userProvider->displayName = *authName;
        // Must follow the name, which counts towards completeness. It can also turn the flag back
        // to false.
        held.profileComplete = isProfileComplete(held);
    };
    QCoro::Task<void> saving = saveAndNotify(change, std::move(beforeSave));
    co_await saving;
}

QCoro::Task<void> AccountProfileSetupHelper::refreshAuthUser()
{
    // This test also guarantees that authentication() is not null below, since a null one yields
    // no account.
    if (!authAccount())
        co_return;
    auto reloadAuthAccountTask = authentication()->reload();
    co_await reloadAuthAccountTask;
}

QCoro::Task<void> AccountProfileSetupHelper::savePersonalDetails(QString city, QString country, QString displayName)
{
    const UserModel* user = heldUser();
    const std::optional<ProfileAuthAccount> account = authAccount();
    if (!user || !user->userProvider || !account)
        refuse(messageNotSignedIn);
    const QString name = displayName.trimmed();
    const QString countryName = country.trimmed();
    if (name.isEmpty() || countryName.isEmpty())
        refuse(messageNameAndCountryRequired);
    // The identity is updated before the document because syncUserModelFromAuth copies the
    // identity's name over the held one; an old name there would undo this change. If the update
    // fails, the held document is still untouched.
    if (name != account->displayName) {
        auto updateAuthDisplayNameTask = authentication()->updateDisplayName(name);
        co_await updateAuthDisplayNameTask;
    }

    // A blank city clears the one held so far.
    const std::optional<QString> cityName = presentOrNone(city);
    const Change change = [name, countryName, cityName](UserModel& held) {
        held.country = countryName;
        held.city = cityName;
        // Tested again although it was checked above: the change may run on a document that
        // replaced the first one during the waits.
        if (held.userProvider)
            held.userProvider->displayName = name;
    };
    QCoro::Task<void> saving = saveAndNotify(change);
    co_await saving;
}

QCoro::Task<void> AccountProfileSetupHelper::saveCompanyDetails(QString companyName, QString jobTitle)
{
    const UserModel* user = heldUser();
    // No signed-in account is required here, because nothing in the identity changes.
    if (!user || !user->userProvider)
        refuse(messageNotSignedIn);
    const QString company = companyName.trimmed();
    if (company.isEmpty())
        refuse(messageCompanyRequired);
    const std::optional<QString> title = presentOrNone(jobTitle);
    const Change change = [company, title](UserModel& held) {
        held.companyName = company;
        held.jobTitle = title;
    };
    QCoro::Task<void> saving = saveAndNotify(change);
    co_await saving;
}

QCoro::Task<void> AccountProfileSetupHelper::sendEmailVerificationCode(Services& services, QString email)
{
    const std::optional<ProfileAuthAccount> account = authAccount();
    if (!account)
        refuse(messageNotSignedIn);
    // The normalised form is used for the checks, the mail and the comparison below, so spelling
    // differences do not count as a new address.
    const QString address = EmailSenderHelper::normalizedEmail(email);
    if (!isValidEmail(address))
        refuse(messageInvalidEmail);
    if (UserProvider::isApplePrivateRelayEmail(address))
        refuse(messagePrivateRelay);
    const UserModel* user = heldUser();
    if (!user || !user->userProvider)
        refuse(messageNotSignedIn);
    // This address is already verified, so no mail goes out. The caller sees the same plain
    // completion as after a sent mail.
    if (user->userProvider->email == address && user->userProvider->emailVerified)
        co_return;

    auto sendVerificationEmailTask = EmailSenderHelper::sendVerificationEmail(services, account->uid, address);
    const EmailVerificationSendResult result = co_await sendVerificationEmailTask;
    // Each case returns or throws, so none runs into the next.
    switch (result) {
    case EmailVerificationSendResult::sent:
        co_return;
    case EmailVerificationSendResult::rateLimited:
        refuse(messageTooManyAttempts);
    case EmailVerificationSendResult::failed:
        refuse(messageSendFailed);
    }
}

QCoro::Task<bool> AccountProfileSetupHelper::verifyEmailCode(Services& services, QString code, QString email)
{
    const std::optional<ProfileAuthAccount> account = authAccount();
    if (!account)
        refuse(messageNotSignedIn);
    // Normalised just as when the code was sent; otherwise the comparison with the stored address
    // could fail for the same mailbox.
    const QString address = EmailSenderHelper::normalizedEmail(email);
    if (!isValidEmail(address))
        refuse(messageInvalidEmail);
    const QString typed = code.trimmed();

    // A code counts only for the address the last one was mailed to, for this
    // user; whether it is right only the backend knows.
    auto loadTask = EmailVerificationCodeStore::load(account->uid);
    const StoredEmailVerification stored = co_await loadTask;
    // Another address is answered with false, not with a refusal, and the backend is not asked.
    if (stored.email != address)
        co_return false;
    // Checked before the backend is asked, so that no address gets verified there without a
    // document here to take the result.
    const UserModel* user = heldUser();
    if (!user || !user->userProvider)
        refuse(messageNotSignedIn);

    // The backend checks the code against the one it mailed and marks the
    // address verified in the user document; only then is it taken here.
    auto verifyEmailCodeTask = services.verifyEmailCode(address, typed);
    const Services::Map reply = co_await verifyEmailCodeTask;
    // A plain runtime_error, not the helper's own exception: it carries no text meant for the
    // user.
    if (!reply)
        throw std::runtime_error("no reply from the backend to the code check");
    // Only a JSON true verifies: "yes", 1 or a missing field do not.
    if (!UserMapReaders::isTrue(reply->value(QStringLiteral("verified"))))
        co_return false;

    const Change change = [address](UserModel& held) {
        if (!held.userProvider)
            return;
        held.userProvider->email = address;
        held.userProvider->emailVerified = true;
    };
    QCoro::Task<bool> saving = changeAndPersist(change);
    // Unlike saveAndNotify, a sign-out during the save is refused here, since true would claim a
    // verified address that no held document shows.
    if (!co_await saving)
        refuse(messageNotSignedIn);
    // Removed only after the save. If the save fails, the stored address remains and the user can
    // try the code again.
    auto removeAddressTask = EmailVerificationCodeStore::removeAddress(account->uid);
    co_await removeAddressTask;
    notifyListeners();
    co_return true;
}

QCoro::Task<void> AccountProfileSetupHelper::savePhoneNumber(QString dialCode, QString countryName, QString isoCode,
                                                             QString phoneNumber)
{
    const UserModel* user = heldUser();
    if (!user || !user->userProvider)
        refuse(messageNotSignedIn);
    // Mind the order: the validator takes the country name before the dial code, while this method
    // takes the dial code first. All are strings, so the compiler would not notice a swap.
    const PhoneNumberValidationResult result =
        PhoneNumberValidationHelper::validateForDialCode(countryName, dialCode, isoCode, phoneNumber);
    // A result without an E.164 form is refused even if marked valid, as there would be nothing to
    // store. The validator's own text is preferred to the general one.
    if (!result.isValid || result.e164.isEmpty())
        refuse(result.message.isEmpty() ? messageInvalidMobile : result.message);
    const QString e164 = result.e164;
    const Change change = [e164](UserModel& held) {
        if (held.userProvider)
            held.userProvider->phoneNumber = e164;
    };
    QCoro::Task<void> saving = saveAndNotify(change);
    co_await saving;
}

SplitPhoneNumber AccountProfileSetupHelper::splitPhoneNumber(const std::optional<QString>& phoneNumber)
{
    const QString text = phoneNumber ? phoneNumber->trimmed() : QString();
    // The defaults for an empty phone form: a bare plus sign, US and no number.
    if (text.isEmpty())
        return {QStringLiteral("+"), QStringLiteral("US"), QString()};
    if (const auto parsed = PhoneNumberValidationHelper::parseInternational(text))
        return {parsed->dialCode, parsed->isoCode, parsed->nationalNumber};

    // Digits and plus signs only, with one plus sign in front.
    const QString body = CountryDialCodes::normalizeDialCode(text).mid(1);
    // Longest dial code first. "+4512345678" is tried as +451 with 2345678, then +45 with
    // 12345678, then +4 with 512345678, and the first split the validator accepts wins.
    for (const int length : {3, 2, 1}) {
        // At least one digit must remain for the local number: of "45" only the one-digit split is
        // tried.
        if (body.size() <= length)
            continue;
        const QString dialCode = QLatin1Char('+') + body.left(length);
        const QString rest = body.mid(length);
        const QString resolved = CountryDialCodes::resolveIsoCode(dialCode);
        const PhoneNumberValidationResult result = PhoneNumberValidationHelper::validate(resolved, rest);
        if (result.isValid)
            return {dialCode, result.isoCode.isEmpty() ? resolved : result.isoCode,
                    result.nationalNumber.isEmpty() ? rest : result.nationalNumber};
    }
    // No split was valid. All digits are returned as the local number, so the user can correct
    // them and none is lost.
    return {QStringLiteral("+"), QStringLiteral("US"), body};
}

QCoro::Task<void> AccountProfileSetupHelper::finalizeProfile(Services& services)
{
    const UserModel* user = heldUser();
    if (!user)
        refuse(messageNotSignedIn);
    // Must be read before the sync below, which recomputes this flag. Read later, a first
    // completion would look like an old one and no welcome mail would go out.
    const bool wasComplete = user->profileComplete;

    // Reload first, then sync: the sync copies whatever name the identity holds at that moment.
    auto refreshAuthUserTask = refreshAuthUser();
    co_await refreshAuthUserTask;
    auto syncUserModelFromAuthTask = syncUserModelFromAuth();
    co_await syncUserModelFromAuthTask;

    user = heldUser();
    if (!user)
        refuse(messageNotSignedIn);
    if (!isProfileComplete(*user)) {
        refuse(isMissingPhone(*user) ? messageCompleteEmailAndPhone : messageCompleteEmail);
    }
    // The sync leaves the flag alone when there is no signed-in account, so it is set here in any
    // case.
    const Change change = [](UserModel& held) { held.profileComplete = true; };
    QCoro::Task<void> saving = saveAndNotify(change);
    co_await saving;

    user = heldUser();
    // The welcome mail goes out only when this call completed the profile, not when a complete one
    // is finalised again.
    if (wasComplete || !user || !user->userProvider)
        co_return;
    const QString email = user->userProvider->email.value_or(QString()).trimmed();
    if (email.isEmpty())
        co_return;
    try {
        QCoro::Task<bool> welcome = EmailSenderHelper::sendWelcomeEmail(services, user->userProvider->displayName, email);
        co_await welcome;
    } catch (...) {
        // A failed welcome mail never fails the finalisation.
    }
}
