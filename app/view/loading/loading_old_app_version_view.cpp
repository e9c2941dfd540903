/*
 * Mirrors the update controller's state in a centred column and starts the update the first time
 * the view is shown. Data flows one way: each `changed` signal runs refresh(), which reads the
 * phase, version, detail, progress and error anew and sets the widgets from them. Control goes
 * back to the controller on two paths, the first showEvent(), which posts startDesktopUpdate(),
 * and the Retry button. The controller is held by reference, so it must outlive the view.
 */
#include "view/loading/loading_old_app_version_view.h"

#include "controller/app_controllers/app_controllers.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "widgets/app_update/app_update_progress_bar_widget.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

LoadingOldAppVersionView::LoadingOldAppVersionView(ControllerAppUpdate& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_icon(new QLabel(this)), m_title(new QLabel(this)),
      m_version(new QLabel(this)), m_detail(new QLabel(this)), m_bar(new AppUpdateProgressBarWidget(this)),
      m_error(new QLabel(this)), m_retry(new QPushButton(QStringLiteral("Retry"), this))
{
    setObjectName(QStringLiteral("LoadingOldAppVersionView"));
    OrvaneNavigator::setPopScope(this, false);

    m_icon->setFixedSize(72, 72);
    m_icon->setAlignment(Qt::AlignCenter);
    // The radius of 36 is half the fixed size of 72, which makes the background a circle.
    m_icon->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 36px;"
                                         " font-family: 'Material Icons'; font-size: %3px;")
                              .arg(ThemeHelper::primary.css(), ThemeHelper::primary.at(0.12).css())
                              .arg(TypeScale::iconNotice));
    // The icon label is left out: its alignment is set above, and its text is a symbol name for
    // the icon font that must not be wrapped.
    for (QLabel* label : {m_title, m_version, m_detail, m_error}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    m_title->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px; font-weight: 700;")
                               .arg(ThemeHelper::text.css()).arg(TypeScale::headline));
    m_version->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px; font-weight: 600;")
                                 .arg(ThemeHelper::textSecondary.css()).arg(TypeScale::body));
    m_detail->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px;")
                                .arg(ThemeHelper::textSecondary.css()).arg(TypeScale::emphasis));
    m_error->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px;")
                               .arg(ThemeHelper::primary.css()).arg(TypeScale::body));
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px;"
                                          " padding: 10px 16px; font-family: Inter; font-size: %3px; font-weight: 600; }")
                               .arg(ThemeHelper::text.css(), ThemeHelper::primary.css()).arg(TypeScale::body));
    // retryAfterFailure() comes before the flow is started again. Attaching the listener and
    // refreshing the requirement belong to startDesktopUpdate() and are not repeated here.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        m_controller.retryAfterFailure();
        GuardedScope::start(m_controller.startUpdateFlow());
    });

    // The inner column limits the width to maxColumnWidth, so long texts wrap at 480 even in a
    // wide window; the outer layout centres it in both directions.
    auto* column = new QWidget(this);
    column->setMaximumWidth(maxColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(12);
    layout->addWidget(m_icon, 0, Qt::AlignHCenter);
    layout->addWidget(m_title);
    layout->addWidget(m_version);
    layout->addWidget(m_detail);
    layout->addWidget(m_bar);
    layout->addWidget(m_error);
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    // The labels are empty until the first refresh(), so it is called once by hand and after that
    // by the signal. With this view as the receiver, the connection ends when the view is
    // destroyed.
    connect(&m_controller, &ControllerAppUpdate::changed, this, &LoadingOldAppVersionView::refresh);
    refresh();
}

LoadingOldAppVersionView* LoadingOldAppVersionView::create()
{
    return new LoadingOldAppVersionView(appContainer().read(appUpdateController));
}

// Idle and updateRequired both leave the switch and share the title below it, so a view shown
// before the controller has left idle already reads "Update required".
QString LoadingOldAppVersionView::titleFor(AppUpdatePhase phase)
{
    switch (phase) {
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
    case AppUpdatePhase::idle:
    case AppUpdatePhase::updateRequired:
        break;
    }
    return QStringLiteral("Update required");
}

