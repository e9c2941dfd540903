#include "widgets/project_editor_view/ai_assistant/parts/ai_measured_label.h"

#include <QAbstractTextDocumentLayout>
#include <QCache>
#include <QEvent>
#include <QFontMetrics>
#include <QMovie>
#include <QPainter>
#include <QPicture>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>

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

// The integer square root, as QTextDocument::adjustSize takes it.
unsigned int integerSquareRoot(unsigned int n)
{
    auto root = static_cast<unsigned long long>(std::sqrt(double(n)));
    while (root * root > n)
        --root;
    while ((root + 1) * (root + 1) <= n)
        ++root;
    return static_cast<unsigned int>(root);
}

// A text of blocks alone (no table) whose every block took one line in the
// layout it has: no line there broke for the width, so at any width wider
// it lays out the same lines, as tall.
bool eachBlockOnOneLine(const QTextDocument& document)
{
    if (!document.rootFrame()->childFrames().isEmpty())
        return false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() != 1)
            return false;
    }
    return true;
}

// The size QTextDocument::adjustSize gives `document`. It lays the text out
// at a few widths and last at its ideal width, the widest of the lines of
// the layout before; a text of blocks alone (no table) breaks its lines
// there as it did, so that last layout is left out where the ideal width is
// no wider than the layout before: the size is the ideal width by the
// height the layout before had.
// Where its first layout breaks no line, `unwrappedHeight` is the text's
// height at any wider width.
QSizeF adjustedSize(QTextDocument& document, std::optional<qreal>* unwrappedHeight = nullptr)
{
    const QFontMetrics metrics(document.defaultFont());
    const int widest = metrics.horizontalAdvance(QLatin1Char('x')) * 80;
    int width = widest;
    document.setTextWidth(width);
    QSizeF size = document.documentLayout()->documentSize();
    if (unwrappedHeight && eachBlockOnOneLine(document))
        *unwrappedHeight = size.height();
    if (size.width() != 0) {
        width = int(integerSquareRoot(uint(5 * size.height() * size.width() / 3)));
        document.setTextWidth(std::min(width, widest));
        size = document.documentLayout()->documentSize();
        if (width * 3 < 5 * size.height()) {
            width = int(integerSquareRoot(uint(2 * size.height() * size.width())));
            document.setTextWidth(std::min(width, widest));
        }
    }
    const qreal ideal = document.idealWidth();
    if (document.rootFrame()->childFrames().isEmpty() && ideal <= document.textWidth())
        return {ideal, document.size().height()};
    document.setTextWidth(ideal);
    return document.size();
}

} // namespace

AiMeasuredLabel::AiMeasuredLabel(QWidget* parent) : QLabel(parent) {}

AiMeasuredLabel::AiMeasuredLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

AiMeasuredLabel::~AiMeasuredLabel() = default;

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
    // A rich text is laid out on a text document whatever the label's text
    // interaction: its sizes, and what it paints, are the same for any (a
    // selection area makes its labels selectable once it shows).
    const Qt::TextFormat format = textFormat();
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text()));
    return {text(),
            font(),
            format,
            alignment(),
            wordWrap(),
            margin(),
            indent(),
            frameWidth(),
            contentsMargins(),
            minimumSize(),
            rich ? Qt::TextInteractionFlags() : textInteractionFlags(),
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
        m_measuring.reset();
        m_basis = std::move(now);
    }
    return m_basis;
}

bool AiMeasuredLabel::showsText() const
{
    return pixmap().isNull() && picture().isNull() && !movie();
}

bool AiMeasuredLabel::measuresItself() const
{
    // QLabel marks a buddy's shortcut in its own document, and loads the
    // images of its text through itself.
    if (!showsText() || !wordWrap() || buddy())
        return false;
    const QString shown = text();
    if (shown.isEmpty())
        return false;
    const Qt::TextFormat format = textFormat();
    if (format != Qt::RichText && !(format == Qt::AutoText && Qt::mightBeRichText(shown)))
        return false;
    return !shown.contains(QLatin1String("<img"), Qt::CaseInsensitive)
           && !shown.contains(QLatin1String("background-image"), Qt::CaseInsensitive)
           && !shown.contains(QLatin1String("background="), Qt::CaseInsensitive);
}

QTextDocument& AiMeasuredLabel::measuringDocument() const
{
    if (!m_measuring) {
        // Set up as QLabel sets up the document it shows its text in.
        auto document = std::make_unique<QTextDocument>();
        document->setUndoRedoEnabled(false);
        document->setDefaultFont(font());
        document->setHtml(text());
        document->setUndoRedoEnabled(false);
        QTextOption option = document->defaultTextOption();
        option.setAlignment(alignment() | Qt::Alignment(Qt::TextWordWrap));
        option.setWrapMode(QTextOption::WordWrap);
        document->setDefaultTextOption(option);
        QTextFrameFormat frame = document->rootFrame()->frameFormat();
        frame.setMargin(0);
        document->rootFrame()->setFrameFormat(frame);
        m_measuring = std::move(document);
    }
    return *m_measuring;
}

