/*
 * Builds the package-name dialog and turns the way it closes into an optional name.
 * openPackageNameDialog lays out the field and buttons, each of which closes the route with a
 * value: the field's text, or an invalid QVariant for Cancel. showPackageNameDialog waits for that
 * value and passes it through answerOf, the one place where the text is trimmed and judged.
 */
#include "widgets/project_editor_view/command_palette/package_name_dialog.h"

#include "infra/theme_helper/theme_helper.h"
#include "kernels/js/js_text.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"

#include <QPushButton>
#include <QVBoxLayout>

// "  lodash " gives "lodash"; "   " trims to nothing and gives none, the same as a cancelled
// dialog.
std::optional<QString> PackageNameDialog::answerOf(const std::optional<QString>& submitted)
{
    if (!submitted)
        return std::nullopt;
    const QString name = jsTrim(*submitted);
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

OrvaneModalRoute* openPackageNameDialog(QWidget* context, const QString& title, const QString& subtitle,
                                        const QString& actionLabel)
{
    // The strings are captured by value, so the builder does not depend on the caller's
    // references.
    return openAppDialog(context, [title, subtitle, actionLabel](OrvaneModalRoute& route) -> QWidget* {
        OrvaneDialogShellConfig config;
        config.title = title;
        config.subtitle = subtitle;
        config.icon = QStringLiteral("inventory_2");
        config.width = PackageNameDialog::width;
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("packageNameDialog"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        // The handlers below can outlive the route; the QPointer turns null when it is destroyed,
        // and a late click or Enter then does nothing.
        QPointer<OrvaneModalRoute> routeGuard = &route;
        // Shared by Enter and the action button. It pops the raw text, so submitting an empty
        // field still closes the dialog, and answerOf later makes it none.
        const auto answer = [routeGuard](const QString& text) {
            if (routeGuard)
                routeGuard->pop(text);
        };
        OrvaneTextField::Options field;
        field.style = {.pixelSize = 14, .color = ThemeHelper::text, .lineHeight = 1.4};
        ThemeHelper::DialogFieldTexts texts;
        texts.labelText = PackageNameDialog::fieldLabel;
        texts.hintText = PackageNameDialog::fieldHint;
        field.decoration = ThemeHelper::orvaneDialogFieldDecoration(texts);
        field.autofocus = true;
        field.onSubmitted = answer;
        auto* name = new OrvaneTextField(field);
        name->setObjectName(QStringLiteral("packageNameField"));
        column->addWidget(name);

        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("packageNameCancel"));
        // An auto-default button in a QDialog can take the Enter key; with this off on both
        // buttons, Enter is left to the field's onSubmitted.
        cancel->setAutoDefault(false);
        cancel->setCursor(Qt::PointingHandCursor);
        OrvaneApplicationTheme::setButtonStyle(cancel, ThemeHelper::orvaneDialogCancelButtonStyle());
        QObject::connect(cancel, &QPushButton::clicked, cancel, [routeGuard] {
            if (routeGuard)
                routeGuard->pop(QVariant());
        });
        auto* action = new QPushButton(actionLabel);
        action->setObjectName(QStringLiteral("packageNameAction"));
        action->setAutoDefault(false);
        action->setCursor(Qt::PointingHandCursor);
        OrvaneApplicationTheme::setButtonStyle(action, ThemeHelper::orvaneFilledButtonStyle());
        // The field is the connection's context object, so the connection ends with it and the
        // handler never reads a deleted field.
        QObject::connect(action, &QPushButton::clicked, name, [name, answer] { answer(name->text()); });
        return new OrvaneDialogShell(config, body, {cancel, action});
    });
}

// The strings are taken by value because the coroutine's frame must own them across the wait;
// context is used only before it.
QCoro::Task<std::optional<QString>> showPackageNameDialog(QWidget* context, QString title, QString subtitle,
                                                          QString actionLabel)
{
    OrvaneModalRoute* route = openPackageNameDialog(context, title, subtitle, actionLabel);
    QCoro::Task<QVariant> waiting = OrvaneModalRoute::popResult(route);
    const QVariant result = co_await std::move(waiting);
    co_return PackageNameDialog::answerOf(result.isValid() ? std::optional<QString>(result.toString()) : std::nullopt);
}
