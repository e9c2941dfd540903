#include "widgets/project_editor_view/ai_assistant/parts/ai_measured_label.h"

#include <QCache>
#include <QEvent>
#include <QMovie>
#include <QPicture>

#include <optional>

size_t qHash(const AiMeasuredLabel::Basis& basis, size_t seed)
{
    return qHashMulti(seed, basis.text, basis.font, int(basis.format), int(basis.alignment), basis.wordWrap,
                      basis.margin, basis.indent, basis.frame, basis.contents.left(), basis.contents.top(),
                      basis.contents.right(), basis.contents.bottom(), basis.minimum.width(), basis.minimum.height(),
                      int(basis.interaction), int(basis.direction), basis.buddy, basis.dpiX, basis.dpiY);
}

namespace {

// Widths a label is asked for at once: the transcript's, a few while a
// window is resized.
constexpr qsizetype keptHeights = 8;
// Labels whose sizes the program keeps: a few long chats' paragraphs.
constexpr qsizetype keptLabels = 4096;

// What every label of one basis answers.
struct MeasuredLabelSizes {
    bool hasHints = false;
    QSize hint;
    QSize minimumHint;
    QHash<int, int> heights;
};

QCache<AiMeasuredLabel::Basis, MeasuredLabelSizes>& measuredLabelSizes()
{
    static QCache<AiMeasuredLabel::Basis, MeasuredLabelSizes> sizes(keptLabels);
    return sizes;
}

// The kept sizes of `basis`, made empty when there are none.
MeasuredLabelSizes& measuredLabelSizesOf(const AiMeasuredLabel::Basis& basis)
{
    QCache<AiMeasuredLabel::Basis, MeasuredLabelSizes>& sizes = measuredLabelSizes();
    if (MeasuredLabelSizes* kept = sizes.object(basis))
        return *kept;
    auto* made = new MeasuredLabelSizes;
    sizes.insert(basis, made);
    return *made;
}

} // namespace

AiMeasuredLabel::AiMeasuredLabel(QWidget* parent) : QLabel(parent) {}

AiMeasuredLabel::AiMeasuredLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

bool AiMeasuredLabel::Basis::operator==(const Basis& other) const
{
    return format == other.format && alignment == other.alignment && wordWrap == other.wordWrap
           && margin == other.margin && indent == other.indent && frame == other.frame && contents == other.contents
           && minimum == other.minimum && interaction == other.interaction && direction == other.direction
           && buddy == other.buddy && dpiX == other.dpiX && dpiY == other.dpiY && font == other.font
           && text == other.text;
}

AiMeasuredLabel::Basis AiMeasuredLabel::basis() const
{
    return {text(),
            font(),
            textFormat(),
            alignment(),
            wordWrap(),
            margin(),
            indent(),
            frameWidth(),
            contentsMargins(),
            minimumSize(),
            textInteractionFlags(),
            layoutDirection(),
            buddy() != nullptr,
            logicalDpiX(),
            logicalDpiY()};
}

const AiMeasuredLabel::Basis& AiMeasuredLabel::currentBasis() const
{
    Basis now = basis();
    if (!(now == m_basis)) {
        m_heights.clear();
        m_hasHints = false;
        m_basis = std::move(now);
    }
    return m_basis;
}

bool AiMeasuredLabel::showsText() const
{
    return pixmap().isNull() && picture().isNull() && !movie();
}

int AiMeasuredLabel::heightForWidth(int width) const
{
    const Basis before = currentBasis();
    if (const auto known = m_heights.constFind(width); known != m_heights.cend())
        return *known;
    const bool shared = showsText();
    std::optional<int> height;
    if (shared) {
        const MeasuredLabelSizes& sizes = measuredLabelSizesOf(before);
        if (const auto known = sizes.heights.constFind(width); known != sizes.heights.cend())
            height = *known;
    }
    if (!height) {
        height = QLabel::heightForWidth(width);
        // What the label measured is kept for its basis only if measuring
        // (which may polish it) left that as it was.
        if (shared && currentBasis() == before) {
            MeasuredLabelSizes& sizes = measuredLabelSizesOf(before);
            if (sizes.heights.size() >= keptHeights)
                sizes.heights.clear();
            sizes.heights.insert(width, *height);
        }
    }
    currentBasis();
    if (m_heights.size() >= keptHeights)
        m_heights.clear();
    m_heights.insert(width, *height);
    return *height;
}

void AiMeasuredLabel::takeHints() const
{
    // QLabel polishes itself before it measures its hints; the font and the
    // margins a style sheet gives are part of the basis.
    ensurePolished();
    const Basis before = currentBasis();
    if (m_hasHints)
        return;
    if (showsText()) {
        if (const MeasuredLabelSizes& sizes = measuredLabelSizesOf(before); sizes.hasHints) {
            m_minimumHint = sizes.minimumHint;
            m_hint = sizes.hint;
            m_hasHints = true;
            return;
        }
    }
    const QSize minimumHint = QLabel::minimumSizeHint();
    const QSize hint = QLabel::sizeHint();
    if (showsText() && currentBasis() == before) {
        MeasuredLabelSizes& sizes = measuredLabelSizesOf(before);
        sizes.minimumHint = minimumHint;
        sizes.hint = hint;
        sizes.hasHints = true;
    }
    currentBasis();
    m_minimumHint = minimumHint;
    m_hint = hint;
    m_hasHints = true;
}

QSize AiMeasuredLabel::sizeHint() const
{
    takeHints();
    return m_hint;
}

QSize AiMeasuredLabel::minimumSizeHint() const
{
    takeHints();
    return m_minimumHint;
}

bool AiMeasuredLabel::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::Polish:
        m_heights.clear();
        m_hasHints = false;
        break;
    default:
        break;
    }
    return QLabel::event(event);
}
