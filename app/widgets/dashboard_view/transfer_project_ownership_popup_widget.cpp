/*
 * Puts up a modal warning and turns the way it is closed into a bool. The constructor builds the
 * callout and both buttons and starts a one-second timer; tick() moves the count, the label and
 * the enabled state together. buildShell() hands the widget and its buttons to a dialog shell,
 * open() puts that shell on a modal route, and ask() waits for the route's result. The buttons
 * don't call the waiting code themselves: they pop the route with true or false, and ask() reads
 * that value.
 */
#include "widgets/dashboard_view/transfer_project_ownership_popup_widget.h"

#include "infra/clock/app_clock.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/dashboard_view/collaboration_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TransferProjectOwnershipPopupWidget::TransferProjectOwnershipPopupWidget(QString displayName, QString projectName,
                                                                         QWidget* parent)
    : QWidget(parent), m_projectName(std::move(projectName))
{
    setObjectName(QStringLiteral("TransferProjectOwnershipPopup"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* callout = new QFrame(this);
    callout->setObjectName(QStringLiteral("TransferCallout"));
    QColor fill = ThemeHelper::secondary.toQColor();
    fill.setAlphaF(0.10);
    QColor border = ThemeHelper::secondary.toQColor();
    border.setAlphaF(0.35);
    callout->setStyleSheet(QStringLiteral("#TransferCallout { background: %1; border: 1px solid %2; border-radius: 8px; }")
                               .arg(fill.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    auto* calloutRow = new QHBoxLayout(callout);
    calloutRow->setContentsMargins(12, 10, 12, 10);
    calloutRow->setSpacing(10);
    auto* icon = new QLabel(callout);
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("warning_amber"), 18, ThemeHelper::secondary).pixmap(18, 18));
    icon->setAlignment(Qt::AlignTop);
    calloutRow->addWidget(icon);
    QLabel* text = kitLabel(QStringLiteral("A project can have only one owner. Transferring ownership to ") + displayName +
                                QStringLiteral(" will make you an Editor. You will lose the ability to manage members, change roles, "
                                               "and delete this project."), 13, 400, ThemeHelper::text, callout);
    text->setObjectName(QStringLiteral("TransferText"));
    text->setWordWrap(true);
    calloutRow->addWidget(text, 1);
    row->addWidget(callout);

    // Neither button joins this widget's layout. buildShell() passes them to the shell as its
    // actions, so a popup shown without that shell has no buttons in its row.
    m_cancel = CollaborationUi::button(QStringLiteral("Cancel"), QStringLiteral("cancel"),
                                       ThemeHelper::orvaneDialogCancelButtonStyle());
    ThemeHelper::FilledButtonOptions amber;
    amber.backgroundColor = ThemeHelper::secondary;
    // The count starts at countdownSeconds, so the first label reads "Transfer ownership (5s)"
    // before any tick has run.
    m_confirm = CollaborationUi::button(confirmLabel(m_secondsLeft), QStringLiteral("confirm"),
                                        ThemeHelper::orvaneFilledButtonStyle(amber));
    m_confirm->setEnabled(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { CollaborationUi::popRouteOf(this, false); });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // The count is checked here as well as through the enabled state, so this handler can't
        // answer true while seconds are left.
        if (m_secondsLeft == 0)
            CollaborationUi::popRouteOf(this, true);
    });
    m_timer = AppClock::instance().createTimer();
    m_timer->start(std::chrono::seconds(1), true, [this] { tick(); });
}

// The timer's callback holds a bare this, so the timer is stopped before the members go.
TransferProjectOwnershipPopupWidget::~TransferProjectOwnershipPopupWidget()
{
    if (m_timer)
        m_timer->stop();
}

QString TransferProjectOwnershipPopupWidget::confirmLabel(int secondsLeft)
{
    if (secondsLeft > 0)
        return QStringLiteral("Transfer ownership (%1s)").arg(secondsLeft);
    return QStringLiteral("Transfer ownership");
}

// Five ticks take the count 5, 4, 3, 2, 1 to 0; the fifth stops the timer, drops the seconds from
// the label and enables the button. The check above zero keeps a further tick from making the
// count negative, which would leave the button disabled.
void TransferProjectOwnershipPopupWidget::tick()
{
    if (m_secondsLeft > 0)
        --m_secondsLeft;
    if (m_secondsLeft == 0)
        m_timer->stop();
    m_confirm->setText(confirmLabel(m_secondsLeft));
    m_confirm->setEnabled(m_secondsLeft == 0);
}

QWidget* TransferProjectOwnershipPopupWidget::buildShell()
{
    OrvaneDialogShellConfig config;
    config.title = QStringLiteral("Transfer ownership");
    config.subtitle = m_projectName;
    config.icon = QStringLiteral("swap_horiz");
    config.accentColor = ThemeHelper::secondary;
    config.width = 440;
    // Closing from the shell yields the same false as Cancel, so ask() needs no separate case for
    // it.
    config.closeResult = false;
    return new OrvaneDialogShell(config, this, {m_cancel, m_confirm});
}

OrvaneModalRoute* TransferProjectOwnershipPopupWidget::open(QWidget* context, const QString& displayName,
                                                            const QString& projectName)
{
    AppDialogOptions options;
    options.kindKey = QStringLiteral("orvane.modal.transfer_ownership");
    // The names are captured by value, so the builder doesn't depend on the caller's references.
    return openAppDialog(
        context,
        [displayName, projectName](OrvaneModalRoute&) -> QWidget* {
            return (new TransferProjectOwnershipPopupWidget(displayName, projectName))->buildShell();
        },
        options);
}

// The strings are taken by value because a coroutine's frame outlives the call expression;
// references to temporaries could dangle after a suspension.
QCoro::Task<bool> TransferProjectOwnershipPopupWidget::ask(QWidget* context, QString displayName, QString projectName)
{
    OrvaneModalRoute* route = open(context, displayName, projectName);
    if (!route)
        co_return false;
    auto waiting = OrvaneModalRoute::popResult(route);
    const QVariant result = co_await waiting;
    // The type is checked first because QVariant converts loosely: a string "yes" would give
    // toBool() true. An empty result or another type counts as not confirmed.
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

QCoro::Task<bool> showTransferProjectOwnershipPopup(QWidget* context, QString displayName, QString projectName)
{
    auto showing = TransferProjectOwnershipPopupWidget::ask(context, displayName, projectName);
    co_return co_await showing;
}
