/*
 * Puts an invented account behind the profile wizard so that it opens on a chosen step.
 * installSampleUser() turns a picture's name into a number of completed steps and gives
 * AccountProfileSetupHelper one SampleProfile in both neighbour roles. That has to happen before
 * the wizard seeds itself, because seeding is what picks the step. finishSetUp() comes last, once
 * the wizard is under its root widget.
 */
#include "view/complete_profile_view/complete_profile_screenshots.h"

#include "controller/app_controllers/app_controllers.h"
#include "model/account/user_model.h"
#include "services/account/account_profile_setup_helper.h"
#include "view/complete_profile_view/complete_profile_view.h"
#include "widgets/complete_profile/country_dial_code_picker.h"
#include "infra/locale/get_storage_helper.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

const QString pickerName = QStringLiteral("profile-step-phone-picker");

// The steps add up: 2 fills in location and company, while the e-mail stays unverified and the
// phone number is missing.
UserModel sampleProfileUser(int completeSteps)
{
    UserModel user;
    user.provider = QStringLiteral("google");
    UserProvider identity;
    identity.uid = QStringLiteral("sample-user");
    identity.displayName = QStringLiteral("Jane Doe");
    identity.email = QStringLiteral("jane@orvane.studio");
    if (completeSteps >= 1) {
        user.country = QStringLiteral("United Kingdom");
        user.city = QStringLiteral("London");
    }
    if (completeSteps >= 2) {
        user.companyName = QStringLiteral("Orvane Studio");
        user.jobTitle = QStringLiteral("Product designer");
    }
    if (completeSteps >= 3)
        identity.emailVerified = true;
    if (completeSteps >= 4)
        identity.phoneNumber = QStringLiteral("+447400123456");
    // Copied in last, since changes made to identity after this would not reach the user.
    user.userProvider = identity;
    return user;
}

// A sample user that nobody saves: the views only read it.
class SampleProfile final : public ProfileUserHolder, public ProfileAuthentication {
public:
    explicit SampleProfile(int completeSteps) : m_user(sampleProfileUser(completeSteps)) {}

    UserModel* mutableUserModel() override { return &m_user; }
    void notifyListeners() override {}
    void keepLocalCopy(const QVariantMap& user) override { appContainer().read(localKeyValueStore).setUserModel(user); }
    std::optional<ProfileAuthAccount> account() override
    {
        // userProvider can be dereferenced here because sampleProfileUser() fills it for every
        // step count.
        return ProfileAuthAccount{m_user.uid(), m_user.userProvider->displayName,
                                  m_user.userProvider->email.value_or(QString())};
    }
    QCoro::Task<void> reload() override { co_return; }
    QCoro::Task<void> updateDisplayName(QString) override { co_return; }

private:
    UserModel m_user;
};

} // namespace

namespace CompleteProfileScreenshots {

QStringList stepNames()
{
    return {QStringLiteral("profile-step-profile"), QStringLiteral("profile-step-company"),
            QStringLiteral("profile-step-email"), QStringLiteral("profile-step-phone"),
            QStringLiteral("profile-step-referral")};
}

QStringList names()
{
    // The picker's name is added here and not in stepNames(), where a name's position doubles as
    // its number of completed steps.
    return stepNames() << pickerName;
}

void finishSetUp(const QString& name, QWidget* root)
{
    if (name != pickerName)
        return;
    // After the wizard has seeded itself.
    QTimer::singleShot(300, root, [root = QPointer<QWidget>(root)] {
        // If the root is gone, or holds no wizard or no picker, nothing is opened.
        auto* view = root ? root->findChild<CompleteProfileView*>() : nullptr;
        if (auto* picker = view ? view->findChild<CountryDialCodePicker*>(QStringLiteral("dialCodePicker")) : nullptr)
            picker->open();
    });
}

bool installSampleUser(const QString& name)
{
    // "profile-step-email" is at index 2, so two steps are complete and the wizard opens on the
    // third. The picker needs the phone step, hence 3. An unknown name gives -1 and is refused
    // below.
    const int steps = name == pickerName ? 3 : int(stepNames().indexOf(name));
    if (steps < 0)
        return false;
    // Lives for the rest of the screenshot run.
    auto sample = std::make_shared<SampleProfile>(steps);
    // The same object fills both roles, so the user and the sign-in account always agree.
    AccountProfileSetupHelper::setNeighbours(AccountProfileSetupHelper::Neighbours{sample, sample});
    return true;
}

} // namespace CompleteProfileScreenshots
