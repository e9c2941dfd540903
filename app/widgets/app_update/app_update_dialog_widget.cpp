/*
 * Presents the update controller's state as a modal and redraws it on each change signal. The
 * constructor creates the widgets, hands them to the shell and connects refresh(), which reads
 * phase, detail, version, progress and error afresh instead of keeping copies. Two static
 * functions map a phase to its title and body text. The retry button only calls the controller,
 * and the phases that follow come back through refresh(). The remaining getters read back what the
 * widgets currently present.
 */
#include "widgets/app_update/app_update_dialog_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/app_update/app_update_progress_bar_widget.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/interactive/guarded_buttons.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

// Carries the new widgets through the delegating constructor, so that the base class and the
// members receive the same pointers. Text, bar and error are children of body; retry has no parent
// yet, because it goes to the shell in the list of buttons.
struct AppUpdateDialogWidget::Parts {
    QWidget* body;
    QLabel* text;
    AppUpdateProgressBarWidget* bar;
    QLabel* error;
    GuardedElevatedButton* retry;
};

namespace {

OrvaneDialogShellConfig shellConfig(const ControllerAppUpdate& controller)
{
    OrvaneDialogShellConfig config;
    config.title = AppUpdateDialogWidget::titleFor(controller.phase());
    // The controller may not know a version yet; the subtitle then starts empty and refresh()
    // fills it later if the shell has a subtitle label.
    const std::optional<QString>& version = controller.requiredVersion();
    config.subtitle = version ? QStringLiteral("Version ") + *version : QString();
    config.icon = QStringLiteral("system_update");
    config.accentColor = ThemeHelper::primary;
    config.width = AppUpdateDialogWidget::maxWidth;
    // These three switches leave the user no way to dismiss the dialog through the shell; it goes
    // away when refresh() pops its route.
    config.showCloseButton = false;
    config.closeEnabled = false;
    config.closeOnEscape = false;
    return config;
}

} // namespace

AppUpdateDialogWidget::AppUpdateDialogWidget(ControllerAppUpdate& controller, QWidget* parent)
    : AppUpdateDialogWidget(controller,
                            [] {
                                Parts parts;
                                parts.body = new QWidget;
                                parts.text = new QLabel(parts.body);
                                parts.bar = new AppUpdateProgressBarWidget(parts.body);
                                parts.error = new QLabel(parts.body);
                                parts.retry = new GuardedElevatedButton(QStringLiteral("Retry"));
                                return parts;
                            }(),
                            parent)
{
}

AppUpdateDialogWidget::AppUpdateDialogWidget(ControllerAppUpdate& controller, Parts parts, QWidget* parent)
    : OrvaneDialogShell(shellConfig(controller), parts.body, {parts.retry}, parent), m_controller(controller),
      m_body(parts.text), m_bar(parts.bar), m_error(parts.error), m_retry(parts.retry)
{
    setObjectName(QStringLiteral("AppUpdateDialogWidget"));
    m_body->setWordWrap(true);
    m_body->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px;")
                              .arg(ThemeHelper::textSecondary.css())
                              .arg(TypeScale::body));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px;")
                               .arg(ThemeHelper::primary.css())
                               .arg(TypeScale::body));
    // The retry button is left out of this layout because the shell places it.
    auto* layout = new QVBoxLayout(parts.body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(m_body);
    layout->addWidget(m_bar);
    layout->addWidget(m_error);

    // The shell holds this callback, so it captures a guarded pointer instead of a bare this.
    QPointer<AppUpdateDialogWidget> self = this;
    m_retry->setOnPressed([self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        // The controller is taken out of the dialog before the wait, so nothing after it reads a
        // member: the phases that the flow runs through may close the dialog meanwhile.
        ControllerAppUpdate& controller = self->m_controller;
        controller.retryAfterFailure();
        auto starting = controller.startUpdateFlow();
        co_await starting;
    });

    connect(&m_controller, &ControllerAppUpdate::changed, this, &AppUpdateDialogWidget::refresh);
    // The signal reports only later changes, so the first state has to be drawn by hand.
    refresh();
}

