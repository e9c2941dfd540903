/*
 * Shows the progress of a running task as a card in a modal dialog. A snapshot is the only input:
 * the wrapper panel listens to the task controller and passes each new snapshot to the card, which
 * rewrites its labels and its bar. The presenter installed at the end gives the progress helper a
 * pair of functions to open and close the dialog, and these share one slot for the open route. The
 * screenshot functions put the same card on a plain screen without a task or a dialog.
 */
#include "widgets/project_editor_view/ide_task_progress_panel.h"

#include "services/ide/ide_task_progress_helper.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/themed_label.h"

#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// fromRgba keeps the alpha; the QColor constructor that takes an ARGB number would make the colour
// opaque, and the badge's tint relies on it.
QColor qcolor(PaletteColor color)
{
    return QColor::fromRgba(color.argb());
}

} // namespace

// A window of 1200 gives 504; 800 would give 336 and is raised to 400, 1600 would give 672 and is
// cut to 640.
int IdeTaskProgressPanel::cardWidth(int windowWidth)
{
    return std::clamp(int(windowWidth * 0.42), 400, 640);
}

// Builds the children with empty texts and leaves all content to setSnapshot, so the first
// snapshot takes the same path as later ones.
IdeTaskProgressPanel::IdeTaskProgressPanel(const IdeTaskProgressSnapshot& snapshot, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("IdeTaskProgressPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 22);
    column->setSpacing(10);
    m_badge = new QLabel(this);
    m_badge->setFixedSize(48, 48);
    m_badge->setAlignment(Qt::AlignCenter);
    // The badge shows its icon as a character of the icon font, which is why it is a text label
    // with that font. Its 24 px radius is half of its 48 px side and makes it round.
    QFont iconFont(MaterialIcons::family());
    iconFont.setPixelSize(26);
    m_badge->setFont(iconFont);
    m_badge->setStyleSheet(QStringLiteral("background:%1; color:%2; border-radius:24px;")
                               .arg(qcolor(ThemeHelper::primary.at(0.16)).name(QColor::HexArgb),
                                    qcolor(ThemeHelper::primary).name(QColor::HexArgb)));
    column->addWidget(m_badge, 0, Qt::AlignHCenter);
    m_title = themedLabel(QString(), {16, 700, ThemeHelper::text}, this);
    m_title->setObjectName(QStringLiteral("taskTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_detail = themedLabel(QString(), {13, 400, ThemeHelper::textSecondary}, this);
    m_detail->setObjectName(QStringLiteral("taskDetail"));
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setWordWrap(true);
    column->addWidget(m_detail);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background:%1; border:none; border-radius:3px; }"
                                        "QProgressBar::chunk { background:%2; border-radius:3px; }")
                             .arg(qcolor(ThemeHelper::outline).name(QColor::HexArgb),
                                  qcolor(ThemeHelper::primary).name(QColor::HexArgb)));
    column->addWidget(m_bar);
    m_percent = themedLabel(QString(), {12, 600, ThemeHelper::textSecondary}, this);
    m_percent->setObjectName(QStringLiteral("taskPercent"));
    m_percent->setAlignment(Qt::AlignCenter);
    column->addWidget(m_percent);
    // Must stay last, because it writes to every child made above.
    setSnapshot(snapshot);
}

void IdeTaskProgressPanel::setSnapshot(const IdeTaskProgressSnapshot& snapshot)
{
    const QString glyph = MaterialIcons::glyph(snapshot.icon);
    // An icon name without a glyph falls back to the refresh glyph, so the badge is not left
    // empty.
    m_badge->setText(glyph.isEmpty() ? MaterialIcons::glyph(QStringLiteral("refresh")) : glyph);
    m_title->setText(snapshot.title);
    m_detail->setText(snapshot.detail);
    // A hidden label takes no room in the layout, so an empty detail leaves no gap in the card;
    // the percentage is treated the same way.
    m_detail->setVisible(!snapshot.detail.isEmpty());
    if (snapshot.fraction) {
        // The range is set each time, since an earlier snapshot without a fraction may have left
        // it at 0 to 0. A fraction of 0.62 gives 620 of 1000, and values outside 0 to 1 are
        // clamped.
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(std::clamp(*snapshot.fraction, 0.0, 1.0) * 1000));
    } else {
        m_bar->setRange(0, 0); // indeterminate
    }
    const QString label = snapshot.resolvedPercentLabel();
    m_percent->setText(label);
    m_percent->setVisible(!label.isEmpty());
}

QString IdeTaskProgressPanel::titleText() const
{
    return m_title->text();
}

// isVisibleTo asks whether the label would show if the panel did, so the answer is right even
// before the panel is on screen; isVisible would be false then.
QString IdeTaskProgressPanel::detailText() const
{
    return m_detail->isVisibleTo(this) ? m_detail->text() : QString();
}

QString IdeTaskProgressPanel::percentText() const
{
    return m_percent->isVisibleTo(this) ? m_percent->text() : QString();
}

// In thousandths of the task, following the range that setSnapshot sets.
int IdeTaskProgressPanel::barValue() const
{
    return m_bar->value();
}

