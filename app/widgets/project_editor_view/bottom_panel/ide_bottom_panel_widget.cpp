/*
 * Builds the tab strip, status chip and toggle above a stack of four pages, and keeps them in step
 * with one configuration, one active tab and one expansion flag. A new configuration enters
 * through setConfig, which rebuilds the tab buttons only when their content can differ and
 * otherwise just passes the log on. Clicks go through selectTab and setExpanded. These paths end
 * in refresh, the one place that copies the state to the buttons, the toggle, the stack and the
 * panel's height. Buttons made by rebuildTabs start inactive, so a refresh has to follow it.
 */
#include "widgets/project_editor_view/bottom_panel/ide_bottom_panel_widget.h"

#include "controller/ide_terminal_controller/controller_ide_terminal.h"
#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/scrivel/frame_scheduler.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/project_editor_view/bottom_panel/editor_language_status_chip.h"
#include "widgets/project_editor_view/bottom_panel/ide_terminal_panel_widget.h"
#include "widgets/project_editor_view/bottom_panel/preview_logs_panel.h"
#include "widgets/project_editor_view/bottom_panel/problems_panel_widget.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int badgeHeight = 16;
constexpr int tabPadding = 10;
constexpr double badgeFillOpacity = 0.18;

// One tab of the strip: its label, a pill with the count when above 0, and
// an underline while drawn active.
class BottomTab final : public QAbstractButton {
public:
    // Keeps its own copy of the view, which has no setter: a changed count or colour needs a new
    // button.
    BottomTab(const IdeBottomPanelWidget::TabView& view, QWidget* parent) : QAbstractButton(parent), m_view(view)
    {
        // "BUILD LOG" gives the object name "bottom-tab-build-log".
        setObjectName(QStringLiteral("bottom-tab-") + view.label.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
        setCursor(Qt::PointingHandCursor);
        setText(view.label);
        setFixedHeight(IdeBottomPanelWidget::barHeight);
    }
    void setActive(bool active)
    {
        if (active == m_active)
            return;
        m_active = active;
        update();
    }
    bool isDrawnActive() const { return m_active; }
    const IdeBottomPanelWidget::TabView& view() const { return m_view; }

    // Must add up the same parts that paintEvent draws. A label 50 px wide with no badge needs 20
    // + 50 = 70 px; with a 16 px badge it needs 70 + 6 + 16 = 92 px.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(labelFont());
        int width = tabPadding * 2 + metrics.horizontalAdvance(m_view.label);
        if (m_view.count > 0)
            width += 6 + badgeWidth();
        return {width, IdeBottomPanelWidget::barHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor labelColour = m_active ? ThemeHelper::text.toQColor() : ThemeHelper::textMuted.toQColor();
        if (!m_active && underMouse())
            labelColour = ThemeHelper::textSecondary.toQColor();
        painter.setFont(labelFont());
        painter.setPen(labelColour);
        const QFontMetrics metrics(labelFont());
        const int labelWidth = metrics.horizontalAdvance(m_view.label);
        painter.drawText(QRect(tabPadding, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_view.label);
        if (m_view.count > 0) {
            // Without a colour of its own the badge is muted, as for analyzer issues that are
            // neither errors nor warnings.
            const QColor colour = m_view.badgeColour.value_or(ThemeHelper::textMuted.toQColor());
            QColor fill = colour;
            fill.setAlphaF(badgeFillOpacity);
            // Centred in the bar: (32 - 16) / 2 leaves 8 px above and below.
            const QRectF pill(tabPadding + labelWidth + 6, (height() - badgeHeight) / 2.0, badgeWidth(), badgeHeight);
            QPainterPath shape;
            shape.addRoundedRect(pill, badgeHeight / 2.0, badgeHeight / 2.0);
            painter.fillPath(shape, fill);
            QFont badge = labelFont();
            badge.setPixelSize(10);
            badge.setWeight(QFont::DemiBold);
            painter.setFont(badge);
            painter.setPen(colour);
            painter.drawText(pill, Qt::AlignCenter, QString::number(m_view.count));
        }
        if (m_active)
            painter.fillRect(QRectF(tabPadding / 2.0, height() - 2, width() - tabPadding, 2),
                             OrvanePalette::primary.toQColor());
    }
    // The hover colour is picked while painting, so entering and leaving need no more than a
    // repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QFont labelFont() const
    {
        QFont label = font();
        label.setPixelSize(11);
        label.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        label.setWeight(m_active ? QFont::Bold : QFont::Medium);
        return label;
    }
    // Never narrower than it is high, so a short count gets a round pill. Digits 6 px wide give
    // max(16, 16) = 16; digits 18 px wide give 28.
    int badgeWidth() const
    {
        QFont badge = labelFont();
        badge.setPixelSize(10);
        return std::max(badgeHeight, QFontMetrics(badge).horizontalAdvance(QString::number(m_view.count)) + 10);
    }

    IdeBottomPanelWidget::TabView m_view;
    bool m_active = false;
};

} // namespace

// Two errors, three warnings and one other issue give ERRORS 2 and ANALYZER 6, both in the primary
// colour. Without the errors, ERRORS has count 0 and no colour, and ANALYZER shows 4 in the
// secondary colour.
QList<IdeBottomPanelWidget::TabView> IdeBottomPanelWidget::tabsFor(const QList<CodeIssue>& issues, bool showBuildLog)
{
    const auto errors = int(std::count_if(issues.begin(), issues.end(),
                                          [](const CodeIssue& issue) { return issue.type == CodeIssueType::error; }));
    const auto warnings = int(std::count_if(issues.begin(), issues.end(),
                                            [](const CodeIssue& issue) { return issue.type == CodeIssueType::warning; }));
    const QColor orange = OrvanePalette::primary.toQColor();
    const QColor amber = OrvanePalette::secondary.toQColor();
    std::optional<QColor> errorsBadge;
    if (errors >= 1)
        errorsBadge = orange;
    std::optional<QColor> analyzerBadge;
    if (errors >= 1)
        analyzerBadge = orange;
    else if (warnings >= 1)
        analyzerBadge = amber;
    QList<TabView> tabs{
        {IdeBottomPanelTab::errors, QStringLiteral("ERRORS"), errors, errorsBadge},
        {IdeBottomPanelTab::analyzer, QStringLiteral("ANALYZER"), int(issues.size()), analyzerBadge},
        {IdeBottomPanelTab::terminal, QStringLiteral("TERMINAL"), 0, std::nullopt},
    };
    if (showBuildLog)
        tabs.append({IdeBottomPanelTab::logs, QStringLiteral("BUILD LOG"), 0, std::nullopt});
    return tabs;
}

// The initialisers depend on the order of the members: the strip must exist before its row layout,
// and the stack before the pages that take it as parent.
IdeBottomPanelWidget::IdeBottomPanelWidget(Config config, bool initiallyExpanded, IdeBottomPanelTab initialTab,
                                           ControllerIdeSession& session, ControllerEditorLanguage& language,
                                           const ControllerProject& projects, ControllerIdeTerminal& terminal,
                                           QWidget* parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_expanded(initiallyExpanded)
    , m_activeTab(initialTab)
    , m_tabStrip(new QWidget)
    , m_tabRow(new QHBoxLayout(m_tabStrip))
    , m_chip(new EditorLanguageStatusChip(language, session, this))
    , m_toggle(new QToolButton(this))
    , m_body(new QStackedWidget(this))
    , m_errors(new ProblemsPanelWidget(session, m_body))
    , m_analyzer(new ProblemsPanelWidget(session, m_body))
    , m_terminal(new IdeTerminalPanelWidget(terminal, session, projects, m_body))
    , m_logs(new PreviewLogsPanel(m_body))
{
    // The strip has no button for the log outside preview mode, so a request to start there falls
    // back.
    if (m_activeTab == IdeBottomPanelTab::logs && !m_config.showBuildLog)
        m_activeTab = IdeBottomPanelTab::errors;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(frameBorder), 0, int(frameBorder), int(frameBorder));
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(barHeight);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 6, 0);
    barRow->setSpacing(0);
    auto* strip = new QScrollArea(bar);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    strip->viewport()->setAutoFillBackground(false);
    m_tabRow->setContentsMargins(0, 0, 0, 0);
    m_tabRow->setSpacing(2);
    // The scroll area takes ownership of the strip, which was created without a parent.
    strip->setWidget(m_tabStrip);
    m_tabStrip->setAutoFillBackground(false); // setWidget turns it on: the strip lies on the panel's ground
    strip->setFixedHeight(barHeight);
    barRow->addWidget(strip, 1);
    barRow->addWidget(m_chip);
    m_toggle->setObjectName(QStringLiteral("bottom-panel-toggle"));
    m_toggle->setAutoRaise(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setIconSize(QSize(18, 18));
    barRow->addWidget(m_toggle);
    column->addWidget(bar);

    // A page's index has to equal its enum value: errors 0, analyzer 1, terminal 2, logs 3. A new
    // tab must take the same position in both.
    m_body->addWidget(m_errors);
    m_body->addWidget(m_analyzer);
    m_body->addWidget(m_terminal);
    m_body->addWidget(m_logs);
    column->addWidget(m_body, 1);

    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    rebuildTabs();
    refresh();
    // A signal sent from inside the constructor would reach nobody, as the owner cannot have
    // connected yet.
    FrameScheduler::instance().addPostFrameCallback(this, [this] { Q_EMIT expandedChanged(m_expanded); });
}

void IdeBottomPanelWidget::setConfig(Config config)
{
    // Both comparisons need the old configuration, so they come before the move that overwrites
    // it.
    const bool enteringPreview = config.showBuildLog && !m_config.showBuildLog;
    const bool tabsChange = config.showBuildLog != m_config.showBuildLog || config.issues != m_config.issues;
    m_config = std::move(config);
    // Done before the rebuild and refresh, so neither works with an active tab that the strip
    // lacks.
    if (!m_config.showBuildLog && m_activeTab == IdeBottomPanelTab::logs)
        m_activeTab = IdeBottomPanelTab::errors;
    // The rebuild hands the log over as well. When only the log text grows, the buttons and the
    // issue lists stay untouched.
    if (tabsChange)
        rebuildTabs();
    else
        m_logs->setLogs(m_config.buildLog); // a running preview's log grows
    m_logs->setPreviewUrl(m_config.previewUrl);
    // Selecting the tab already refreshes, and it signals only if the panel was collapsed.
    if (enteringPreview) {
        selectTab(IdeBottomPanelTab::logs);
        return;
    }
    refresh();
}

void IdeBottomPanelWidget::revealBuildLog()
{
    if (m_config.showBuildLog)
        selectTab(IdeBottomPanelTab::logs);
}

// An unchanged value sends no signal, so an owner that hands the state straight back starts no
// loop.
void IdeBottomPanelWidget::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    refresh();
    Q_EMIT expandedChanged(m_expanded);
}

