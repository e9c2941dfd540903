#include "widgets/account/ambient_background.h"

#include "infra/theme_helper/theme_helper.h"

#include <QEvent>
#include <QPainter>
#include <QRadialGradient>

AmbientBackground::AmbientBackground(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A backdrop covers its whole parent; following the parent's resizes here
    // spares every screen that uses it from doing so (a child left alone keeps
    // Qt's default 100x30 box in the corner).
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

bool AmbientBackground::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

QRectF AmbientBackground::glowCircle(const QSize& size)
{
    const double right = size.width() + glowBeyondRight;
    return QRectF(right - glowDiameter, -glowAbove, glowDiameter, glowDiameter);
}

void AmbientBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(ThemeHelper::surface));
    const QRectF circle = glowCircle(size());
    QRadialGradient gradient(circle.center(), glowDiameter / 2.0);
    gradient.setColorAt(0.0, QColor(ThemeHelper::primary.at(glowOpacity)));
    gradient.setColorAt(1.0, QColor(ThemeHelper::primary.at(0.0)));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(circle);
}
