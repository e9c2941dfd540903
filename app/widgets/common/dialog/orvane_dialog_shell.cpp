/*
 * Stacks a dialog's header, body and footer in one painted frame and works out how high the dialog
 * wants to be. The constructor builds the column once; later only the geometry changes. A size
 * request runs from sizeHint() through heightForWidth(), which caps naturalHeight() with
 * maxDialogHeight(), and that limit is read from the window's current height. showEvent() and
 * eventFilter() call updateGeometry() when the window or the body changes, so that the parent's
 * layout asks again.
 */
#include "widgets/common/dialog/orvane_dialog_shell.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/orvane_scroll_behavior/orvane_scroll_behavior.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"
#include "widgets/common/dialog/dialog_close_button.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/orvane_scroll_configuration.h"
#include "widgets/common/orvane_scroll_edge_fade.h"
#include "widgets/common/themed_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <limits>

namespace {

// A wrapping label of the header whose size follows the window height.
QLabel* textLabel(const QString& text, double (*size)(), int weight, PaletteColor color, double lineHeight = 0.0)
{
    // The size is held at 1 px or more, since Qt does not accept a font pixel size of zero or
    // less.
    const TextStyleSpec style{.pixelSize = qMax(1.0, size()), .weight = weight, .color = color, .lineHeight = lineHeight};
    QLabel* label = themedLabel(text, style);
    label->setWordWrap(true);
    followWindowHeight(label, style, size);
    return label;
}

// The height a layout would give `widget` at `width`: its preferred height
// within its own minimum and maximum.
int heightAt(QWidget* widget, int width)
{
    // QWidgetItem applies the size policy, minimum and maximum the way a real layout does, and it
    // does not own the widget, so a temporary one is enough. A widget hidden on purpose counts as
    // 0 high.
    const QWidgetItem item(widget);
    return item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
}

} // namespace

// The dialog surface: `panel`, 12-px corners, the 2-px outline.
class OrvaneDialogShell::Frame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The theme is read on each paint, not stored, so a repaint is enough to pick up other
        // values.
        const OrvaneDialogThemeData& dialog = ThemeHelper::instance().darkTheme().dialog;
        OrvaneProxyStyle::paintShape(&painter, QRectF(rect()), dialog.shape, dialog.background, dialog.shape.side);
    }
};

// 40 x 40: the accent at 0.12 with a 1-px accent line at 0.35, radius 8, and
// the icon at 22 px in the accent.
class OrvaneDialogShell::IconBox final : public QWidget {
public:
    IconBox(QString icon, PaletteColor accent) : m_icon(std::move(icon)), m_accent(accent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        OrvaneProxyStyle::paintShape(&painter, QRectF(rect()), {ShapeKind::RoundedRectangle, 8.0, {}},
                                     m_accent.at(0.12), BorderSide{m_accent.at(0.35), 1.0});
        MaterialIcons::paint(&painter, QRectF(rect()), m_icon, 22.0, m_accent.toQColor());
    }

private:
    QString m_icon;
    PaletteColor m_accent;
};

