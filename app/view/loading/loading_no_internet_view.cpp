/*
 * Shows a notice with one button and runs the connection check behind that button as a coroutine.
 * The outside work comes in as three callbacks, which applicationActions() binds to the
 * application container and create() hands to the constructor. A click starts reconnect() in a
 * guarded scope; it switches the busy state on, awaits the check, and then either closes the
 * overlay and awaits the restart or shows a snack bar. The view may be destroyed during an await,
 * so the coroutine works on a copy of the callbacks and tests a QPointer before it touches the
 * widget again.
 */
#include "view/loading/loading_no_internet_view.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/navigator_controller/controller_navigator.h"
#include "controller/startup_controller/controller_startup_dependencies.h"
#include "remote/services/services.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "services/startup/restart_app.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/first_view/first_view_brand_widget.h"
#include "widgets/loading/orvane_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace {

// The logo over a soft accent glow.
class GlowingLogo final : public QWidget {
public:
    explicit GlowingLogo(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(160, 160);
        // Loaded once here, so a repaint only draws it. A null result is allowed: paintEvent then
        // draws a symbol instead.
        m_image = OrvaneLogoImage::pixmap(88, devicePixelRatioF(), FirstViewBrandWidget::logoPath);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The radius is half the width, 80 for the fixed 160, so the glow has faded out at the
        // edges. The corners lie beyond the radius and keep the last stop's colour, so the filled
        // square shows no outline.
        QRadialGradient glow(rect().center(), width() / 2.0);
        glow.setColorAt(0.0, ThemeHelper::primary.at(0.25));
        glow.setColorAt(1.0, ThemeHelper::primary.at(0.0));
        painter.fillRect(rect(), glow);
        if (!m_image.isNull()) {
            // The target is measured in logical units and the source in pixels: a pixmap of 176
            // pixels at ratio 2 measures 88 here and starts 44 left of and above the centre.
            const QSizeF drawn = m_image.deviceIndependentSize();
            painter.drawPixmap(QRectF(QPointF(rect().center()) - QPointF(drawn.width() / 2, drawn.height() / 2), drawn),
                               m_image, QRectF(m_image.rect()));
            return;
        }
        // The icon font turns the word "architecture" into a single symbol, so this branch needs
        // that font to be loaded.
        QFont icons(QStringLiteral("Material Icons"));
        icons.setPixelSize(72);
        painter.setFont(icons);
        painter.setPen(QColor(ThemeHelper::primary));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("architecture"));
    }

private:
    QPixmap m_image; // the logo at its drawn size
};

} // namespace

// Each callback reads what it needs when it is called, not when the view is built, so the view
// holds no reference to a service or controller.
LoadingNoInternetView::Actions LoadingNoInternetView::applicationActions()
{
    Actions actions;
    actions.checkInternetConnection = [] { return appContainer().read(backendServices).checkInternetConnection(); };
    actions.popNoInternetOverlay = [] { return appContainer().read(navigatorController).popNoInternetOverlay(); };
    actions.restart = [] { return RestartApp::restart(ApplicationStartUp::helper()); };
    return actions;
}

// Members are initialised in the order of their declaration, so m_button exists by the time the
// spinner takes it as its parent.
LoadingNoInternetView::LoadingNoInternetView(Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_button(new QPushButton(this)),
      m_buttonSpinner(new OrvaneSpinner(18, m_button))
{
    setObjectName(QStringLiteral("LoadingNoInternetView"));
    OrvaneNavigator::setPopScope(this, false);

    auto* icon = new QLabel(QStringLiteral("wifi_off"), this);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("color: %1; font-family: 'Material Icons'; font-size: %2px;")
                            .arg(ThemeHelper::primary.css()).arg(TypeScale::iconScreen));
    auto* title = new QLabel(QStringLiteral("No Internet Connection"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px; font-weight: 700;")
                             .arg(ThemeHelper::text.css()).arg(TypeScale::headline));
    auto* text = new QLabel(QStringLiteral("Orvane Rezidez requires an internet connection.\nReconnect to continue."), this);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px;")
                            .arg(ThemeHelper::textSecondary.css()).arg(TypeScale::emphasis));

    m_button->setObjectName(QStringLiteral("reconnectButton"));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setFixedSize(180, 40);
    // The call with three strings fills %1 to %3 together, and the next one fills %4. The paler %3
    // is what shows during a check, because the button is disabled then.
    m_button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px;"
                                           " font-family: Inter; font-size: %4px; font-weight: 600; }"
                                           "QPushButton:disabled { background: %3; }")
                                .arg(ThemeHelper::text.css(), ThemeHelper::primary.css(), ThemeHelper::primary.at(0.35).css())
                                .arg(TypeScale::body));
    // The layout centres the spinner inside the button, in the place of the label that
    // setReconnecting() empties.
    auto* buttonLayout = new QHBoxLayout(m_button);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addWidget(m_buttonSpinner, 0, Qt::AlignCenter);
    m_buttonSpinner->setColor(ThemeHelper::text);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // The check's own failure has cleared the busy state; it is reported
        // as an uncaught error of the guarded scope.
        GuardedScope::start(reconnect());
    });

    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(new GlowingLogo(this), 0, Qt::AlignHCenter);
    column->addWidget(icon);
    column->addWidget(title);
    column->addWidget(text);
    column->addSpacing(12);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Sets the idle state; until this call the button has no label.
    setReconnecting(false);
}

LoadingNoInternetView* LoadingNoInternetView::create()
{
    return new LoadingNoInternetView(applicationActions());
}

// The only place that changes m_isReconnecting after construction, so the flag, the button and the
// spinner agree. The button's fixed size keeps it from shrinking while its label is empty.
void LoadingNoInternetView::setReconnecting(bool reconnecting)
{
    m_isReconnecting = reconnecting;
    m_button->setEnabled(!reconnecting);
    m_button->setText(reconnecting ? QString() : QStringLiteral("Reconnect"));
    m_buttonSpinner->setVisible(reconnecting);
}

QCoro::Task<void> LoadingNoInternetView::reconnect()
{
    if (m_isReconnecting)
        co_return;
    setReconnecting(true);
    QPointer<LoadingNoInternetView> self = this;
    const Actions actions = m_actions; // the screen may go while the check runs
    try {
        auto checkInternetConnectionTask = actions.checkInternetConnection();
        const bool connected = co_await checkInternetConnectionTask;
        // If the view went during the check, its result is dropped: there is no restart and no
        // message.
        if (!self)
            co_return;
        if (connected) {
            // Closing the overlay can take this view with it, so from here on this branch uses
            // only the local `actions` and `self`.
            actions.popNoInternetOverlay();
            auto restartTask = actions.restart();
            co_await restartTask;
        } else if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::of(this)) {
            // Without a messenger for this view no notice appears, and the button just becomes
            // usable again below.
            OrvaneSnackBar notice;
            notice.content = QStringLiteral("Still no internet connection. Check your network and try again.");
            messenger->showSnackBar(notice);
        }
    } catch (...) {
        if (self)
            self->setReconnecting(false);
        // An error from the check or from the restart goes on to the caller once the button is
        // usable again.
        throw;
    }
    // Also reached after a restart that left this view alive.
    if (self)
        self->setReconnecting(false);
}

void LoadingNoInternetView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(ThemeHelper::surface));
}