QString AppUpdateDialogWidget::titleFor(AppUpdatePhase phase)
{
    // Without a default label, a compiler with switch warnings on reports a new phase that has no
    // title; the return after the switch covers values outside the enum.
    switch (phase) {
    case AppUpdatePhase::idle:
    case AppUpdatePhase::updateRequired:
        return QStringLiteral("Update Orvane Rezidez");
    case AppUpdatePhase::waitingForAi:
        return QStringLiteral("Update scheduled");
    case AppUpdatePhase::downloading:
        return QStringLiteral("Downloading update");
    case AppUpdatePhase::installing:
        return QStringLiteral("Installing update");
    case AppUpdatePhase::relaunching:
        return QStringLiteral("Restarting");
    case AppUpdatePhase::failed:
        return QStringLiteral("Update failed");
    }
    return {};
}

QString AppUpdateDialogWidget::bodyFor(AppUpdatePhase phase, const QString& detail)
{
    // The failure is tested before the detail, so a detail left from an earlier step cannot hide
    // it. With the detail "3 of 10", downloading returns "3 of 10" while failed returns the
    // failure sentence.
    if (phase == AppUpdatePhase::failed)
        return QStringLiteral("The installer did not finish. You can retry.");
    if (!detail.isEmpty())
        return detail;
    switch (phase) {
    // A failed phase has already returned above and stands here only to keep the switch complete.
    // Idle without a detail gives an empty text, and refresh() then hides the label.
    case AppUpdatePhase::idle:
    case AppUpdatePhase::failed:
        return {};
    case AppUpdatePhase::updateRequired:
        return QStringLiteral("Update required");
    case AppUpdatePhase::waitingForAi:
        return QStringLiteral("Orvane Rezidez will update after AI finishes");
    case AppUpdatePhase::downloading:
        return QStringLiteral("Downloading update…");
    case AppUpdatePhase::installing:
        return QStringLiteral("Installing update…");
    case AppUpdatePhase::relaunching:
        return QStringLiteral("Restarting Orvane Rezidez…");
    }
    return {};
}

void AppUpdateDialogWidget::refresh()
{
    const AppUpdatePhase phase = m_controller.phase();
    // Without an open route, for instance when the widget stands alone or is still being
    // constructed, there is nothing to pop; the code goes on and draws the idle title with the bar
    // hidden.
    if (phase == AppUpdatePhase::idle) {
        // The requirement was withdrawn: nothing is left to show.
        if (OrvaneModalRoute* route = OrvaneModalRoute::of(this); route && route->isOpen()) {
            route->pop();
            // The labels are left as they were, since the dialog is on its way out.
            return;
        }
    }
    const bool failed = phase == AppUpdatePhase::failed;
    titleLabel()->setText(titleFor(phase));
    // The subtitle label belongs to the shell and is found by its object name, so it may be
    // absent. When the controller has no version, the text shown last stays.
    if (auto* subtitle = findChild<QLabel*>(QStringLiteral("orvane.dialogSubtitle"))) {
        const std::optional<QString>& version = m_controller.requiredVersion();
        if (version)
            subtitle->setText(QStringLiteral("Version ") + *version);
    }
    const QString body = bodyFor(phase, m_controller.detailText());
    m_body->setText(body);
    m_body->setVisible(!body.isEmpty());
    m_bar->setState(m_controller.progress(), phase);
    m_bar->setVisible(phase != AppUpdatePhase::idle && !failed);
    const std::optional<QString>& error = m_controller.errorMessage();
    // An error message counts only in the failed phase; in any other phase the label is emptied as
    // well as hidden, so no old message stays behind.
    m_error->setText(failed && error ? *error : QString());
    m_error->setVisible(failed && error.has_value());
    // The shell may have no footer. Hiding it as a whole, and not just the button, keeps an empty
    // strip from showing under the body.
    if (footer())
        footer()->setVisible(failed);
    m_retry->setVisible(failed);
    // Showing and hiding parts changes the size the dialog wants, and this tells the surrounding
    // layout to ask again.
    updateGeometry();
}

QString AppUpdateDialogWidget::shownTitle() const
{
    return titleLabel()->text();
}

QString AppUpdateDialogWidget::shownSubtitle() const
{
    auto* subtitle = findChild<QLabel*>(QStringLiteral("orvane.dialogSubtitle"));
    return subtitle ? subtitle->text() : QString();
}

QString AppUpdateDialogWidget::shownBody() const
{
    // isVisibleTo() asks whether the label would show if the dialog did, so the answer is right
    // even before the dialog is on screen, where isVisible() would be false.
    return m_body->isVisibleTo(this) ? m_body->text() : QString();
}

QString AppUpdateDialogWidget::shownError() const
{
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

bool AppUpdateDialogWidget::showsRetry() const
{
    return m_retry->isVisibleTo(this);
}