// For example, downloading with "Half done" gives "Half done", downloading with an empty text
// gives "Downloading update…", and failed with "Half done" still gives the installer message.
QString LoadingOldAppVersionView::detailFor(AppUpdatePhase phase, const QString& detailText)
{
    if (phase == AppUpdatePhase::failed)
        return QStringLiteral("The installer did not finish. You can retry without losing your project.");
    if (!detailText.isEmpty())
        return detailText;
    switch (phase) {
    case AppUpdatePhase::waitingForAi:
        return QStringLiteral("Orvane Rezidez will update after AI finishes");
    case AppUpdatePhase::downloading:
        return QStringLiteral("Downloading update…");
    case AppUpdatePhase::installing:
        return QStringLiteral("Installing update…");
    case AppUpdatePhase::relaunching:
        return QStringLiteral("Restarting Orvane Rezidez…");
    // The phase failed has already returned above; it is listed so that the switch names the same
    // phases as the one in titleFor().
    case AppUpdatePhase::idle:
    case AppUpdatePhase::updateRequired:
    case AppUpdatePhase::failed:
        break;
    }
    return QStringLiteral("Update required");
}

// Takes everything from the controller's present values and relies on nothing from an earlier run,
// so it may be called at any time and any number of times.
void LoadingOldAppVersionView::refresh()
{
    const AppUpdatePhase phase = m_controller.phase();
    const bool failed = phase == AppUpdatePhase::failed;
    m_icon->setText(failed ? QStringLiteral("error_outline") : QStringLiteral("system_update"));
    m_title->setText(titleFor(phase));
    // A required version of 2.4.0 is shown as "Version 2.4.0"; with no version the label is hidden
    // and takes no room in the column.
    const std::optional<QString>& version = m_controller.requiredVersion();
    m_version->setText(version ? QStringLiteral("Version ") + *version : QString());
    m_version->setVisible(version.has_value());
    m_detail->setText(detailFor(phase, m_controller.detailText()));
    m_bar->setVisible(!failed);
    // The bar gets updateRequired in place of idle, in line with the title. Its state is set even
    // while a failure hides it.
    m_bar->setState(m_controller.progress(), phase == AppUpdatePhase::idle ? AppUpdatePhase::updateRequired : phase);
    const std::optional<QString>& error = m_controller.errorMessage();
    // The error and the Retry button need both the failed phase and a message. A message left in
    // another phase is not shown, and a failure without one shows only the title and detail.
    const bool retry = failed && error.has_value();
    m_error->setText(retry ? *error : QString());
    m_error->setVisible(retry);
    m_retry->setVisible(retry);
}

// Qt sends this event again whenever the view is shown after being hidden; m_updateStarted limits
// the start to the first time.
void LoadingOldAppVersionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_updateStarted)
        return;
    // Set before the work is posted, so a second show event that comes before the posted call runs
    // does not post another.
    m_updateStarted = true;
    QPointer<LoadingOldAppVersionView> self = this;
    GuardedScope::post(this, [self] {
        // The view may be gone by the time the posted call runs.
        if (self)
            GuardedScope::start(self->startDesktopUpdate());
    });
}

QCoro::Task<void> LoadingOldAppVersionView::startDesktopUpdate()
{
    QPointer<LoadingOldAppVersionView> self = this;
    // A local reference, because m_controller could not be read through the view once that was
    // destroyed during the await.
    ControllerAppUpdate& controller = m_controller;
    controller.attachConfigListener();
    auto refreshUpdateRequirementTask = controller.refreshUpdateRequirement();
    co_await refreshUpdateRequirementTask;
    // A view destroyed during the refresh does not start the flow, and neither does a phase that
    // is still idle after it.
    if (self && controller.phase() != AppUpdatePhase::idle) {
        auto startUpdateFlowTask = controller.startUpdateFlow();
        co_await startUpdateFlowTask;
    }
}

QString LoadingOldAppVersionView::shownTitle() const
{
    return m_title->text();
}

QString LoadingOldAppVersionView::shownDetail() const
{
    return m_detail->text();
}

// isVisibleTo() asks whether the label would show if this view did, so the answer also holds
// before the view is on screen. A hidden version gives an empty string.
QString LoadingOldAppVersionView::shownVersion() const
{
    return m_version->isVisibleTo(this) ? m_version->text() : QString();
}

bool LoadingOldAppVersionView::showsProgressBar() const
{
    return m_bar->isVisibleTo(this);
}

// Follows the flag that refresh() sets, so it is true only for a failure that came with a message.
bool LoadingOldAppVersionView::showsRetry() const
{
    return m_retry->isVisibleTo(this);
}

void LoadingOldAppVersionView::paintEvent(QPaintEvent*)
{
    // The labels in the column set no background of their own, so this fill is what shows behind
    // them.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(ThemeHelper::surface));
}
