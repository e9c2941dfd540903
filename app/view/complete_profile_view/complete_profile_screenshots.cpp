#include "view/complete_profile_view/complete_profile_screenshots.h"

#include "model/account/user_model.h"
#include "services/account/account_profile_setup_helper.h"
#include "view/complete_profile_view/complete_profile_view.h"
#include "widgets/complete_profile/country_dial_code_picker.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace {

const QString pickerName = QStringLiteral("profile-step-phone-picker");

UserModel sampleUser(int completeSteps)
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
    user.userProvider = identity;
    return user;
}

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
    return stepNames() << pickerName;
}

void finishSetUp(const QString& name, QWidget* root)
{
    if (name != pickerName)
        return;
    // After the wizard has seeded itself.
    QTimer::singleShot(300, root, [root = QPointer<QWidget>(root)] {
        auto* view = root ? root->findChild<CompleteProfileView*>() : nullptr;
        if (auto* picker = view ? view->findChild<CountryDialCodePicker*>(QStringLiteral("dialCodePicker")) : nullptr)
            picker->open();
    });
}

bool installSampleUser(const QString& name)
{
    const int steps = name == pickerName ? 3 : int(stepNames().indexOf(name));
    if (steps < 0)
        return false;
    // Lives for the rest of the screenshot run.
    static std::unique_ptr<UserModel> held;
    held = std::make_unique<UserModel>(sampleUser(steps));
    AccountProfileSetupHelper::Neighbours neighbours;
    neighbours.userModel = [] { return held.get(); };
    neighbours.authAccount = [] {
        return std::optional<ProfileAuthAccount>(
            ProfileAuthAccount{held->uid(), held->userProvider->displayName, held->userProvider->email.value_or(QString())});
    };
    AccountProfileSetupHelper::setNeighbours(neighbours);
    return true;
}

} // namespace CompleteProfileScreenshots
