#include "view/first_view/first_view.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/first_view_controller/controller_first_view.h"
#include "controller/startup_controller/controller_startup_dependencies.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/logging/start_trace.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/window/launch_screen_holder.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "widgets/first_view/first_view_brand_widget.h"
#include "widgets/first_view/first_view_progress_panel.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int panelWidth = 360;
constexpr int introSlide = 24;
} // namespace

FirstView::FirstView(ControllerFirstView& controller, StartUp startUp, LaunchScreenHolder* launchScreen, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_startUp(std::move(startUp)), m_launchScreen(launchScreen)
{
    setObjectName(QStringLiteral("FirstView"));
    // The view paints every pixel of itself (paintEvent): the root's fill
    // under it is not drawn first only to be covered, in each of its frames.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Until its content is built the view holds nothing to click, and the
    // pointer's widget stays the window's own: when the routed screen
    // replaces the view, the toolkit then has no widget under the pointer to
    // leave, which on X asks the server where the pointer is and waits for it
    // to finish drawing the frames before.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    OrvaneNavigator::setPopScope(this, false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 0, 24, 0);
    outer->addStretch(1);
    outer->addStretch(1);
}

FirstViewProgressPanel* FirstView::progressPanel()
{
    ensureContent();
    return m_panel;
}

// The logo and the progress panel are built a moment after the view is first
// painted (or when asked for its panel): a start that routes on within that
// moment, as a start on the local backend does, never builds them, never draws
// their first faint frames and is not slowed by their build. Until then the
// view shows the surface alone, which is what the intro's first frame shows
// too.
void FirstView::ensureContent()
{
    if (m_content)
        return;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_content = new QWidget(this);
    m_panel = new FirstViewProgressPanel(m_controller, m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(48);
    column->addWidget(new FirstViewBrandWidget(m_content));
    m_panel->setFixedWidth(panelWidth);
    column->addWidget(m_panel, 0, Qt::AlignHCenter);
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, m_content, 0, Qt::AlignHCenter);
    if (isVisible())
        playIntro();
}

FirstView* FirstView::create()
{
    return new FirstView(appContainer().read(firstViewController),
                         [] { return ApplicationStartUp::helper().initApp(true); }, &appContainer().read(launchScreenHolder));
}

void FirstView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(ThemeHelper::surface));
    // Never during a paint: the new widgets are laid out and shown first.
    if (!m_content && !m_contentDue) {
        m_contentDue = true;
        AppClock::instance().singleShot(std::chrono::milliseconds(contentDelayMs), this, [this] { ensureContent(); });
    }
}

void FirstView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_content)
        playIntro();
    if (m_started || !m_startUp)
        return;
    m_started = true;
    // After the first frame.
    QPointer<FirstView> self = this;
    GuardedScope::post(this, [self] {
        if (self)
            GuardedScope::start(self->start());
    });
}

QCoro::Task<void> FirstView::start()
{
    // The run goes on when the view is replaced: it is what replaces it.
    StartUp startUp = m_startUp;
    StartTrace::mark("first-view-start");
    m_controller.initFirstView();
    m_controller.onVideoFinished();
    if (m_launchScreen)
        m_launchScreen->release();
    auto startUpTask = startUp();
    co_await startUpTask;
}

void FirstView::playIntro()
{
    if (m_introPlayed)
        return;
    m_introPlayed = true;
    auto* effect = new QGraphicsOpacityEffect(m_content);
    effect->setOpacity(0.0);
    m_content->setGraphicsEffect(effect);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(introMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QGraphicsOpacityEffect> guard = effect;
    connect(animation, &QVariantAnimation::valueChanged, this, [this, guard, layout](const QVariant& value) {
        const double t = value.toDouble();
        if (guard)
            guard->setOpacity(t);
        layout->setContentsMargins(24, int(introSlide * (1.0 - t)), 24, 0);
    });
    connect(animation, &QVariantAnimation::finished, this, [this, guard] {
        if (guard && m_content->graphicsEffect() == guard)
            m_content->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
