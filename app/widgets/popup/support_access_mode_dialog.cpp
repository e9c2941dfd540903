/*
 * Asks whether to open the support desk as a client or as staff, and turns the answer into an
 * optional mode. The buttons pop their modal route with a short string, or with an empty QVariant
 * for Cancel. showSupportAccessModeDialog() opens the dialog, awaits that value and passes it to
 * modeOf(). The strings "staff" and "client" are the contract between choice() and modeOf(), so
 * they must change together.
 */
#include "widgets/popup/support_access_mode_dialog.h"

#include "infra/navigation_service/navigation_service.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/dialog/dialog_push_button.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/themed_label.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString supportAccessRouteName = QStringLiteral("orvane.modal.support_access_mode");

QPushButton* choice(const QString& title, const QString& detail, const QString& name, SupportAccessMode mode,
                    QWidget* parent)
{
    QPushButton* button = dialogPushButton(title + QStringLiteral("\n") + detail, name,
                                           ThemeHelper::orvaneOutlinedButtonStyle(), parent);
    // Added after the outlined style instead of replacing it, so the button keeps that look while
    // the two-line text is aligned left.
    button->setStyleSheet(button->styleSheet() + QStringLiteral("QPushButton { text-align: left; padding: 10px 14px; }"));
    // The button is also the context object, so the connection ends with it. The route is looked
    // up at the click, because the button is not yet inside one when it is built; without a route
    // the click does nothing.
    QObject::connect(button, &QPushButton::clicked, button, [button, mode] {
        if (OrvaneModalRoute* route = OrvaneModalRoute::of(button))
            route->pop(mode == SupportAccessMode::staff ? QStringLiteral("staff") : QStringLiteral("client"));
    });
    return button;
}

} // namespace

OrvaneModalRoute* SupportAccessModeDialog::open(QWidget* context)
{
    AppDialogOptions options;
    options.routeName = supportAccessRouteName;
    options.kindKey = supportAccessRouteName;
    return openAppDialog(
        context,
        [](OrvaneModalRoute&) -> QWidget* {
            OrvaneDialogShellConfig config;
            config.title = QStringLiteral("Open the support desk");
            config.subtitle = QStringLiteral("Your account can answer tickets as staff.");
            config.icon = QStringLiteral("support_agent");
            config.accentColor = ThemeHelper::primary;
            config.width = 420;
            auto* body = new QWidget;
            auto* column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(10);
            column->addWidget(choice(QStringLiteral("As a client"), QStringLiteral("Your own tickets and messages"),
                                     QStringLiteral("client"), SupportAccessMode::client, body));
            column->addWidget(choice(QStringLiteral("As staff"), QStringLiteral("Every ticket, to answer them"),
                                     QStringLiteral("staff"), SupportAccessMode::staff, body));
            QPushButton* cancel = dialogPushButton(QStringLiteral("Cancel"), QStringLiteral("cancel"),
                                                   ThemeHelper::orvaneDialogCancelButtonStyle());
            QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] {
                // The empty value converts to an empty string, which modeOf() maps to no mode.
                if (OrvaneModalRoute* route = OrvaneModalRoute::of(cancel))
                    route->pop(QVariant());
            });
            return new OrvaneDialogShell(config, body, {cancel});
        },
        options);
}

std::optional<SupportAccessMode> SupportAccessModeDialog::modeOf(const QVariant& result)
{
    // The match is exact and case-sensitive. Any other result, such as "Staff" or an invalid
    // QVariant, means that no choice was made, so staff access is never a fallback.
    const QString text = result.toString();
    if (text == QLatin1String("staff"))
        return SupportAccessMode::staff;
    if (text == QLatin1String("client"))
        return SupportAccessMode::client;
    return std::nullopt;
}

QCoro::Task<std::optional<SupportAccessMode>> showSupportAccessModeDialog(QObject* context)
{
    // The cast yields null for a null context as well as for an object that is not a widget, and
    // the navigator's current context is tried instead. That may be null too, so the route is
    // checked below.
    auto* widget = qobject_cast<QWidget*>(context);
    if (!widget)
        widget = qobject_cast<QWidget*>(NavigationService::navigatorKey().currentContext());
    OrvaneModalRoute* route = SupportAccessModeDialog::open(widget);
    // Callers get the same nullopt as for a cancelled dialog; only the warning in the log tells
    // the two apart.
    if (!route) {
        qWarning().noquote() << QStringLiteral("showSupportAccessModeDialog: no window to open the dialog in");
        co_return std::nullopt;
    }
    QCoro::Task<QVariant> waiting = OrvaneModalRoute::popResult(route);
    const QVariant result = co_await waiting;
    co_return SupportAccessModeDialog::modeOf(result);
}
