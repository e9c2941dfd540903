/*
 * Centres a spinner, a gap and a message between two equal stretches, and rescales the spinner and
 * gap from the window's height whenever the widget is shown or resized.
 */
#include "widgets/loading/loading_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/themed_label.h"
#include "widgets/loading/orvane_spinner.h"

#include <QLabel>
#include <QVBoxLayout>

LoadingWidget::LoadingWidget(const QString& message, QWidget* parent)
    : QWidget(parent), m_spinner(new OrvaneSpinner(48, this)), m_gap(new QWidget(this)),
      m_label(themedLabel(message, {.pixelSize = 16, .weight = 700, .color = ThemeHelper::text}, this))
{
    m_label->setObjectName(QStringLiteral("loadingMessage"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    layout->addWidget(m_gap);
    layout->addWidget(m_label);
    layout->addStretch(1);
}

QString LoadingWidget::message() const
{
    return m_label->text();
}

void LoadingWidget::fitToWindow()
{
    const int windowHeight = window() ? window()->height() : height();
    // A window 800 px high gives a spinner of 80 px and a gap of 16 px. Below 160 px the minimum
    // of 16 takes over.
    m_spinner->setDiameter(std::max(16, int(windowHeight * 0.10)));
    m_gap->setFixedHeight(int(windowHeight * 0.02));
}

void LoadingWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitToWindow();
}

// Moving to another window without a change of size brings no resize event, so the height is read
// again here.
void LoadingWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitToWindow();
}