// The base is initialised first, so `closeOnEscape` is read before `config` is moved into
// m_config. From here on only m_config holds the settings; the parameter has been moved from.
OrvaneDialogShell::OrvaneDialogShell(OrvaneDialogShellConfig config, QWidget* body, QList<QWidget*> actions,
                                     QWidget* parent)
    : OrvaneDialogEscapeScope(new Frame, config.closeOnEscape, parent), m_config(std::move(config)), m_body(body),
      m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("orvane.dialogShell"));
    // child() is the Frame handed to the base constructor above, which is why the downcast holds.
    m_frame = static_cast<Frame*>(child());
    // The shell sizes itself (its width, the height limit) and places the
    // frame over all of it; a layout of its own would answer for it instead.
    delete layout();
    // Dialog bodies scroll without scroll bars or overscroll glow.
    OrvaneScrollConfiguration::setBehavior(this, OrvanePlainScrollBehavior::forDialogs());

    auto* column = new QVBoxLayout(m_frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = buildHeader();
    column->addWidget(m_header);
    column->addWidget(divider());

    // A null body becomes an empty widget, because the event filter, the padding layout and
    // naturalHeight() all use m_body without a check.
    if (!m_body)
        m_body = new QWidget;
    // A body that grows (a line of error text shown) grows the dialog: inside
    // the scroll area its layout requests reach no further by themselves.
    m_body->installEventFilter(this);
    // The padding belongs to this box and not to the column, so in a scrollable dialog it scrolls
    // along with the body.
    m_bodyBox = new QWidget;
    auto* padded = new QVBoxLayout(m_bodyBox);
    const QMarginsF& p = m_config.contentPadding;
    padded->setContentsMargins(qRound(p.left()), qRound(p.top()), qRound(p.right()), qRound(p.bottom()));
    padded->setSpacing(0);
    padded->addWidget(m_body);
    // Flexible means that the body area gets the height left over, with stretch 1. With neither
    // setting the box has stretch 0 and asks for its own height.
    const bool flexible = m_config.scrollable || m_config.maxHeight.has_value();
    if (m_config.scrollable) {
        m_scrollArea = new QScrollArea;
        m_scrollArea->setFrameShape(QFrame::NoFrame);
        // The box follows the viewport's width, so text wraps to the dialog and only the height
        // can overflow.
        m_scrollArea->setWidgetResizable(true);
        m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scrollArea->setWidget(m_bodyBox);
        m_scrollArea->viewport()->setAutoFillBackground(false);
        // QScrollArea::setWidget() switches this property on for its widget, so it has to be
        // cleared after that call; otherwise the box would cover the frame's painting with its own
        // background.
        m_bodyBox->setAutoFillBackground(false);
        auto* fade = new OrvaneScrollEdgeFade(m_scrollArea, Qt::Vertical, OrvaneScrollEdgeFade::defaultFadeExtent);
        fade->setGroundColor(ThemeHelper::panel.toQColor());
        column->addWidget(m_scrollArea, 1);
    } else {
        // Under a given maxHeight the box takes what is left and clips.
        if (flexible)
            m_bodyBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        column->addWidget(m_bodyBox, flexible ? 1 : 0);
    }

    // Without actions m_footer stays null, and naturalHeight() relies on that to leave out both
    // the second divider and the footer.
    if (!m_actions.isEmpty()) {
        column->addWidget(divider());
        m_footer = new QWidget;
        auto* row = new QHBoxLayout(m_footer);
        row->setContentsMargins(20, 12, 20, 16);
        row->setSpacing(10);
        row->addStretch(1);
        // Adding an action to the row reparents it to the footer, which is how the shell comes to
        // own it. List order is the order from left to right.
        for (QWidget* action : std::as_const(m_actions))
            row->addWidget(action);
        column->addWidget(m_footer);
    }
}

// naturalHeight() adds the height of 1 set here by hand for each divider, so the two have to
// change together.
QWidget* OrvaneDialogShell::divider()
{
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, dividerColor.toQColor());
    line->setPalette(palette);
    return line;
}

// Builds the row from left to right and sets m_title and, if the config shows one, m_closeButton,
// which otherwise stays null. Runs inside the constructor and reads m_config, so it must come
// after that member is filled.
QWidget* OrvaneDialogShell::buildHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 18, 16, 14);
    row->setSpacing(0);
    row->setAlignment(Qt::AlignTop);
    if (!m_config.icon.isEmpty()) {
        row->addWidget(new IconBox(m_config.icon, m_config.accentColor.value_or(ThemeHelper::primary)), 0, Qt::AlignTop);
        row->addSpacing(14);
    }
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    m_title = textLabel(m_config.title, &CustomTextSize::size16, 700, ThemeHelper::text);
    QFont titleFont = m_title->font();
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    m_title->setFont(titleFont);
    m_title->setObjectName(QStringLiteral("orvane.dialogTitle"));
    texts->addWidget(m_title);
    if (!m_config.subtitle.isEmpty()) {
        texts->addSpacing(4);
        QLabel* subtitle = textLabel(m_config.subtitle, &CustomTextSize::size12, 400, ThemeHelper::textMuted, 1.4);
        subtitle->setObjectName(QStringLiteral("orvane.dialogSubtitle"));
        texts->addWidget(subtitle);
    }
    // The texts take all the spare width, which pushes the close button to the right edge and lets
    // a long title wrap instead of widening the dialog.
    row->addLayout(texts, 1);
    if (m_config.showCloseButton) {
        row->addSpacing(8);
        DialogCloseButton::Options options;
        options.enabled = m_config.closeEnabled;
        // The callback can hold a plain `this`, because the button becomes a descendant of the
        // shell and is destroyed with it.
        m_closeButton = new DialogCloseButton([this] { pressClose(); }, options);
        row->addWidget(m_closeButton, 0, Qt::AlignTop);
    }
    return header;
}