QSize AiMeasuredLabel::measuredSizeForWidth(int width, std::optional<qreal>* unwrappedHeight) const
{
    // QLabel's own sum: the text's size at the width left by the margins and
    // the indent, and those around it.
    if (minimumWidth() > 0)
        width = std::max(width, minimumWidth());
    QTextDocument& document = measuringDocument();
    const QMargins contents = contentsMargins();
    const int contentsWidth = contents.left() + contents.right();
    int horizontalExtra = 2 * margin();
    int verticalExtra = horizontalExtra;
    const Qt::Alignment aligned =
        QStyle::visualAlignment(document.defaultTextOption().textDirection(), alignment());
    int indentBy = indent();
    if (indentBy < 0 && frameWidth())
        indentBy = fontMetrics().horizontalAdvance(QLatin1Char('x')) - margin() * 2;
    if (indentBy > 0) {
        if (aligned & (Qt::AlignLeft | Qt::AlignRight))
            horizontalExtra += indentBy;
        if (aligned & (Qt::AlignTop | Qt::AlignBottom))
            verticalExtra += indentBy;
    }
    QSizeF laidOut;
    if (unwrappedHeight && unwrappedHeight->has_value()) {
        // The text's height at a width it does not break a line at, known
        // from a layout before; only the height counts.
        laidOut = QSizeF(0, **unwrappedHeight);
    } else if (width >= 0) {
        document.setTextWidth(std::max(width - horizontalExtra - contentsWidth, 0));
        laidOut = document.size();
    } else {
        laidOut = adjustedSize(document, unwrappedHeight);
    }
    const QSize textSize(qCeil(laidOut.width()), qCeil(laidOut.height()));
    return (QSize(textSize.width() + horizontalExtra, textSize.height() + verticalExtra)
            + QSize(contentsWidth, contents.top() + contents.bottom()))
        .expandedTo(minimumSize());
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
        height = measuresItself() ? measuredSizeForWidth(width).height() : QLabel::heightForWidth(width);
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
    QSize minimumHint;
    QSize hint;
    if (measuresItself()) {
        // As QLabel measures them: the ideal size; the widest word's width
        // and one line's height, or the ideal height when that is less.
        // A text whose first layout for the ideal size broke no line is as
        // tall at the widest width as there: that layout is not made again.
        std::optional<qreal> unwrappedHeight;
        hint = measuredSizeForWidth(-1, &unwrappedHeight);
        const int minimumWidth = measuredSizeForWidth(0).width();
        minimumHint = QSize(minimumWidth,
                            std::min(hint.height(), measuredSizeForWidth(QWIDGETSIZE_MAX, &unwrappedHeight).height()));
    } else {
        minimumHint = QLabel::minimumSizeHint();
        hint = QLabel::sizeHint();
    }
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
        m_measuring.reset();
        break;
    default:
        break;
    }
    return QLabel::event(event);
}

bool AiMeasuredLabel::paintsItself() const
{
    // A style sheet's palette is applied by the style's private face; a
    // selection, a cursor and a focused link are the text control's own.
    return measuresItself() && !hasFocus() && !hasSelectedText()
           && !style()->inherits("QStyleSheetStyle");
}

QRect AiMeasuredLabel::documentRect() const
{
    // QLabel's own: the contents less the margin, and less the indent on the
    // sides the text is aligned to (half an x where a frame sets none).
    QRect rect = contentsRect();
    rect.adjust(margin(), margin(), -margin(), -margin());
    const Qt::Alignment aligned =
        QStyle::visualAlignment(measuringDocument().defaultTextOption().textDirection(), alignment());
    int indentBy = indent();
    if (indentBy < 0 && frameWidth())
        indentBy = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin();
    if (indentBy > 0) {
        if (aligned & Qt::AlignLeft)
            rect.setLeft(rect.left() + indentBy);
        if (aligned & Qt::AlignRight)
            rect.setRight(rect.right() - indentBy);
        if (aligned & Qt::AlignTop)
            rect.setTop(rect.top() + indentBy);
        if (aligned & Qt::AlignBottom)
            rect.setBottom(rect.bottom() - indentBy);
    }
    return rect;
}

void AiMeasuredLabel::paintEvent(QPaintEvent* event)
{
    currentBasis();
    if (!paintsItself()) {
        QLabel::paintEvent(event);
        return;
    }
    // As QLabel paints a text of its text control, from the document the
    // label measures with, laid out at the width QLabel lays its own out at.
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = documentRect();
    QTextDocument& document = measuringDocument();
    if (document.textWidth() != qreal(area.width()))
        document.setTextWidth(area.width());
    const qreal textHeight = document.documentLayout()->documentSize().height();
    qreal top = 0;
    if (alignment() & Qt::AlignVCenter)
        top = std::max((area.height() - textHeight) / 2, qreal(0));
    else if (alignment() & Qt::AlignBottom)
        top = std::max(area.height() - textHeight, qreal(0));
    const QRectF laidOut = QRectF(area.x(), top + area.y(), area.width(), area.height()).toAlignedRect();
    QStyleOption option;
    option.initFrom(this);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    if (foregroundRole() != QPalette::Text && isEnabled())
        context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
    painter.save();
    painter.translate(laidOut.topLeft());
    painter.setClipRect(laidOut.translated(-laidOut.x(), -laidOut.y()));
    painter.save();
    document.documentLayout()->draw(&painter, context);
    painter.restore();
    painter.restore();
}
