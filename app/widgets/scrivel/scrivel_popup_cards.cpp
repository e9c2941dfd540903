/*
 * Paints and sizes the popup cards the editor shows for hovers, signature help and completion
 * details. Content and look go in first through the setters, which build fonts, style sheets and
 * HTML; sizeFor then measures what was set, and resizeEvent places the children once a size is
 * applied. The measuring and the placing use the same paddings and gaps, written out in both, so a
 * change to one must be made in the other. Markdown goes through one shared view that measures
 * copies of its document, and text beyond a height limit is reached by scrolling inside that view.
 */
#include "widgets/scrivel/scrivel_popup_cards.h"

#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_roles.h"
#include "services/scrivel/popup_content.h"
#include "widgets/common/orvane_scroll_configuration.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Applied on each side, so a card spends twice this, 16 pixels, in width and in height.
constexpr double cardPadding = 8;
constexpr double diagnosticGap = 4;
constexpr double iconSize = 16;

// An empty family falls back to JetBrains Mono and an unset size to fallbackSize. Pixel sizes are
// whole numbers in QFont, so the size is rounded: 13.5 becomes 14.
QFont fontOf(const EditorTextStyle& style, double fallbackSize = 13)
{
    QFont font(style.fontFamily.isEmpty() ? u"JetBrains Mono"_s : style.fontFamily);
    font.setPixelSize(int(std::lround(style.fontSize.value_or(fallbackSize))));
    return font;
}

QString cssColor(QColor color)
{
    // Alpha is written as a fraction from 0 to 1, unlike the 0 to 255 channels: opaque black gives
    // rgba(0,0,0,1).
    return u"rgba(%1,%2,%3,%4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

// The cards keep the scroll bars they set (the application's behaviour would
// switch the horizontal ones off), with their thumbs shown all the time, so
// text past an edge shows that it scrolls.
void keepScrollbarsShown(QAbstractScrollArea* area)
{
    OrvaneScrollConfiguration::apply(area, OrvaneLocalScrollbarScrollBehavior(false));
    for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
        bar->setProperty(OrvaneProxyStyle::thumbAlwaysVisibleProperty, true);
}

QString scrollbarSheet(QColor thumb)
{
    // HexArgb keeps the thumb's alpha, which Qt style sheets read from the first two hex digits.
    // The 6px thickness is counted again in scrollbarExtent and diagnosticCardHeight, so the three
    // must change together.
    return u"QScrollBar:vertical { background: transparent; width: 6px; }"
           u"QScrollBar:horizontal { background: transparent; height: 6px; }"
           u"QScrollBar::handle { background: %1; border-radius: 3px; min-height: 20px; min-width: 20px; }"
           u"QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
           u"QScrollBar::add-page, QScrollBar::sub-page { background: none; }"_s.arg(thumb.name(QColor::HexArgb));
}

// The diagnostic row's card: the text's height, the padding and room for
// the horizontal scrollbar.
double diagnosticCardHeight(const QLabel* text)
{
    // The label does not wrap, so its height is the same at any card width and the size hint is
    // enough. A 17 pixel line gives 17 + 16 + 6 = 39.
    return text->sizeHint().height() + 2 * cardPadding + 6;
}

// Room the text view needs beyond its document (rounding of line heights).
constexpr double documentSlack = 4;
// The thickness of the popups' scrollbars (scrollbarSheet).
constexpr double scrollbarExtent = 6;

} // namespace

QColor severityColor(int severity)
{
    // Severity 4 has no colour of its own and shares the grey with unknown values.
    switch (severity) {
    case 1: return OrvanePalette::severityError.toQColor();
    case 2: return OrvanePalette::severityWarning.toQColor();
    case 3: return OrvanePalette::severityInfo.toQColor();
    default: return OrvanePalette::neutralGrey.toQColor();
    }
}

QString severityIconName(int severity)
{
    // Here severity 3 is the one without a case: it shares the info icon with unknown values,
    // while 4 has its own icon.
    switch (severity) {
    case 1: return u"error_outline"_s;
    case 2: return u"warning_amber"_s;
    case 4: return u"lightbulb_outline"_s;
    default: return u"info_outline"_s;
    }
}

// --- Card ---

ScrivelPopupCard::ScrivelPopupCard(QWidget* parent) : QFrame(parent)
{
    // Clicking a card must not take the keyboard focus away from the widget being typed in.
    setFocusPolicy(Qt::NoFocus);
}

