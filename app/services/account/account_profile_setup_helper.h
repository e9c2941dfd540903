#pragma once
// The rules of a complete profile and the saving steps of the profile wizard.
// Every operation works on the one in-memory user document held by the account
// controller: it changes it in place, stamps "updatedAt" with the network clock,
// merge-writes Users/{uid}, replaces the local copy and notifies the account
// controller's listeners.
//
// Every refusal is an AccountProfileSetupException carrying the text shown to
// the user; failures of the network clock, the backend and the stores pass
// through unchanged. A failed network clock leaves the changed values in
// memory only: nothing is written and nobody is notified.
//
// E-mail verification: the code made by EmailSenderHelper is kept per signed-in
// user with the address it was mailed to; a typed code counts only for that
// address, and the backend, which checks it again, is what marks the address
// verified in the user document (the store refuses that mark from clients).

#include "model/account/user_model.h"
#include "services/account/account_profile_dependencies.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>

class AccountProfileSetupException : public std::runtime_error {
public:
    explicit AccountProfileSetupException(QString message);
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Dial code, ISO code, local number.
struct SplitPhoneNumber {
    QString dialCode;
    QString isoCode;
    QString nationalNumber;
    bool operator==(const SplitPhoneNumber&) const = default;
};

class Services;

class AccountProfileSetupHelper {
public:
    // What the helper works on (account_profile_dependencies.h).
    struct Neighbours {
        // None: no document is held.
        std::shared_ptr<ProfileUserHolder> user;
        // None: nobody is signed in.
        std::shared_ptr<ProfileAuthentication> authentication;
    };
    // Replaces the neighbours (tests, screenshot views); none restores the
    // application's: the document lent by the application's account controller
    // and the platform's authentication.
    static void setNeighbours(std::optional<Neighbours> neighbours);
    // The application's account controller lends the document it holds for as
    // long as it lives; null takes it back.
    static void setApplicationUserHolder(ProfileUserHolder* holder);

    static inline const QString messageNotSignedIn = QStringLiteral("You are not signed in.");
    static inline const QString messageNameAndCountryRequired = QStringLiteral("Name and country are required.");
    static inline const QString messageCompanyRequired = QStringLiteral("Company is required.");
    static inline const QString messageInvalidEmail = QStringLiteral("Enter a valid email address.");
    static inline const QString messagePrivateRelay =
        QStringLiteral("Apple Hide My Email addresses cannot be used. Enter your work email.");
    static inline const QString messageTooManyAttempts = QStringLiteral("Too many attempts. Wait 15 minutes and try again.");
    static inline const QString messageSendFailed =
        QStringLiteral("Could not send the verification email. Check your connection.");
    static inline const QString messageInvalidMobile = QStringLiteral("Enter a valid mobile number.");
    static inline const QString messageSaveFailed =
        QStringLiteral("Your changes could not be saved. Check that the disk has free space, then try again.");
    static inline const QString messageCompleteEmailAndPhone =
        QStringLiteral("Complete your email and phone number before continuing.");
    static inline const QString messageCompleteEmail = QStringLiteral("Complete and verify your email before continuing.");

    // The held user document as the neighbours give it; null when there is none.
    static const UserModel* currentUser();

    // Completeness ("present": set and not blank after trimming).
    static bool needsProfileSetup(const std::optional<UserModel>& user);
    static bool needsProfileSetup(const UserModel* user);
    static bool isProfileComplete(const UserModel& user);
    static bool isPersonalStepComplete(const UserModel& user);
    static bool isCompanyStepComplete(const UserModel& user);
    static bool isEmailStepComplete(const UserModel& user);
    static bool hasPhoneNumber(const UserModel& user);
    static bool isMissingPhone(const UserModel& user);
    static bool isApplePrivateRelayUser(const UserModel& user);

    // The held profile takes the identity's display name and its completeness
    // at once, before the call returns; the save (the network clock, the
    // document's merge-write, the local copy) waits for `beforeSave` first
    // when one is given.
    static QCoro::Task<void> syncUserModelFromAuth(std::function<QCoro::Task<void>()> beforeSave = {});
    static QCoro::Task<void> refreshAuthUser();
    static QCoro::Task<void> savePersonalDetails(QString city, QString country, QString displayName);
    static QCoro::Task<void> saveCompanyDetails(QString companyName, QString jobTitle);
    static QCoro::Task<void> sendEmailVerificationCode(Services& services, QString email);
    // True when the code is the one last mailed to this address and the backend
    // accepted it; false for any other code (the stored code then stays).
    static QCoro::Task<bool> verifyEmailCode(Services& services, QString code, QString email);
    static QCoro::Task<void> savePhoneNumber(QString dialCode, QString countryName, QString isoCode, QString phoneNumber);
    static SplitPhoneNumber splitPhoneNumber(const std::optional<QString>& phoneNumber);
    static QCoro::Task<void> finalizeProfile(Services& services);

    // The address shape test: non-blank runs around one "@" and a dot after it.
    static bool isValidEmail(const QString& email);

    AccountProfileSetupHelper() = delete;
};
