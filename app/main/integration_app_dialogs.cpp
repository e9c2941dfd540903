/*
 * Opens the Connect Firebase dialogs over a widget that the caller passes as a guarded QObject. If
 * that object is gone or is not a widget, the result is nullopt and no dialog opens; otherwise the
 * launcher's answer is awaited and returned.
 */
#include "main/integration_app_dialogs.h"

#include "widgets/popup/firebase_setup_dialog_widget.h"

#include <QWidget>

QCoro::Task<std::optional<bool>> IntegrationAppDialogs::showLogin(QPointer<QObject> context)
{
    auto* over = qobject_cast<QWidget*>(context.data());
    if (!over)
        co_return std::nullopt;
    auto showing = FirebaseSetupDialogLauncherHelper::showLogin(over);
    co_return co_await showing;
}

QCoro::Task<std::optional<bool>> IntegrationAppDialogs::showForProject(QPointer<QObject> context, ProjectModel project,
                                                                       bool forceProjectPicker)
{
    auto* over = qobject_cast<QWidget*>(context.data());
    if (!over)
        co_return std::nullopt;
    auto showing = FirebaseSetupDialogLauncherHelper::showForProject(over, std::move(project), forceProjectPicker);
    co_return co_await showing;
}