void ScrivelPopupCard::setCardColors(QColor background, QColor border, double radius, double borderWidth)
{
    m_background = background;
    m_border = border;
    m_radius = radius;
    m_borderWidth = borderWidth;
    update();
}

void ScrivelPopupCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half pixel inset puts the outline's centre on pixel centres, so a 1 pixel pen fills
    // whole pixels and is not cut at the widget's edge. A 100 pixel wide card is drawn from 0.5 to
    // 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    shape.addRoundedRect(box, m_radius, m_radius);
    painter.fillPath(shape, m_background);
    // The width is tested as well as the alpha because the floor below would otherwise draw a line
    // for width 0. Thin borders are raised to 0.5: the diagnostic card's 0.2 is painted as 0.5.
    if (m_border.alpha() > 0 && m_borderWidth > 0) {
        painter.setPen(QPen(m_border, std::max(m_borderWidth, 0.5)));
        painter.drawPath(shape);
    }
}

// --- Markdown view ---

ScrivelMarkdownView::ScrivelMarkdownView(QWidget* parent) : QWidget(parent)
{
    m_browser = new QTextBrowser(this);
    m_browser->setFrameShape(QFrame::NoFrame);
    // Otherwise QTextBrowser would follow a clicked link itself and replace the card's text with
    // the target.
    m_browser->setOpenLinks(false);
    m_browser->setFocusPolicy(Qt::NoFocus);
    // Code lines wrap; what cannot wrap (a long table row) scrolls sideways.
    m_browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Both the viewport's fill and the style sheet background are off, so the colour painted by
    // the card behind shows through.
    m_browser->viewport()->setAutoFillBackground(false);
    m_browser->setStyleSheet(u"QTextBrowser { background: transparent; }"_s);
    // Qt's default document margin would add to the padding the cards already apply and to every
    // measured size.
    m_browser->document()->setDocumentMargin(0);
    keepScrollbarsShown(m_browser);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
}

void ScrivelMarkdownView::setMarkdown(const QString& markdown, const PopupCardLook& look)
{
    m_browser->document()->setDefaultFont(fontOf(look.textStyle));
    m_browser->verticalScrollBar()->setStyleSheet(scrollbarSheet(look.thumb));
    m_browser->horizontalScrollBar()->setStyleSheet(scrollbarSheet(look.thumb));
    m_browser->setHtml(popupMarkdownHtml(markdown, look.markdown, look.highlightLine));
}

// Measured on a copy: laying the shown document out at another width would
// make the view re-lay it at its own width at once (its scroll bars follow
// the document's size), and the measure would read that.
double ScrivelMarkdownView::idealWidth() const
{
    const std::unique_ptr<QTextDocument> document(m_browser->document()->clone());
    // A negative text width turns wrapping off, so the ideal width is that of the longest line. No
    // limit is applied here; the cards' sizeFor methods clamp the result.
    document->setTextWidth(-1);
    return document->idealWidth() + 2;
}

double ScrivelMarkdownView::heightForWidthF(double width) const
{
    const std::unique_ptr<QTextDocument> document(m_browser->document()->clone());
    // Callers subtract padding and may arrive at zero or less, and a negative width would switch
    // wrapping off, hence the floor of 1.
    document->setTextWidth(std::max(width, 1.0));
    // The laid out document is wider than asked only if something in it cannot wrap. A horizontal
    // scrollbar then appears and needs its own room: a height of 41.3 gives 42 + 4 = 46, or 52
    // with the scrollbar.
    const double wider = document->size().width() - std::max(width, 1.0);
    return std::ceil(document->size().height()) + documentSlack + (wider > 0.5 ? scrollbarExtent : 0);
}

// --- Hover card ---

