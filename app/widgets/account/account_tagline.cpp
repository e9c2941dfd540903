/*
 * Lays out fixed lines of text once per font and draws them from that cache. sizeHint and
 * paintEvent both go through laidOut, so the measured and the drawn text agree. A font change
 * empties the cache, and the next call fills it again.
 */
#include "widgets/account/account_tagline.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

AccountTagline::AccountTagline(QStringList lines, int lineHeightPercent, QWidget* parent)
    : QWidget(parent), m_lines(std::move(lines)), m_lineHeightPercent(lineHeightPercent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // What a screen reader reads, as it read the label's text.
    setAccessibleName(m_lines.join(QLatin1Char(' ')));
}

// Defined here, where QTextLayout is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
AccountTagline::~AccountTagline() = default;

// Each line's box is `m_lineHeightPercent` of the line's own height (rounded
// up to a pixel, as a text document rounds it).
const std::vector<std::unique_ptr<QTextLayout>>& AccountTagline::laidOut() const
{
    if (!m_laidOut.empty() || m_lines.isEmpty())
        return m_laidOut;
    qreal top = 0;
    for (const QString& text : m_lines) {
        auto layout = std::make_unique<QTextLayout>(text, font());
        layout->beginLayout();
        QTextLine line = layout->createLine();
        if (line.isValid()) {
            // Allowing as many columns as the text has characters keeps it on one line.
            line.setNumColumns(int(text.size()));
            line.setPosition(QPointF(0, top));
            top += line.height() * m_lineHeightPercent / 100.0;
        }
        layout->endLayout();
        m_laidOut.push_back(std::move(layout));
    }
    m_height = top;
    return m_laidOut;
}

QSize AccountTagline::sizeHint() const
{
    qreal width = 0;
    for (const auto& layout : laidOut()) {
        if (layout->lineCount() > 0)
            width = qMax(width, layout->lineAt(0).naturalTextWidth());
    }
    // m_height is set by laidOut, so it is read after the loop has called it.
    return QSize(qCeil(width), qCeil(m_height));
}

void AccountTagline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    for (const auto& layout : laidOut())
        layout->draw(&painter, QPointF());
}

void AccountTagline::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        m_laidOut.clear();
        // The size hint follows the font, so the parent layout has to ask for it again.
        updateGeometry();
    }
    QWidget::changeEvent(event);
}