void IdeBottomPanelWidget::selectTab(IdeBottomPanelTab tab)
{
    if (tab == IdeBottomPanelTab::logs && !m_config.showBuildLog)
        return;
    // The refresh is needed here because setExpanded returns early on a panel that is already
    // open, and the new tab would not show. On a collapsed panel setExpanded refreshes again and
    // emits the signal.
    m_activeTab = tab;
    refresh();
    setExpanded(true);
}

// Negative heights become 0. While collapsed the value is only stored; it takes effect at the next
// expansion.
void IdeBottomPanelWidget::setBodyHeight(int height)
{
    m_bodyHeight = std::max(0, height);
    refresh();
}

// The pointer holds only until the next rebuildTabs, which deletes the buttons.
QWidget* IdeBottomPanelWidget::tabButton(IdeBottomPanelTab tab) const
{
    for (BottomTab* button : m_tabStrip->findChildren<BottomTab*>(Qt::FindDirectChildrenOnly))
        if (button->view().tab == tab)
            return button;
    return nullptr;
}

void IdeBottomPanelWidget::rebuildTabs()
{
    // Taking an item out of the layout leaves its widget alive as a child of the strip, so both
    // are deleted. The widget goes at once, not deferred, so that later searches among the strip's
    // children find new buttons only.
    while (QLayoutItem* item = m_tabRow->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        delete item;
    }
    for (const TabView& view : tabsFor(m_config.issues, m_config.showBuildLog)) {
        auto* button = new BottomTab(view, m_tabStrip);
        // Copied for the click handler, which outlives the loop's list of views.
        const IdeBottomPanelTab tab = view.tab;
        connect(button, &QAbstractButton::clicked, this, [this, tab] { selectTab(tab); });
        m_tabRow->addWidget(button);
    }
    // Keeps the tabs to the left. This item has no widget, hence the check in the loop above.
    m_tabRow->addStretch(1);
    QList<CodeIssue> errors;
    std::copy_if(m_config.issues.begin(), m_config.issues.end(), std::back_inserter(errors),
                 [](const CodeIssue& issue) { return issue.type == CodeIssueType::error; });
    m_errors->setIssues(errors, QStringLiteral("No errors."));
    m_analyzer->setIssues(m_config.issues, QStringLiteral("No issues \u2014 project is clean."));
    m_logs->setLogs(m_config.buildLog);
    m_logs->setPreviewUrl(m_config.previewUrl);
}

