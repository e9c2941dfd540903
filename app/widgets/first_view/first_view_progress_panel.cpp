/*
 * Mirrors the controller's loading state in a status label, a percentage label and a bar. The
 * controller's changed signal leads to refresh(), which reads the value, the slow flag and the
 * colour afresh and writes them to the three widgets, so the panel holds no progress of its own.
 * The text rules are static functions of their arguments and can be used without a panel.
 */
#include "widgets/first_view/first_view_progress_panel.h"

#include "controller/first_view_controller/controller_first_view.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The bar starts indeterminate, which holds until setState() brings a first value.
FirstViewProgressBar::FirstViewProgressBar(QWidget* parent) : OrvanePillProgressBar(barHeight, parent)
{
    setIndeterminate(true);
}

void FirstViewProgressBar::setState(double value, const QColor& color)
{
    setFillColor(color);
    setProgress(value);
}

// The controller is kept by reference, so it must outlive the panel's use of it.
FirstViewProgressPanel::FirstViewProgressPanel(ControllerFirstView& controller, QWidget* parent)
    : QWidget(parent),
      m_controller(controller),
      m_status(new QLabel(this)),
      m_percent(new QLabel(this)),
      m_bar(new FirstViewProgressBar(this))
{
    m_status->setObjectName(QStringLiteral("progressStatus"));
    m_percent->setObjectName(QStringLiteral("progressPercent"));
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for "100%", so the figure does not jump while it counts.
    m_percent->setMinimumWidth(m_percent->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 12);
    m_percent->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px; font-weight: 600;")
                                 .arg(ThemeHelper::text.css()).arg(TypeScale::body));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    row->addWidget(m_status, 1);
    row->addWidget(m_percent);
    column->addLayout(row);
    column->addWidget(m_bar);

    connect(&m_controller, &ControllerFirstView::changed, this, &FirstViewProgressPanel::refresh);
    // The signal reports later changes only, so the first state has to be fetched here or the
    // labels would start empty.
    refresh();
}

// The order of the tests matters: a slow connection hides the stage even at 1.0. Upper bounds are
// exclusive, so 0.54 gives "Checking connectivity…" and 0.55 already "Loading configuration…".
QString FirstViewProgressPanel::statusText(double loadingValue, bool isSlowConnection)
{
    if (isSlowConnection)
        return QStringLiteral("Slow connection…");
    if (loadingValue <= 0.0)
        return QStringLiteral("Starting up");
    if (loadingValue < 0.55)
        return QStringLiteral("Checking connectivity…");
    if (loadingValue < 0.85)
        return QStringLiteral("Loading configuration…");
    if (loadingValue < 1.0)
        return QStringLiteral("Restoring session…");
    return QStringLiteral("Ready");
}

QString FirstViewProgressPanel::percentText(double loadingValue)
{
    // Clamping makes 1.2 read "100%" and -0.1 read "0%". Rounding comes after, so 0.996 also shows
    // "100%" while statusText() still says "Restoring session…".
    const double percent = std::clamp(loadingValue * 100.0, 0.0, 100.0);
    return QString::number(std::lround(percent)) + QLatin1Char('%');
}

QString FirstViewProgressPanel::shownStatus() const
{
    return m_status->text();
}

QString FirstViewProgressPanel::shownPercent() const
{
    return m_percent->text();
}

void FirstViewProgressPanel::refresh()
{
    const double value = m_controller.loadingValue();
    const bool slow = m_controller.isSlowConnection();
    m_status->setText(statusText(value, slow));
    // The colour depends on the slow flag, so the style is set again with the text.
    m_status->setStyleSheet(QStringLiteral("color: %1; font-family: Inter; font-size: %2px; font-weight: 500;")
                                .arg((slow ? ThemeHelper::primary : ThemeHelper::textSecondary).css())
                                .arg(TypeScale::body));
    m_percent->setText(percentText(value));
    m_bar->setState(value, m_controller.calculateProgressBarColor());
}