ScrivelHoverCard::ScrivelHoverCard(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    m_loadingCard = new ScrivelPopupCard(this);
    m_loading = new QLabel(u"Loading..."_s, m_loadingCard);

    m_diagnosticCard = new ScrivelPopupCard(this);
    m_diagnosticScroll = new QScrollArea(m_diagnosticCard);
    m_diagnosticScroll->setFrameShape(QFrame::NoFrame);
    // The card is made as tall as the whole text, so only long lines need scrolling.
    m_diagnosticScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_diagnosticScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    keepScrollbarsShown(m_diagnosticScroll);
    m_diagnosticScroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    // Created without a parent: setWidget hands the row to the scroll area, and the row's layout
    // makes both labels its children, so none of them is deleted by hand.
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    m_diagnosticIcon = new QLabel;
    m_diagnosticIcon->setFixedSize(int(iconSize), int(iconSize));
    m_diagnosticText = new QLabel;
    m_diagnosticText->setTextFormat(Qt::PlainText);
    rowLayout->addWidget(m_diagnosticIcon);
    rowLayout->addWidget(m_diagnosticText);
    rowLayout->addStretch();
    m_diagnosticScroll->setWidget(row);
    // The row grows to fill the viewport but does not shrink below its minimum size, so a long
    // unwrapped line overflows and can be scrolled.
    m_diagnosticScroll->setWidgetResizable(true);

    m_hoverCard = new ScrivelPopupCard(this);
    m_hoverText = new ScrivelMarkdownView(m_hoverCard);
    // Starts in the loading state. This has to come last, since setContent and relayout touch the
    // cards created above.
    setContent(std::nullopt);
}

void ScrivelHoverCard::setLook(const PopupCardLook& look)
{
    m_look = look;
    // The style's colour is a packed ARGB value; fromRgba keeps its alpha, which fromRgb would
    // drop.
    const QString textCss = u"color: %1;"_s.arg(
        cssColor(QColor::fromRgba(look.textStyle.color.value_or(ThemeRole::editorPopupTextFallback.argb()))));
    for (QLabel* label : {m_loading, m_diagnosticText}) {
        label->setFont(fontOf(look.textStyle));
        label->setStyleSheet(textCss);
    }
    m_loadingCard->setCardColors(look.background, look.border, look.radius, look.borderWidth);
    m_hoverCard->setCardColors(look.background, look.border, look.radius, look.borderWidth);
    m_diagnosticScroll->horizontalScrollBar()->setStyleSheet(scrollbarSheet(look.thumb));
    // The tint, the icon and the Markdown HTML are all built from the look, so the current content
    // is applied again. The argument is m_content itself, which setContent then assigns to itself
    // before reading.
    setContent(m_content);
}

// No value means loading. A value whose two texts are both empty is a different state: all three
// cards are hidden and sizeFor returns height 0.
void ScrivelHoverCard::setContent(const std::optional<HoverContent>& content)
{
    m_content = content;
    m_loadingCard->setVisible(!content);
    const bool diagnostic = content && !content->diagnostic.isEmpty();
    const bool hover = content && !content->hover.isEmpty();
    m_diagnosticCard->setVisible(diagnostic);
    m_hoverCard->setVisible(hover);
    if (diagnostic) {
        const QColor color = severityColor(content->severity);
        // The background takes a tint of the severity colour.
        QColor tinted = m_look.background;
        // Mixes 92% background with 8% severity colour per channel in whole numbers: 30 and 255
        // give (2760 + 2040) / 100 = 48. The background's alpha stays as it is.
        tinted.setRed((tinted.red() * 92 + color.red() * 8) / 100);
        tinted.setGreen((tinted.green() * 92 + color.green() * 8) / 100);
        tinted.setBlue((tinted.blue() * 92 + color.blue() * 8) / 100);
        m_diagnosticCard->setCardColors(tinted, color, m_look.radius, 0.2);
        m_diagnosticIcon->setPixmap(MaterialIcons::icon(severityIconName(content->severity), iconSize, color)
                                        .pixmap(int(iconSize), int(iconSize)));
        m_diagnosticText->setText(content->diagnostic);
    }
    if (hover)
        m_hoverText->setMarkdown(content->hover, m_look);
    // New content can change which cards show without changing the widget's size, and then no
    // resize event would place them.
    relayout();
}

bool ScrivelHoverCard::showsLoading() const
{
    return !m_content;
}

bool ScrivelHoverCard::showsDiagnostic() const
{
    return m_content && !m_content->diagnostic.isEmpty();
}

bool ScrivelHoverCard::showsHover() const
{
    return m_content && !m_content->hover.isEmpty();
}

// Measures the labels and the view as last filled, so setLook and setContent come first. While
// loading, the width may be smaller than the one passed; with content it is exactly that width.
QSizeF ScrivelHoverCard::sizeFor(double width, double maxHeight)
{
    m_maxHeight = maxHeight;
    if (!m_content) {
        const QSize hint = m_loading->sizeHint();
        return {std::min(width, hint.width() + 2 * cardPadding), hint.height() + 2 * cardPadding};
    }
    // The gap counts only between two cards. A 39 pixel diagnostic above hover text measuring 60
    // gives 39 + 4 + 60 + 16 = 119, then limited to maxHeight.
    double height = 0;
    if (showsDiagnostic())
        height += diagnosticCardHeight(m_diagnosticText) + (showsHover() ? diagnosticGap : 0);
    if (showsHover())
        height += m_hoverText->heightForWidthF(width - 2 * cardPadding) + 2 * cardPadding;
    return {width, std::min(height, maxHeight)};
}

void ScrivelHoverCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Repeats sizeFor's arithmetic from the top down, using the size actually given to the widget.
void ScrivelHoverCard::relayout()
{
    const double w = width();
    if (!m_content) {
        m_loadingCard->setGeometry(rect());
        m_loading->setGeometry(QRect(QPoint(int(cardPadding), int(cardPadding)),
                                     m_loadingCard->size() - QSize(int(2 * cardPadding), int(2 * cardPadding))));
        return;
    }
    double y = 0;
    if (showsDiagnostic()) {
        const double h = diagnosticCardHeight(m_diagnosticText);
        // The card is cut to the widget's height, while the scroll area inside keeps its full
        // height and is clipped by the card.
        m_diagnosticCard->setGeometry(QRectF(0, y, w, std::min(h, double(height()))).toRect());
        m_diagnosticScroll->setGeometry(QRectF(cardPadding, cardPadding, w - 2 * cardPadding, h - 2 * cardPadding).toRect());
        y += h + (showsHover() ? diagnosticGap : 0);
    }
    if (showsHover()) {
        // The hover text takes the remaining height.
        const double h = std::max(0.0, height() - y);
        // When the total was limited, this card absorbs the loss and the Markdown view scrolls
        // vertically to the rest.
        m_hoverCard->setGeometry(QRectF(0, y, w, h).toRect());
        m_hoverText->setGeometry(QRectF(cardPadding, cardPadding, w - 2 * cardPadding, h - 2 * cardPadding).toRect());
    }
}

void ScrivelHoverCard::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // The callback is optional, and calling an empty std::function throws. Moving from one child
    // card to another does not leave this widget, so the callback is not fired in between.
    if (onPointerInside)
        onPointerInside(true);
}

void ScrivelHoverCard::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (onPointerInside)
        onPointerInside(false);
}

// --- Signature card ---

ScrivelSignatureCard::ScrivelSignatureCard(QWidget* parent) : ScrivelPopupCard(parent)
{
    m_signature = new QLabel(this);
    m_signature->setTextFormat(Qt::RichText);
    // With wrapping on, the label's height depends on its width, so sizeFor and resizeEvent both
    // ask heightForWidth rather than the size hint.
    m_signature->setWordWrap(true);
    m_divider = new QFrame(this);
    m_documentation = new ScrivelMarkdownView(this);
}

void ScrivelSignatureCard::setHelp(const LspSignatureHelps& help, const PopupCardLook& look, QColor rootText,
                                   std::optional<double> fontSize)
{
    m_help = help;
    setCardColors(look.background, look.border, look.radius, look.borderWidth);
    const ScrivelPopupContent::SignatureLine line = ScrivelPopupContent::signatureLine(help);
    QFont font = fontOf(look.textStyle);
    // Replaces the look's size: 13 gives 14.75, rounded to 15, and no size gives 16.75, rounded to
    // 17.
    font.setPixelSize(int(std::lround(fontSize.value_or(15) + 1.75)));
    m_signature->setFont(font);
    const QString base = u"color: %1;"_s.arg(cssColor(rootText));
    QString html;
    // Without a highlighted part, the whole text comes from line.before. Each piece is escaped
    // because the label reads rich text and a signature may contain "<". The arguments go through
    // a single arg call, which substitutes them in one pass; chained calls would also replace a
    // "%1" found inside the signature.
    if (!line.styled)
        html = line.before.toHtmlEscaped();
    else if (!line.highlighted)
        html = u"<span style=\"%1\">%2</span>"_s.arg(base, line.before.toHtmlEscaped());
    else
        html = u"<span style=\"%1\">%2<span style=\"color: %3; font-weight: 700;\">%4</span>%5</span>"_s.arg(
            base, line.before.toHtmlEscaped(), OrvanePalette::severityInfo.css(), line.active.toHtmlEscaped(),
            line.after.toHtmlEscaped());
    m_signature->setText(html);
    m_hasDocumentation = !help.documentation.isEmpty();
    // Without documentation the divider turns transparent rather than hidden; sizeFor counts its
    // space in both cases.
    QColor dividerColor = rootText;
    if (!m_hasDocumentation)
        dividerColor.setAlpha(0);
    m_divider->setStyleSheet(u"background: %1;"_s.arg(cssColor(dividerColor)));
    m_documentation->setVisible(m_hasDocumentation);
    if (m_hasDocumentation)
        m_documentation->setMarkdown(help.documentation, look);
}