// Can be called at any time and repeatedly: it derives everything from the members and emits
// nothing.
void IdeBottomPanelWidget::refresh()
{
    for (BottomTab* button : m_tabStrip->findChildren<BottomTab*>(Qt::FindDirectChildrenOnly))
        button->setActive(isTabDrawnActive(button->view().tab));
    const QColor arrow = ThemeHelper::textSecondary.toQColor();
    m_toggle->setIcon(MaterialIcons::icon(m_expanded ? QStringLiteral("keyboard_arrow_down")
                                                     : QStringLiteral("keyboard_arrow_up"),
                                          18, arrow));
    m_toggle->setToolTip(m_expanded ? QStringLiteral("Collapse panel") : QStringLiteral("Expand panel"));
    m_body->setCurrentIndex(int(m_activeTab)); // the pages lie in the tabs' order
    m_body->setVisible(m_expanded);
    // With a body of 200 px the panel is 32 + 200 + 2 = 234 px high; collapsed it is 32 px.
    setFixedHeight(m_expanded ? barHeight + m_bodyHeight + int(frameBorder) : barHeight);
    update();
}

void IdeBottomPanelWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path. Insetting the 2 px border by 1 px keeps it wholly inside the
    // widget, and the radius shrinks alike, from 12 to 11.
    const double half = frameBorder / 2.0;
    const QRectF frame = QRectF(rect()).adjusted(half, half, -half, -half);
    QPainterPath shape;
    shape.addRoundedRect(frame, frameRadius - half, frameRadius - half);
    painter.fillPath(shape, ThemeHelper::panel.toQColor());
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), frameBorder));
    painter.drawPath(shape);
}