// With onClose set, closeResult is not used and the route stays open unless the callback closes
// it. Otherwise the route is looked up at the time of the press, and when none is found nothing
// happens.
void OrvaneDialogShell::pressClose()
{
    if (m_config.onClose) {
        m_config.onClose();
        return;
    }
    if (OrvaneModalRoute* route = OrvaneModalRoute::of(this))
        route->pop(m_config.closeResult);
}

// In a window 800 high without insets the limit is 800 - 48 = 752. A scrollable dialog without
// maxHeight asks for 0.9 * 800 = 720 and gets it; a maxHeight of 1000 is cut to 752. In a window
// 400 high the scrollable request of 360 is cut to 352. An explicit maxHeight takes precedence
// over the scrollable factor.
double OrvaneDialogShell::maxHeightFor(double windowHeight, double viewInsets, std::optional<double> maxHeight,
                                       bool scrollable)
{
    const double limit = windowHeight - viewInsets - verticalWindowMargin;
    std::optional<double> requested = maxHeight;
    if (!requested && scrollable)
        requested = scrollableHeightFactor * windowHeight;
    if (!requested)
        return limit;
    // std::clamp needs an upper bound that is not below the lower one, so a limit that is negative
    // in a tiny window is raised to 0 first.
    return std::clamp(*requested, 0.0, std::max(0.0, limit));
}

// While the shell is its own window there is no surrounding height to measure, and its own height
// must not limit itself, so infinity stands for "no limit". A given maxHeight still counts then:
// 300 gives 300.
double OrvaneDialogShell::maxDialogHeight() const
{
    const QWidget* win = window();
    const double height = win && win != this ? win->height() : std::numeric_limits<double>::infinity();
    return maxHeightFor(height, 0.0, m_config.maxHeight, m_config.scrollable);
}

// Adds up what the column stacks, but asks m_body directly, since a scroll area's own hint does
// not give the full content height. With the default padding and a width of 400 the body is
// measured at 360, and the result is header + 1 + 36 + body, plus 1 + footer when there is one.
int OrvaneDialogShell::naturalHeight(int width) const
{
    const QMarginsF& p = m_config.contentPadding;
    const int bodyWidth = qMax(0, width - qRound(p.left() + p.right()));
    int height = heightAt(m_header, width) + 1;
    height += qRound(p.top() + p.bottom()) + heightAt(m_body, bodyWidth);
    if (m_footer)
        height += 1 + heightAt(m_footer, width);
    return height;
}

int OrvaneDialogShell::heightForWidth(int width) const
{
    const double limit = maxDialogHeight();
    const int natural = naturalHeight(width);
    // Rounding down keeps the result within the limit: a limit of 679.5 gives at most 679. An
    // infinite limit is tested for first, because it cannot be converted to an int.
    return std::isfinite(limit) ? qMin(natural, qFloor(limit)) : natural;
}

QSize OrvaneDialogShell::sizeHint() const
{
    // A fractional width is rounded up, and the height is then measured for that same whole width,
    // so the two values belong together.
    const int width = qCeil(m_config.width);
    return {width, heightForWidth(width)};
}

// Lets the parent's layout make the shell smaller than its content, which a small window needs;
// the content's minimum size would otherwise win over the height limit.
QSize OrvaneDialogShell::minimumSizeHint() const
{
    return {0, 0};
}

void OrvaneDialogShell::resizeEvent(QResizeEvent* event)
{
    OrvaneDialogEscapeScope::resizeEvent(event);
    // The shell has no layout of its own, so nothing else would keep the frame at its size.
    m_frame->setGeometry(rect());
}

void OrvaneDialogShell::showEvent(QShowEvent* event)
{
    OrvaneDialogEscapeScope::showEvent(event);
    // The height limit follows the window's height.
    QWidget* win = window();
    // The shell can be shown again in another window, so the filter moves from the old window to
    // the new one. m_watchedWindow is a QPointer and turns null by itself if the old window is
    // destroyed.
    if (win != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = win;
        if (win && win != this)
            win->installEventFilter(this);
    }
    // A size worked out before the shell was in this window may rest on another limit, or on none.
    updateGeometry();
}

bool OrvaneDialogShell::eventFilter(QObject* watched, QEvent* event)
{
    // Both events are only observed: the base class still decides the return value, so the window
    // and the body go on to handle them as usual.
    if ((watched == m_watchedWindow && event->type() == QEvent::Resize)
        || (watched == m_body && event->type() == QEvent::LayoutRequest))
        updateGeometry();
    return OrvaneDialogEscapeScope::eventFilter(watched, event);
}
