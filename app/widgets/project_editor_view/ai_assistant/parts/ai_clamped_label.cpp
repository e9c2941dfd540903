#include "widgets/project_editor_view/ai_assistant/parts/ai_clamped_label.h"

#include <QFontMetrics>
#include <QResizeEvent>

AiClampedLabel::AiClampedLabel(const QString& text, int maxLines, QWidget* parent)
    : QLabel(parent), m_text(text), m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(text);
}

QStringList AiClampedLabel::clamp(const QString& text, const QFontMetrics& metrics, int width, int maxLines)
{
    QStringList lines;
    if (width <= 0)
        return {text};
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString line;
    qsizetype index = 0;
    for (; index < words.size(); ++index) {
        const QString candidate = line.isEmpty() ? words[index] : line + QLatin1Char(' ') + words[index];
        if (metrics.horizontalAdvance(candidate) <= width || line.isEmpty()) {
            line = candidate;
            continue;
        }
        lines.append(line);
        line = words[index];
        if (lines.size() == maxLines)
            break;
    }
    if (lines.size() < maxLines && !line.isEmpty()) {
        lines.append(line);
        line.clear();
        index = words.size();
    }
    if (index < words.size() && !lines.isEmpty())
        lines.last() = metrics.elidedText(lines.last() + QLatin1Char(' ') + words.mid(index).join(QLatin1Char(' ')),
                                          Qt::ElideRight, width);
    for (QString& shown : lines)
        if (metrics.horizontalAdvance(shown) > width)
            shown = metrics.elidedText(shown, Qt::ElideRight, width);
    return lines;
}

int AiClampedLabel::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    const int count = int(clamp(m_text, metrics, width - contentsMargins().left() - contentsMargins().right(),
                                m_maxLines)
                              .size());
    return count * metrics.lineSpacing() + contentsMargins().top() + contentsMargins().bottom();
}

QSize AiClampedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int w = std::max(40, width());
    return {metrics.horizontalAdvance(m_text.left(40)), heightForWidth(w)};
}

QSize AiClampedLabel::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).lineSpacing()};
}

void AiClampedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    const QString shown =
        clamp(m_text, QFontMetrics(font()), event->size().width() - contentsMargins().left() - contentsMargins().right(),
              m_maxLines)
            .join(QLatin1Char('\n'));
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_text ? QString() : m_text);
}
