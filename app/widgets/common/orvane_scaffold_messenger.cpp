/*
 * Wraps one child widget and floats a single text label over it near the bottom edge. Callers find
 * the nearest wrapper with of() and hand it a text; the label is then shown, placed and hidden
 * again by a timer. The label stays outside the layout, so place() has to run whenever the text or
 * the wrapper's size changes.
 */
#include "widgets/common/orvane_scaffold_messenger.h"

#include "utils/helper/clock/app_clock.h"
#include "utils/helper/theme_helper/theme_helper.h"

#include <QLabel>
#include <QVBoxLayout>

OrvaneScaffoldMessenger::OrvaneScaffoldMessenger(QWidget* child, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    m_snackBar = new QLabel(this);
    m_snackBar->setObjectName(QStringLiteral("OrvaneSnackBar"));
    m_snackBar->setWordWrap(true);
    // HexArgb keeps each colour's alpha in the style sheet text.
    m_snackBar->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3;"
                                             " border-radius: 8px; padding: 12px 16px; font-family: Inter; font-size: 13px; }")
                                  .arg(QColor(ThemeHelper::panel).name(QColor::HexArgb),
                                       QColor(ThemeHelper::text).name(QColor::HexArgb),
                                       QColor(ThemeHelper::hairline).name(QColor::HexArgb)));
    m_snackBar->hide();
}

OrvaneScaffoldMessenger::~OrvaneScaffoldMessenger() = default;

OrvaneScaffoldMessenger* OrvaneScaffoldMessenger::of(const QWidget* context)
{
    // The search starts at the context itself, and a null context gives null.
    for (QWidget* w = const_cast<QWidget*>(context); w; w = w->parentWidget())
        if (auto* messenger = qobject_cast<OrvaneScaffoldMessenger*>(w))
            return messenger;
    return nullptr;
}

void OrvaneScaffoldMessenger::showSnackBar(const QString& text)
{
    m_snackBar->setText(text);
    m_snackBar->show();
    m_snackBar->raise();
    place();
    if (!m_timer)
        m_timer = AppClock::instance().createTimer();
    m_timer->start(std::chrono::milliseconds(displayMs), false, [this] { m_snackBar->hide(); });
}

QString OrvaneScaffoldMessenger::currentText() const
{
    // isVisibleTo() asks about the label alone, so a text counts as shown even while the messenger
    // or its window is hidden.
    return m_snackBar->isVisibleTo(this) ? m_snackBar->text() : QString();
}

void OrvaneScaffoldMessenger::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void OrvaneScaffoldMessenger::place()
{
    // A 1000 px wide messenger gives a 560 px label at x 220; a 400 px one gives 384 px at x 8.
    // The width is fixed before adjustSize() because the wrapped text's height depends on it.
    const int width = std::min(560, std::max(0, this->width() - 16));
    m_snackBar->setFixedWidth(width);
    m_snackBar->adjustSize();
    m_snackBar->move((this->width() - width) / 2, this->height() - m_snackBar->height() - 16);
}
