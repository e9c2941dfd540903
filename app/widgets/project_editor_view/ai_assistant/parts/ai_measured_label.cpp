#include "widgets/project_editor_view/ai_assistant/parts/ai_measured_label.h"

#include <QEvent>

namespace {

// Widths a label is asked for at once: the transcript's, a few while a
// window is resized.
constexpr qsizetype keptHeights = 8;

} // namespace

AiMeasuredLabel::AiMeasuredLabel(QWidget* parent) : QLabel(parent) {}

AiMeasuredLabel::AiMeasuredLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

bool AiMeasuredLabel::Basis::operator==(const Basis& other) const
{
    return format == other.format && alignment == other.alignment && wordWrap == other.wordWrap
           && margin == other.margin && indent == other.indent && frame == other.frame && contents == other.contents
           && minimum == other.minimum && font == other.font && text == other.text;
}

AiMeasuredLabel::Basis AiMeasuredLabel::basis() const
{
    return {text(),   font(),       textFormat(),      alignment(),  wordWrap(),
            margin(), indent(), frameWidth(), contentsMargins(), minimumSize()};
}

int AiMeasuredLabel::heightForWidth(int width) const
{
    Basis now = basis();
    if (!(now == m_basis)) {
        m_heights.clear();
        m_basis = std::move(now);
    } else if (const auto known = m_heights.constFind(width); known != m_heights.cend()) {
        return *known;
    }
    const int height = QLabel::heightForWidth(width);
    if (m_heights.size() >= keptHeights)
        m_heights.clear();
    m_heights.insert(width, height);
    return height;
}

bool AiMeasuredLabel::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::Polish:
        m_heights.clear();
        break;
    default:
        break;
    }
    return QLabel::event(event);
}
