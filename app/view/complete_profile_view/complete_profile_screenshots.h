#pragma once
// Screenshot views of the profile wizard, one per step ("profile-step-profile",
// "profile-step-company", "profile-step-email", "profile-step-phone",
// "profile-step-referral"): the wizard over a sample user whose profile is
// complete up to that step, so the wizard opens on it; and
// "profile-step-phone-picker", the phone step with its dial-code list open.

#include <QString>
#include <QStringList>

class QWidget;

namespace CompleteProfileScreenshots {
QStringList names();
// Installs the sample user for `name` (as the profile helper's neighbours).
// False for an unknown name.
bool installSampleUser(const QString& name);
// What the view shows once it is up (`root` holds the wizard): the open list
// for the picker view, nothing for the others.
void finishSetUp(const QString& name, QWidget* root);
} // namespace CompleteProfileScreenshots