// The width comes from the window around the panel and the height from the layout.
QSize IdeTaskProgressPanel::sizeHint() const
{
    const int width = cardWidth(window() ? window()->width() : 1024);
    return {width, QWidget::sizeHint().height()};
}

void IdeTaskProgressPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(qcolor(ThemeHelper::outline), 1));
    painter.setBrush(qcolor(ThemeHelper::panel));
    // The half pixel inset puts the 1 px outline on pixel centres; on the bare edge it would be
    // blurred over two pixels and partly clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// Keeps a reference to the task, which must outlive the panel. The call at the end picks up a
// snapshot set before the connection was made, as the signal tells only of later changes.
GenericIdeTaskPanel::GenericIdeTaskPanel(ControllerIdeTask& task, QWidget* parent) : QWidget(parent), m_task(task)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&m_task, &ControllerIdeTask::changed, this, [this] { onTaskChanged(); });
    onTaskChanged();
}

// The card is made with the first snapshot and then kept: without a snapshot it is only hidden,
// and the next one shows it again. Both ways call updateGeometry, because sizeHint switches
// between the card's size and nothing.
void GenericIdeTaskPanel::onTaskChanged()
{
    const auto& snapshot = m_task.snapshot();
    if (!snapshot) {
        if (m_panel)
            m_panel->hide();
        updateGeometry();
        return;
    }
    if (!m_panel) {
        m_panel = new IdeTaskProgressPanel(*snapshot, this);
        layout()->addWidget(m_panel);
    }
    m_panel->setSnapshot(*snapshot);
    m_panel->show();
    updateGeometry();
}

QSize GenericIdeTaskPanel::sizeHint() const
{
    return m_panel && m_panel->isVisibleTo(this) ? m_panel->sizeHint() : QSize(0, 0);
}

// The presenter's closures keep a reference to tasks, so the controller must live as long as the
// presenter is installed. The window is held weakly and may go earlier.
void installIdeTaskProgressPanelPresenter(QMainWindow* window, ControllerIdeTask& tasks)
{
    // Show and dismiss are separate closures, so the slot sits behind a shared pointer. The
    // pointer in it turns null when the route is destroyed, and a late dismiss then does nothing.
    auto route = std::make_shared<QPointer<OrvaneModalRoute>>();
    const QPointer<QMainWindow> target(window);
    IdeTaskProgressHelper::DialogPresenter presenter;
    presenter.show = [target, route, &tasks] {
        if (!target)
            return false;
        AppDialogOptions options;
        // With both ways out switched off the user cannot close the dialog while the task runs; it
        // goes through dismiss.
        options.barrierDismissible = false;
        options.closeOnEscape = false;
        options.kindKey = QStringLiteral("ide_task_progress");
        OrvaneModalRoute* opened = openAppDialog(
            target, [&tasks](OrvaneModalRoute&) { return new GenericIdeTaskPanel(tasks); },
            options);
        // False tells the helper that no dialog is up; the slot keeps what it held before.
        if (!opened)
            return false;
        *route = opened;
        // Tied to the destruction of the route, so the helper hears of the end however the dialog
        // was closed.
        QObject::connect(opened, &QObject::destroyed, [] { IdeTaskProgressHelper::dialogClosed(); });
        return true;
    };
    presenter.dismiss = [route] {
        if (*route)
            (*route)->pop();
    };
    IdeTaskProgressHelper::setDialogPresenter(presenter);
    IdeTaskProgressHelper::setProgressDisplay(&tasks);
}

// The finished view carries its own label, Done; the running one gives none and leaves the text to
// resolvedPercentLabel.
QWidget* createIdeTaskProgressScreenshot(bool done)
{
    if (done)
        return createIdeTaskProgressScreenshot(IdeTaskProgressSnapshot{QStringLiteral("Project opened"), QString(),
                                                                       QStringLiteral("check_circle_outline"), 1.0,
                                                                       QStringLiteral("Done")});
    return createIdeTaskProgressScreenshot(IdeTaskProgressSnapshot{QStringLiteral("Opening project…"),
                                                                   QStringLiteral("Loading Orvane skills…"),
                                                                   QStringLiteral("sync"), 0.62, std::nullopt});
}

QWidget* createIdeTaskProgressScreenshot(const IdeTaskProgressSnapshot& snapshot)
{
    auto* screen = new QWidget();
    screen->setObjectName(QStringLiteral("IdeTaskProgressScreenshot"));
    screen->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names this widget, so the background colour does not spread to the card inside
    // it.
    screen->setStyleSheet(QStringLiteral("#IdeTaskProgressScreenshot { background:%1; }")
                              .arg(qcolor(ThemeHelper::schemeBackground).name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(screen);
    auto* panel = new IdeTaskProgressPanel(snapshot, screen);
    // Fixed to a window of 1440, which gives a card of 604 px, so the picture does not depend on
    // the size of the real window.
    panel->setFixedWidth(IdeTaskProgressPanel::cardWidth(1440));
    layout->addStretch(1);
    layout->addWidget(panel, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return screen;
}
