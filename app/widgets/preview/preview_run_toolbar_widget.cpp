/*
 * Shows the debug session's state as a dot and a label, next to the buttons that control it. The
 * debug controller's changed signal runs refresh(), which reads session, folder and device afresh
 * and builds the buttons anew. Clicks go to the controller and don't alter the toolbar directly;
 * what they cause comes back through the signal. The folder and the other context values are read
 * when needed, so a change there shows at the next refresh.
 */
#include "widgets/preview/preview_run_toolbar_widget.h"

#include "controller/debug_controller/controller_debug.h"
#include "controller/preview_performance_controller/controller_preview_performance.h"
#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/orvane_palette.h"
#include "services/preview/preview_run_helper.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

constexpr int dotSide = 6;

// The round dot of the status badge.
class StatusDot final : public QWidget {
public:
    explicit StatusDot(QWidget* parent) : QWidget(parent) { setFixedSize(dotSide, dotSide); }
    void setColor(PaletteColor color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color.toQColor());
        painter.drawEllipse(rect());
    }

private:
    // Holds until the first refresh(), which the toolbar's constructor already runs.
    PaletteColor m_color = OrvanePalette::textMuted;
};

// The buttons' rounded group with a faint background.
class ButtonGroup final : public QWidget {
public:
    explicit ButtonGroup(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(OrvanePalette::hoverOverlay.toQColor());
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

} // namespace

PreviewRunToolbarWidget::PreviewRunToolbarWidget(PreviewTargetPlatform target, bool xcodeInstalled,
                                                 ControllerDebug& debug, ControllerPreviewPerformance& performance,
                                                 std::shared_ptr<PreviewRunToolbarContext> context, QWidget* parent)
    : QWidget(parent)
    , m_target(target)
    , m_xcodeInstalled(xcodeInstalled)
    , m_debug(&debug)
    , m_performance(performance)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("preview-run-toolbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_dot = new StatusDot(this);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addSpacing(6);
    m_label = new QLabel(this);
    QFont font = m_label->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    m_label->setFont(font);
    m_label->setStyleSheet(QStringLiteral("color: %1;").arg(OrvanePalette::textSecondary.css()));
    m_label->setMinimumWidth(0);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    auto* group = new ButtonGroup(this);
    m_buttons = new QHBoxLayout(group);
    m_buttons->setContentsMargins(2, 2, 2, 2);
    m_buttons->setSpacing(2);
    row->addWidget(group, 0, Qt::AlignVCenter);
    // The toolbar takes no more than its preferred width, and may shrink below it because
    // minimumSizeHint() reports a width of 0.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(&debug, &ControllerDebug::changed, this, &PreviewRunToolbarWidget::refresh);
    // The signal reports later changes only, so the present state has to be fetched once here.
    refresh();
}

QString PreviewRunToolbarWidget::statusLabel() const
{
    return m_label->text();
}

QSize PreviewRunToolbarWidget::sizeHint() const
{
    return QWidget::sizeHint();
}

QSize PreviewRunToolbarWidget::minimumSizeHint() const
{
    // Shrinks to fit: the label is cut first.
    return {0, QWidget::minimumSizeHint().height()};
}

void PreviewRunToolbarWidget::refresh()
{
    if (!m_debug)
        return;
    const DebugSessionModel& session = m_debug->session();
    const std::optional<QString> folder = m_context->projectFolder();
    // A device is selected per project folder, so without a folder there is none to ask for.
    const std::optional<QString> device = folder ? m_debug->selectedDeviceForRoot(*folder) : std::nullopt;
    const bool canStart = PreviewRunHelper::canStart(m_context->assistantBusy(), m_context->isFlutterProject(),
                                                     m_target, folder, device, session, m_xcodeInstalled);
    const PreviewRunStatus status = PreviewRunHelper::status(session.state);
    // The constructor puts a StatusDot into m_dot, which this cast relies on.
    static_cast<StatusDot*>(m_dot)->setColor(status.color);
    m_label->setText(status.label);

    // takeAt() hands over the layout item but not the button it refers to, so the two are disposed
    // of separately. The loop ends when the layout is empty and takeAt() gives null.
    while (QLayoutItem* item = m_buttons->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once: the button may be the one whose click is running.
            widget->hide();
            // A click can lead to the changed signal and so to this loop while the button's own
            // handler is still on the stack. Deleting it at once would destroy it under that
            // handler.
            widget->deleteLater();
        }
        delete item;
    }
    const PreviewRunButtons shown = PreviewRunHelper::buttons(session, m_debug->hasDapClient(), canStart);
    // The layout was installed on the ButtonGroup, so this is the group, and the new buttons
    // become its children.
    QWidget* group = m_buttons->parentWidget();
    // The callbacks keep this guarded pointer, which turns null when the controller is destroyed,
    // so a late click does nothing.
    const QPointer<ControllerDebug> debug = m_debug;
    // The order of the calls below is the order of the buttons from left to right.
    const auto add = [&](const QString& tooltip, const QString& icon, std::optional<PaletteColor> tint,
                         std::function<void()> action) {
        auto* button = new IdePanelHeaderIconButton(tooltip, icon, std::move(action), group);
        button->setIconColor(tint);
        m_buttons->addWidget(button);
    };
    if (shown.showContinue)
        add(QStringLiteral("Continue"), QStringLiteral("play_arrow"), previewLiveGreen, [debug] {
            if (debug)
                debug->resumeDebug();
        });
    if (shown.showRefresh)
        add(QStringLiteral("Refresh preview"), QStringLiteral("refresh"), std::nullopt, [debug] {
            if (debug)
                debug->hotRestartDebug();
        });
    // Passes an empty function while a start isn't possible. The callback needs this object, since
    // start() also uses the context, the target and the performance controller.
    if (shown.showRun)
        add(QStringLiteral("Run preview"), QStringLiteral("play_arrow"), previewLiveGreen,
            shown.runEnabled ? std::function<void()>([this] { start(); }) : std::function<void()>());
    // Added on each refresh, whatever the state; when there is nothing to stop it merely gets no
    // action.
    add(QStringLiteral("Stop preview"), QStringLiteral("stop"), OrvanePalette::primary,
        shown.stopEnabled ? std::function<void()>([debug] {
            if (debug)
                GuardedScope::start(debug->stopDebug());
        })
                          : std::function<void()>());
    // The set of buttons may have changed, so the surrounding layout has to ask for the size hints
    // again.
    updateGeometry();
}

void PreviewRunToolbarWidget::start()
{
    // Read again at the click, because the folder may have changed or closed since the button was
    // built.
    const std::optional<QString> folder = m_context->projectFolder();
    if (!m_debug || !folder)
        return;
    m_performance.revealPanel();
    GuardedScope::start(m_debug->startDebug(*folder, m_context->projectTypeId(), m_target));
}
