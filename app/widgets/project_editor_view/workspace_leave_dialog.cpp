/*
 * Builds and runs the question put to the user when they leave while the assistant is still
 * answering. Control starts in showBusyAiLeaveDialog, which has the dialog built inside a modal
 * route and suspends until that route closes. Each button closes the route with its answer stored
 * as an int, and the waiting coroutine turns that int back into a LeaveWorkspaceAction. A result
 * that is not one of the two button answers becomes cancel, so callers get a definite action
 * however the dialog ends.
 */
#include "widgets/project_editor_view/workspace_leave_dialog.h"

#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/common/dialog/orvane_dialog_shell.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// The box comes back without a parent, so the caller has to hand it to something that will own it.
QWidget* infoBox(const QString& message)
{
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("workspaceLeaveInfoBox"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    // The object name in the selector limits the rule to the box itself; a bare rule would also
    // give the icon and the text inside it their own tinted, rounded background.
    box->setStyleSheet(QStringLiteral("#workspaceLeaveInfoBox { background: %1; border-radius: 10px; }")
                           .arg(ThemeHelper::primary.withAlpha(20).css()));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto* icon = new QLabel(QStringLiteral("info_outline"), box);
    // The label's text is a ligature name that the Material Icons font draws as one symbol. With
    // another font the words themselves would show.
    icon->setStyleSheet(QStringLiteral("color: %1; font-family: 'Material Icons'; font-size: %2px;")
                            .arg(ThemeHelper::primary.toQColor().name()).arg(TypeScale::iconSmall));
    icon->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(message, box);
    text->setWordWrap(true);
    // HexArgb keeps the alpha of the secondary text colour; plain name(), as used for the icon,
    // writes the RGB part alone.
    text->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::textSecondary.toQColor().name(QColor::HexArgb)));
    row->addWidget(icon);
    row->addWidget(text, 1);
    return box;
}

// Makes a button whose click closes the route with the answer as an int, the form
// showBusyAiLeaveDialog checks for. The route is also the connection's context object, so the
// connection ends with it and the captured reference is not used afterwards.
QPushButton* answerButton(OrvaneModalRoute& route, const QString& label, const ButtonStyle& style,
                          LeaveWorkspaceAction answer)
{
    auto* button = new QPushButton(label);
    // Inside a QDialog a push button is auto-default unless told otherwise, which lets Enter press
    // it. Turning that off keeps a stray Enter from answering the question.
    button->setAutoDefault(false);
    OrvaneApplicationTheme::setButtonStyle(button, style);
    QObject::connect(button, &QPushButton::clicked, &route, [&route, answer] { route.pop(int(answer)); });
    return button;
}

} // namespace

QString busyAiLeaveMessage(WorkspaceExitKind kind, bool isolatedEditsPending)
{
    QString message = kind == WorkspaceExitKind::quitApp
        ? QStringLiteral("Orvane AI is still responding. Wait for it to finish, or quit now — you can retry the "
                         "message later.")
        : QStringLiteral("Orvane AI is still responding. Wait for it to finish, or go back to Projects now — you can "
                         "retry the message later.");
    // The added sentence starts with a space because it is joined straight onto the full stop of
    // the first part.
    if (isolatedEditsPending)
        message += QStringLiteral(" Isolated agent edits that were not applied will be discarded.");
    return message;
}

QWidget* buildBusyAiLeaveDialog(OrvaneModalRoute& route, WorkspaceExitKind kind, bool isolatedEditsPending)
{
    OrvaneDialogShellConfig config;
    config.title = QStringLiteral("AI is still working");
    config.icon = QStringLiteral("smart_toy");
    config.accentColor = ThemeHelper::secondary;
    config.width = 420;
    const bool quit = kind == WorkspaceExitKind::quitApp;
    QWidget* body = infoBox(busyAiLeaveMessage(kind, isolatedEditsPending));
    // The exit kind changes the wording alone: both labels send leaveWithoutSaving, and the caller
    // already knows whether it was quitting or going back.
    QPushButton* leave = answerButton(route, quit ? QStringLiteral("Quit and stop AI") : QStringLiteral("Leave and stop AI"),
                                      ThemeHelper::orvaneDialogCancelButtonStyle(),
                                      LeaveWorkspaceAction::leaveWithoutSaving);
    leave->setObjectName(QStringLiteral("workspaceLeave.stop"));
    QPushButton* wait = answerButton(route, QStringLiteral("Wait for AI"), ThemeHelper::orvaneFilledButtonStyle(),
                                     LeaveWorkspaceAction::waitForAi);
    wait->setObjectName(QStringLiteral("workspaceLeave.wait"));
    return new OrvaneDialogShell(config, body, {leave, wait});
}

QCoro::Task<LeaveWorkspaceAction> showBusyAiLeaveDialog(QWidget* context, WorkspaceExitKind kind,
                                                        bool isolatedEditsPending)
{
    // With no widget to show the dialog over, the answer is cancel, so the user stays where they
    // are.
    if (!context)
        co_return LeaveWorkspaceAction::cancel;
    AppDialogOptions options;
    options.routeName = OrvaneModalRoute::workspaceExitRouteName;
    options.kindKey = QStringLiteral("workspaceLeave");
    auto shown = showOrvaneDialog(
        context,
        [kind, isolatedEditsPending](OrvaneModalRoute& route) {
            // Both values are captured by copy, so the builder does not depend on the coroutine's
            // parameters whenever the route calls it.
            return buildBusyAiLeaveDialog(route, kind, isolatedEditsPending);
        },
        options);
    const QVariant result = co_await shown;
    // The type is checked before the value because toInt() on an empty QVariant gives 0, which
    // could be mistaken for an enumerator. A route closed without an int therefore counts as
    // cancel.
    if (result.metaType() != QMetaType::fromType<int>())
        co_return LeaveWorkspaceAction::cancel;
    const int answer = result.toInt();
    // Only the two answers the buttons can send are cast back; another int falls through to cancel
    // instead of becoming an enum value nobody chose.
    if (answer == int(LeaveWorkspaceAction::leaveWithoutSaving) || answer == int(LeaveWorkspaceAction::waitForAi))
        co_return LeaveWorkspaceAction(answer);
    co_return LeaveWorkspaceAction::cancel;
}
