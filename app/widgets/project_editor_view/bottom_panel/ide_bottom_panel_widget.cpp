#include "widgets/project_editor_view/bottom_panel/ide_bottom_panel_widget.h"

#include "infra/theme_helper/theme_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

IdeBottomPanelWidget::IdeBottomPanelWidget(bool initiallyExpanded, bool showBuildLog, const QString& buildLog,
                                           std::function<void(bool)> onExpandedChanged, QWidget* parent)
    : QWidget(parent)
    , m_expanded(initiallyExpanded)
    , m_onExpandedChanged(std::move(onExpandedChanged))
    , m_toggle(new QToolButton(this))
    , m_body(new QLabel(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 0, 10, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout();
    auto* tab = new QLabel(showBuildLog ? QStringLiteral("Logs") : QStringLiteral("Problems"), this);
    tab->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; font-size: 12px;").arg(ThemeHelper::text.toQColor().name()));
    bar->addWidget(tab);
    bar->addStretch(1);
    m_toggle->setAutoRaise(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    bar->addWidget(m_toggle);
    auto* barBox = new QWidget(this);
    barBox->setFixedHeight(barHeight);
    barBox->setLayout(bar);
    bar->setContentsMargins(0, 0, 0, 0);
    column->addWidget(barBox);
    m_body->setText(showBuildLog ? buildLog : QStringLiteral("No problems found."));
    m_body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_body->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(ThemeHelper::textMuted.toQColor().name(QColor::HexArgb)));
    column->addWidget(m_body, 1);
    connect(m_toggle, &QToolButton::clicked, this, [this] {
        setExpanded(!m_expanded);
        if (m_onExpandedChanged)
            m_onExpandedChanged(m_expanded);
    });
    refresh();
}

void IdeBottomPanelWidget::setExpanded(bool expanded)
{
    m_expanded = expanded;
    refresh();
}

void IdeBottomPanelWidget::setBodyHeight(int height)
{
    m_bodyHeight = height;
    refresh();
}

void IdeBottomPanelWidget::refresh()
{
    m_toggle->setText(m_expanded ? QStringLiteral("\u25BE") : QStringLiteral("\u25B4"));
    m_toggle->setToolTip(m_expanded ? QStringLiteral("Collapse panel") : QStringLiteral("Expand panel"));
    m_body->setVisible(m_expanded);
    setFixedHeight(m_expanded ? barHeight + m_bodyHeight : barHeight);
}