QString ScrivelSignatureCard::signatureHtml() const
{
    return m_signature->text();
}

// Call after setHelp, whose label text and documentation flag are measured here. The 6.5 and 8 are
// the side paddings, and the card is at least 70 wide unless maxWidth is smaller.
QSizeF ScrivelSignatureCard::sizeFor(double maxWidth, double maxHeight)
{
    const double labelWidth = std::min(double(m_signature->sizeHint().width()), maxWidth - 6.5 - 8);
    double width = std::max(labelWidth + 6.5 + 8, 70.0);
    // std::clamp requires its lower bound not to exceed the upper, so with documentation maxWidth
    // must be at least 70.
    if (m_hasDocumentation)
        width = std::clamp(std::max(width, m_documentation->idealWidth() + 6.5 + 8), 70.0, maxWidth);
    width = std::min(width, maxWidth);
    // Top padding, label, then the divider with 4 on either side. A 20 pixel label gives 35.5;
    // documentation measuring 100 adds 106, and 141.5 is rounded up to 142.
    double height = 7 + m_signature->heightForWidth(int(width - 6.5 - 8)) + 4 + 0.5 + 4;
    if (m_hasDocumentation)
        height += m_documentation->heightForWidthF(width - 6.5 - 8) + 6;
    height = std::ceil(height);
    return {width, std::min(height, maxHeight)};
}

void ScrivelSignatureCard::resizeEvent(QResizeEvent* event)
{
    ScrivelPopupCard::resizeEvent(event);
    const int w = width();
    const int labelHeight = m_signature->heightForWidth(int(w - 6.5 - 8));
    m_signature->setGeometry(7, 7, int(w - 6.5 - 8), labelHeight);
    m_divider->setGeometry(0, 7 + labelHeight + 4, w, 1);
    // The 9 is the divider's 8.5 pixels in whole numbers. For a label of 20 in a card of 142 the
    // text starts at 36 and gets 142 - 36 - 6 = 100, just what sizeFor measured.
    const int top = 7 + labelHeight + 9;
    // A small height limit can leave less than nothing: 40 - 36 - 6 is -2, which becomes 0.
    m_documentation->setGeometry(7, top, int(w - 6.5 - 8), std::max(0, height() - top - 6));
}

// --- Detail panel ---

ScrivelDetailPanel::ScrivelDetailPanel(QWidget* parent) : ScrivelPopupCard(parent)
{
    m_view = new ScrivelMarkdownView(this);
}

void ScrivelDetailPanel::setText(const QString& text, const PopupCardLook& look)
{
    m_text = text;
    setCardColors(look.background, look.border, look.radius, look.borderWidth);
    // Blank text gets no padding. sizeFor and resizeEvent both read m_padding, so this must be set
    // before either runs.
    m_padding = text.trimmed().isEmpty() ? 0 : cardPadding;
    m_view->setMarkdown(text, look);
}

QSizeF ScrivelDetailPanel::sizeFor(double minWidth, double maxWidth, double maxHeight, bool fixedWidth)
{
    // A fixed width takes maxWidth without measuring the content. Otherwise an ideal width of 180
    // becomes 196 with padding, and a minWidth of 200 raises it to 200. minWidth must not exceed
    // maxWidth, as std::clamp requires.
    double width = fixedWidth ? maxWidth : std::clamp(m_view->idealWidth() + 2 * m_padding, minWidth, maxWidth);
    // Measured at the width inside the padding, the same width resizeEvent gives the view, so the
    // lines wrap alike in both.
    const double height = m_view->heightForWidthF(width - 2 * m_padding) + 2 * m_padding;
    return {width, std::min(height, maxHeight)};
}

void ScrivelDetailPanel::resizeEvent(QResizeEvent* event)
{
    ScrivelPopupCard::resizeEvent(event);
    const int p = int(m_padding);
    m_view->setGeometry(p, p, width() - 2 * p, height() - 2 * p);
}
