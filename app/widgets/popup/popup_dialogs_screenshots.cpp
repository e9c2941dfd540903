/*
 * Registers named screenshot views, each a plain page with one popup dialog opened over the
 * window. Registering only stores builders: a builder runs with the window it is given, returns
 * the backdrop page and posts the opening of the dialog. The dialogs get fixed sample values, so
 * no real project, installer or account is needed to show them.
 */
#include "widgets/popup/popup_dialogs_screenshots.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/popup/export_project_dialog.h"
#include "widgets/popup/firebase_setup_dialog_screenshots.h"
#include "widgets/popup/runtime_licence_dialog.h"

#include <QMainWindow>

namespace {

// The page is returned without a parent and paints only the surface colour, which leaves the
// dialog as the one thing to look at.
QWidget* backdrop()
{
    auto* page = new QWidget;
    page->setStyleSheet(QStringLiteral("background: %1;").arg(ThemeHelper::surface.css()));
    return page;
}

// The backdrop with a dialog opened over the window once it shows.
QWidget* withDialog(QMainWindow* window, std::function<void(QMainWindow*)> open)
{
    QWidget* page = backdrop();
    GuardedScope::post(page, [window, open] { open(window); });
    return page;
}

// A licence as an installer prints it (sample text).
const QString sampleLicence = QStringLiteral(
    "License android-sdk-license:\n"
    "---------------------------------------\n"
    "Terms and Conditions (sample)\n\n"
    "1. The software development kit is licensed to you subject to these terms.\n\n"
    "2. You may use it only to develop applications for the platform it targets.\n\n"
    "3. You may not copy, modify or distribute the kit itself except as these terms allow.\n\n"
    "4. The kit is provided as is, without warranty of any kind.\n\n"
    "5. These terms end when you stop using the kit or breach them.\n"
    "---------------------------------------\n"
    "Accept? (y/N):");

} // namespace

ScreenshotViews popupDialogScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("export-project-dialog"), [](QMainWindow* window) {
        return withDialog(window, [](QMainWindow* over) {
            ExportProjectDialog::open(over, {QStringLiteral("Harbor Shop"),
                                             QStringLiteral("/home/ada/Documents/OrvaneBuilder"), QString()});
        });
    });
    // Differs from the view above in its data alone: nullopt stands where the folder path was, and
    // the third value is a message to show.
    views.emplaceBack(QStringLiteral("export-project-dialog-no-root"), [](QMainWindow* window) {
        return withDialog(window, [](QMainWindow* over) {
            ExportProjectDialog::open(over, {QStringLiteral("Harbor Shop"), std::nullopt,
                                             QStringLiteral("Could not write to Documents/OrvaneBuilder. Check folder "
                                                            "permissions or disable iCloud sync for Documents.")});
        });
    });
    // Goes through open() and not consent(), so the trust store is neither read nor written and an
    // earlier acceptance cannot keep the dialog from showing.
    views.emplaceBack(QStringLiteral("runtime-licence-dialog"), [](QMainWindow* window) {
        return withDialog(window, [](QMainWindow* over) { RuntimeLicenceDialog::open(over, sampleLicence); });
    });
    // The view's name doubles as the key that picks the dialog's state in the builder, so both
    // must use the same spelling. Each lambda copies the name, because the loop's list is gone
    // when the builders run.
    for (const QString& name : QStringList{QStringLiteral("firebase-setup-dialog"), QStringLiteral("firebase-setup-dialog-sign-in"),
                                           QStringLiteral("firebase-setup-dialog-sign-in-code")})
        views.emplaceBack(name, [name](QMainWindow* window) {
            return withDialog(window, [name](QMainWindow* over) {
                AppDialogOptions options;
                // A click beside the dialog must not close it.
                options.barrierDismissible = false;
                openAppDialog(over, [name](OrvaneModalRoute&) { return buildFirebaseSetupDialogScreenshot(name); },
                              options);
            });
        });
    return views;
}
