#include "widgets/account/account_tagline.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

namespace {

// One line of `text` laid out at `top`; its box is `lineHeightPercent` of the
// line's own height (rounded up to a pixel, as a text document rounds it).
struct TaglineLine {
    TaglineLine(const QString& text, const QFont& font, qreal top) : layout(text, font)
    {
        layout.beginLayout();
        line = layout.createLine();
        if (line.isValid()) {
            line.setNumColumns(int(text.size()));
            line.setPosition(QPointF(0, top));
        }
        layout.endLayout();
    }
    qreal advance(int lineHeightPercent) const
    {
        return line.isValid() ? line.height() * lineHeightPercent / 100.0 : 0;
    }

    QTextLayout layout;
    QTextLine line;
};

} // namespace

AccountTagline::AccountTagline(QStringList lines, int lineHeightPercent, QWidget* parent)
    : QWidget(parent), m_lines(std::move(lines)), m_lineHeightPercent(lineHeightPercent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // What a screen reader reads, as it read the label's text.
    setAccessibleName(m_lines.join(QLatin1Char(' ')));
}

QSize AccountTagline::sizeHint() const
{
    qreal width = 0;
    qreal height = 0;
    for (const QString& text : m_lines) {
        const TaglineLine laid(text, font(), height);
        if (laid.line.isValid())
            width = qMax(width, laid.line.naturalTextWidth());
        height += laid.advance(m_lineHeightPercent);
    }
    return QSize(qCeil(width), qCeil(height));
}

void AccountTagline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    qreal top = 0;
    for (const QString& text : m_lines) {
        const TaglineLine laid(text, font(), top);
        laid.layout.draw(&painter, QPointF());
        top += laid.advance(m_lineHeightPercent);
    }
}

void AccountTagline::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
