/*
 * Supplies the shared look and small actions of the collaboration screens as free functions that
 * keep no state. The role functions each map a ProjectRole to one aspect of its look, and
 * roleBadge combines the role's colour with its label. The snack bar and route helpers start from
 * a widget, look up the object that serves it, and do nothing when there is none.
 */
#include "widgets/dashboard_view/collaboration_ui.h"

#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/dialog/dialog_push_button.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace CollaborationUi {

QPushButton* button(const QString& text, const QString& name, const ButtonStyle& style, QWidget* parent)
{
    return dialogPushButton(text, name, style, parent);
}

void showSnackBar(QWidget* context, const QString& text)
{
    // The messenger is looked up from context, so the message is dropped quietly when that finds
    // none.
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(context);
    if (!messenger)
        return;
    OrvaneSnackBar snackBar;
    snackBar.content = text;
    snackBar.duration = std::chrono::seconds(4);
    messenger->showSnackBar(snackBar);
}

QString roleIcon(ProjectRole role)
{
    // There is no default case, so a compiler can warn when a new role is not handled here. The
    // view role leaves the switch and shares the final return, which also covers a value outside
    // the enum.
    switch (role) {
    case ProjectRole::owner:
        return QStringLiteral("shield");
    case ProjectRole::edit:
        return QStringLiteral("edit");
    case ProjectRole::view:
        break;
    }
    return QStringLiteral("visibility");
}

PaletteColor roleColor(ProjectRole role)
{
    switch (role) {
    case ProjectRole::owner:
        return ThemeHelper::primary;
    case ProjectRole::edit:
        return ThemeHelper::secondary;
    case ProjectRole::view:
        break;
    }
    return ThemeHelper::textMuted;
}

// The owner text speaks to the person handing the project over, while the other two describe what
// the invited person can do.
QString roleDescription(ProjectRole role)
{
    switch (role) {
    case ProjectRole::owner:
        return QStringLiteral("Takes ownership when they accept. You keep Edit access.");
    case ProjectRole::edit:
        return QStringLiteral("Can make changes to the project");
    case ProjectRole::view:
        break;
    }
    return QStringLiteral("Can open and preview the project");
}

QLabel* roleBadge(ProjectRole role, QWidget* parent)
{
    const QColor colour = roleColor(role).toQColor();
    auto* badge = new QLabel(projectRoleLabel(role), parent);
    badge->setObjectName(QStringLiteral("RoleBadge"));
    // The fill and border are the role's colour with a lower alpha, so a change in roleColor
    // carries through to the whole badge.
    QColor fill = colour;
    fill.setAlphaF(0.12);
    QColor border = colour;
    border.setAlphaF(0.30);
    // HexArgb writes the alpha into the colour name; the plain form would drop it and make the
    // tint and border opaque. The first arg call fills %1 to %3 together, which leaves %4 for the
    // font size.
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                                        " padding: 2px 8px; font-size: %4px; font-weight: 600; }")
                             .arg(colour.name(QColor::HexArgb), fill.name(QColor::HexArgb),
                                  border.name(QColor::HexArgb)).arg(TypeScale::caption));
    return badge;
}

QWidget* busyBar(int width, QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("BusyBar"));
    // An equal minimum and maximum of 0 switches QProgressBar to its indeterminate form, so no
    // value has to be set.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(width, 4);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                           .arg(ThemeHelper::panel.css(), ThemeHelper::primary.css()));
    return bar;
}

void popRouteOf(QWidget* widget, const QVariant& result)
{
    if (OrvaneModalRoute* route = OrvaneModalRoute::of(widget))
        route->pop(result);
}

} // namespace CollaborationUi
