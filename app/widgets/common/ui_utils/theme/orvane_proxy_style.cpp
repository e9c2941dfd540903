/*
 * Measures and draws buttons, framed line edits, checkboxes, scroll bars, menu panels and tooltips
 * from the dark theme, and hands the rest to Fusion, which it wraps. Polishing a widget hangs
 * small QObjects on it as children, found again by object name, that keep its cursor, its window
 * mask or its recently scrolled mark current. For buttons, the size hint and the painting pick the
 * style by the same rules and share one natural size, so a change to one side must be matched in
 * the other. Panels, outlines and thumbs end in paintShape, which draws tall shapes in bands.
 */
#include "widgets/common/ui_utils/theme/orvane_proxy_style.h"

#include "infra/clock/app_clock.h"
#include "infra/theme_helper/orvane_scrollbar_theme.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/banded_painting.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/common/orvane_scroll_configuration.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>

#include <cmath>
#include <memory>

namespace {

using enum WidgetState;

// Written by ScrollbarActivity and read in drawComplexControl: one style object serves many bars,
// so the state of a bar lives on the bar.
constexpr const char* scrollbarActiveProperty = "orvane.scrollbarActive";
// How long a scrollbar stays shown after the last scroll, as the toolkit's.
constexpr std::chrono::milliseconds scrollbarTimeToFade{600};
// Used both when a button is measured and when it is painted; different values there would elide
// labels that were given enough room.
constexpr double iconTextGap = 8.0;
constexpr double paddedTapTarget = 48.0;
constexpr double checkboxBoxSize = 18.0;
// A shape's antialiased fill and outline take a few spans a row: a field or a
// panel taller than this many rows is drawn in bands of them (BandedPainting).
constexpr int shapeBandRows = 16;
// With an 18 px box this leaves 4 px on each side for the halo.
constexpr int checkboxIndicatorSize = 26; // the box plus room for the hover halo

// Sets the clickable cursor (the arrow while disabled) and keeps it current.
class ClickableCursor final : public QObject {
public:
    // The widget is the parent, so the filter goes when the widget does.
    explicit ClickableCursor(QWidget* widget) : QObject(widget)
    {
        // The name attachOnce and detach search by; it must match the one given in polish and
        // unpolish.
        setObjectName(QStringLiteral("orvane.clickableCursor"));
        widget->installEventFilter(this);
        // The filter hears of later changes alone, so the present state is applied here.
        update(widget);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event arrives after the change, so isEnabled() already gives the new state.
        if (event->type() == QEvent::EnabledChange)
            update(static_cast<QWidget*>(watched));
        // Watching without consuming: the widget still handles the event itself.
        return false;
    }

private:
    static void update(QWidget* widget)
    {
        const WidgetStates states = widget->isEnabled() ? WidgetStates() : WidgetStates(Disabled);
        widget->setCursor(ThemeHelper::instance().darkTheme().clickableCursor.resolve(states));
    }
};

// Keeps a scroll bar shown while it scrolls and for a moment after.
class ScrollbarActivity final : public QObject {
public:
    // Listens to the value rather than to input events, so scrolling by wheel, key, drag or
    // program code shows the bar alike.
    explicit ScrollbarActivity(QScrollBar* bar) : QObject(bar), m_bar(bar)
    {
        setObjectName(QStringLiteral("orvane.scrollbarActivity"));
        connect(bar, &QScrollBar::valueChanged, this, [this] { activate(); });
    }

private:
    void activate()
    {
        setActive(true);
        // Created on the first scroll; a bar whose value does not change gets no timer.
        if (!m_timer)
            m_timer = AppClock::instance().createTimer();
        // Each value change calls start again with the full delay, so the countdown runs from the
        // latest scroll.
        m_timer->start(scrollbarTimeToFade, false, [this] { setActive(false); });
    }
    void setActive(bool active)
    {
        // A scroll brings many value changes; this stops a repaint for those that find the bar
        // shown already.
        if (m_bar->property(scrollbarActiveProperty).toBool() == active)
            return;
        m_bar->setProperty(scrollbarActiveProperty, active);
        // A dynamic property does not repaint its widget, so the bar is asked to.
        m_bar->update();
    }

    // Also the parent of this object, which therefore does not outlive it.
    QScrollBar* m_bar;
    std::unique_ptr<AppTimer> m_timer;
};

// Rounds a top-level popup (tooltip, menu) by masking its window.
class RoundedPopupMask final : public QObject {
public:
    RoundedPopupMask(QWidget* widget, double radius) : QObject(widget), m_radius(radius)
    {
        setObjectName(QStringLiteral("orvane.roundedPopupMask"));
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A mask is in the widget's own coordinates and does not follow its size, so it is built
        // anew on each resize, and on show for a popup that already had its size.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            auto* widget = static_cast<QWidget*>(watched);
            QPainterPath path;
            path.addRoundedRect(QRectF(widget->rect()), m_radius, m_radius);
            // A window mask is made of whole pixels, so the corners it cuts are not antialiased.
            widget->setMask(QRegion(path.toFillPolygon().toPolygon()));
        }
        return false;
    }

private:
    double m_radius;
};

// Polishing can happen more than once for a widget, as setFieldDecoration does on purpose, and a
// second helper would repeat the work of the first. The search stops at direct children, so a
// helper on a nested widget is not taken for this widget's own. The widget owns the new object.
template <class T>
void attachOnce(QWidget* widget, const QString& name, auto... args)
{
    if (!widget->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        new T(widget, args...);
}

// Does nothing when the helper is not there, so it may be called for a widget of any type.
void detach(QWidget* widget, const QString& name)
{
    if (QObject* helper = widget->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        widget->removeEventFilter(helper);
        delete helper;
    }
}

// These types get the clickable cursor and hover tracking in polish. A null widget gives false.
bool isClickable(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget)
           || qobject_cast<const QTabBar*>(widget) || qobject_cast<const QSlider*>(widget)
           || qobject_cast<const QHeaderView*>(widget) || qobject_cast<const QMenu*>(widget);
}

// Tells theme fields from bare editors: a line edit with its frame turned off keeps Fusion's
// metrics and drawing. Null gives false, which matters because style calls may come without a
// widget.
bool isFramedLineEdit(const QWidget* widget)
{
    const auto* edit = qobject_cast<const QLineEdit*>(widget);
    return edit && edit->hasFrame();
}

// The widget's own decoration wins over the theme's. Both polish and drawPrimitive ask here, so
// the margins and the frame come from the same decoration.
FieldDecoration decorationFor(const QWidget* widget)
{
    if (std::optional<FieldDecoration> own = OrvaneApplicationTheme::fieldDecorationOf(widget))
        return *own;
    return ThemeHelper::instance().darkTheme().inputDecoration;
}

QMargins rounded(const QMarginsF& margins)
{
    return QMargins(qRound(margins.left()), qRound(margins.top()), qRound(margins.right()), qRound(margins.bottom()));
}

// Picks the style in three steps: the one the widget carries, then nothing for a widget that is
// not a QPushButton, then the default for its features. A missing widget counts as a push button.
// On nullopt the callers fall through to Fusion, so measuring and painting must both ask here.
std::optional<ButtonStyle> pushButtonStyleFor(const QStyleOptionButton* option, const QWidget* widget)
{
    if (std::optional<ButtonStyle> own = OrvaneApplicationTheme::buttonStyleOf(widget))
        return own;
    if (!qobject_cast<const QPushButton*>(widget) && widget)
        return std::nullopt;
    return OrvaneProxyStyle::defaultPushButtonStyle(option->features & QStyleOptionButton::DefaultButton,
                                                    option->features & QStyleOptionButton::Flat);
}

// An icon drawn in one colour, as the theme's icons take the foreground colour.
QPixmap tinted(const QIcon& icon, const QSize& size, const QColor& color, qreal devicePixelRatio, bool enabled)
{
    QPixmap pixmap = icon.pixmap(size, devicePixelRatio, enabled ? QIcon::Normal : QIcon::Disabled);
    // An icon without an image gives a null pixmap, on which a QPainter cannot begin.
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    // SourceIn keeps the transparency of the icon's pixels and replaces their colour, so the fill
    // below colours the glyph and not its surroundings.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

// The track inside the bar's margins, lengthwise and across. With a main axis margin of 2, a
// vertical bar 100 px tall has a groove 96 px long; a bar shorter than both margins gets length 0
// rather than a negative one.
QRectF scrollbarGroove(const QStyleOptionSlider* option)
{
    const OrvaneScrollbarThemeData& bar = ThemeHelper::instance().darkTheme().scrollbar;
    const QRectF rect = option->rect;
    if (option->orientation == Qt::Vertical)
        return QRectF(rect.left() + bar.crossAxisMargin, rect.top() + bar.mainAxisMargin, bar.thickness,
                      qMax(0.0, rect.height() - 2 * bar.mainAxisMargin));
    return QRectF(rect.left() + bar.mainAxisMargin, rect.top() + bar.crossAxisMargin,
                  qMax(0.0, rect.width() - 2 * bar.mainAxisMargin), bar.thickness);
}

// The thumb takes the share of the groove that the page takes of the whole content. With a groove
// of 200, a range of 0 to 300 and a page step of 100, it is 200 * 100 / 400 = 50 long, if the
// minimum length allows. That leaves 150 to travel, so position 150 starts it at 75. Hit testing
// and painting both use this rectangle.
QRectF scrollbarThumb(const QStyleOptionSlider* option)
{
    const OrvaneScrollbarThemeData& bar = ThemeHelper::instance().darkTheme().scrollbar;
    const QRectF groove = scrollbarGroove(option);
    const bool vertical = option->orientation == Qt::Vertical;
    const double grooveLength = vertical ? groove.height() : groove.width();
    // Subtracted as doubles, because the difference of two far apart ints can overflow an int.
    const double range = double(option->maximum) - double(option->minimum);
    double length = grooveLength;
    // The lower bound is itself capped at the groove's length, since qBound needs its minimum not
    // to exceed its maximum. Without a range the thumb keeps the full groove.
    if (range > 0)
        length = qBound(qMin(bar.minThumbLength, grooveLength), grooveLength * option->pageStep / (range + option->pageStep),
                        grooveLength);
    const int span = qMax(0, int(grooveLength - length));
    // The slider position follows the mouse during a drag even when the bar has tracking off and
    // its value waits for the release.
    const double start = QStyle::sliderPositionFromValue(option->minimum, option->maximum, option->sliderPosition, span,
                                                         option->upsideDown);
    return vertical ? QRectF(groove.left(), groove.top() + start, groove.width(), length)
                    : QRectF(groove.left() + start, groove.top(), length, groove.height());
}

} // namespace

// The proxy takes ownership of the Fusion style it is given.
OrvaneProxyStyle::OrvaneProxyStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("orvane"));
}

// Prepares a widget before it is shown. The base style goes first, so what is set here stands over
// what it sets. The steps test the type separately because one widget can match several: a menu
// gets both the cursor and the mask.
void OrvaneProxyStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (isClickable(widget)) {
        widget->setAttribute(Qt::WA_Hover);
        attachOnce<ClickableCursor>(widget, QStringLiteral("orvane.clickableCursor"));
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setAttribute(Qt::WA_Hover);
        // The padding becomes text margins, so the line edit itself keeps text, cursor and
        // selection inside it. The other overrides add no frame around them, or the padding would
        // count twice.
        if (edit->hasFrame())
            edit->setTextMargins(rounded(decorationFor(edit).contentPadding));
    }
    if (auto* bar = qobject_cast<QScrollBar*>(widget)) {
        bar->setAttribute(Qt::WA_Hover);
        // Tested by hand because attachOnce passes a QWidget, while this constructor needs the
        // QScrollBar to connect to its signal.
        if (!bar->findChild<QObject*>(QStringLiteral("orvane.scrollbarActivity"), Qt::FindDirectChildrenOnly))
            new ScrollbarActivity(bar);
    }
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        OrvaneScrollConfiguration::apply(area);
    // The tooltip's widget class is private to Qt, so it can be recognised by its class name but
    // not by a cast.
    if (widget->inherits("QTipLabel"))
        attachOnce<RoundedPopupMask>(widget, QStringLiteral("orvane.roundedPopupMask"),
                                     ThemeHelper::instance().darkTheme().tooltip.radius);
    // setPalette turns this attribute on, so a later polish skips the dialog too and does not
    // overwrite a palette set in the meantime.
    if (qobject_cast<QDialog*>(widget) && !widget->testAttribute(Qt::WA_SetPalette)) {
        // Dialogs sit on `panel` unless they chose a palette; their outline and
        // corners are the dialog kit's.
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, ThemeHelper::instance().darkTheme().dialog.background);
        widget->setPalette(palette);
        // A dialog embedded in another widget would otherwise let its parent's background show
        // through; a top-level one fills itself anyway.
        widget->setAutoFillBackground(true);
    }
    if (qobject_cast<QMenu*>(widget))
        attachOnce<RoundedPopupMask>(widget, QStringLiteral("orvane.roundedPopupMask"),
                                     ThemeHelper::instance().darkTheme().popupMenu.shape.radius);
}

// Takes the event filters off before the base style cleans up, the reverse of the order in polish.
void OrvaneProxyStyle::unpolish(QWidget* widget)
{
    detach(widget, QStringLiteral("orvane.clickableCursor"));
    detach(widget, QStringLiteral("orvane.roundedPopupMask"));
    QProxyStyle::unpolish(widget);
}

int OrvaneProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    const OrvaneThemeData& theme = ThemeHelper::instance().darkTheme();
    switch (metric) {
    case PM_ScrollBarExtent:
        // One margin on either side of the thumb: a thickness of 6 with margins of 2 gives 10.
        // scrollbarGroove places the thumb after the first margin, so the two must change
        // together.
        return int(theme.scrollbar.thickness + 2 * theme.scrollbar.crossAxisMargin);
    case PM_ScrollBarSliderMin:
        return int(theme.scrollbar.minThumbLength);
    case PM_DefaultFrameWidth:
        // Theme fields draw their outline inside the text margins.
        if (isFramedLineEdit(widget))
            return 0;
        break;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        // The size of the rectangle that PE_IndicatorCheckBox later gets, which is why the halo
        // can fill it while the box itself stays smaller.
        return checkboxIndicatorSize;
    case PM_MenuPanelWidth:
        return int(theme.popupMenu.shape.side.width);
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return int(theme.popupMenu.padding.top());
    case PM_ButtonIconSize:
    case PM_ToolBarIconSize:
        return int(theme.icon.size);
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int OrvaneProxyStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const
{
    switch (hint) {
    case SH_ScrollBar_Transient:
        // A transient bar lies over the content and takes no room in the layout. A widget marked
        // to keep its thumb visible gets an ordinary bar with space of its own.
        return widget && widget->property(thumbAlwaysVisibleProperty).toBool() ? 0 : 1;
    case SH_ToolTip_WakeUpDelay:
        return ThemeHelper::instance().darkTheme().tooltip.waitDurationMs;
    case SH_DialogButtonBox_ButtonsHaveIcons:
        return 0;
    case SH_LineEdit_PasswordCharacter:
        return 0x2022; // "•"
    default:
        break;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// Buttons are measured from their text, icon and font, and the size Qt worked out is ignored. A
// button without a theme style goes to Fusion.
QSize OrvaneProxyStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                         const QWidget* widget) const
{
    if (type == CT_PushButton) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            if (std::optional<ButtonStyle> style = pushButtonStyleFor(button, widget))
                return buttonSizeHint(*style, {button->text, button->icon, button->iconSize},
                                      widget ? widget->font() : QFont());
        }
    }
    if (type == CT_ToolButton) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            if (std::optional<ButtonStyle> style = OrvaneApplicationTheme::buttonStyleOf(widget)) {
                // The part the tool button does not show is dropped, so no room is kept for it.
                // drawComplexControl makes the same choice when it paints.
                const QString text = button->toolButtonStyle == Qt::ToolButtonIconOnly ? QString() : button->text;
                const QIcon icon = button->toolButtonStyle == Qt::ToolButtonTextOnly ? QIcon() : button->icon;
                return buttonSizeHint(*style, {text, icon, button->iconSize}, widget ? widget->font() : QFont());
            }
        }
    }
    if (type == CT_LineEdit && isFramedLineEdit(widget)) {
        // The text margins already hold the padding; no frame is added.
        return size;
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

// These rectangles decide where a click on the bar lands as well as where its parts are. The page
// areas fill the groove on both sides of the thumb: in a groove of 200 with a thumb from 75 to
// 125, the first covers 0 to 75 and the second 125 to 200.
QRect OrvaneProxyStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                       SubControl subControl, const QWidget* widget) const
{
    if (control == CC_ScrollBar) {
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            const QRectF groove = scrollbarGroove(slider);
            const QRectF thumb = scrollbarThumb(slider);
            const bool vertical = slider->orientation == Qt::Vertical;
            switch (subControl) {
            case SC_ScrollBarGroove:
                return groove.toRect();
            case SC_ScrollBarSlider:
                return thumb.toRect();
            case SC_ScrollBarSubPage:
                return (vertical ? QRectF(groove.topLeft(), QPointF(groove.right(), thumb.top()))
                                 : QRectF(groove.topLeft(), QPointF(thumb.left(), groove.bottom())))
                    .toRect();
            case SC_ScrollBarAddPage:
                return (vertical ? QRectF(QPointF(groove.left(), thumb.bottom()), groove.bottomRight())
                                 : QRectF(QPointF(thumb.right(), groove.top()), groove.bottomRight()))
                    .toRect();
            case SC_ScrollBarAddLine:
            case SC_ScrollBarSubLine:
            case SC_ScrollBarFirst:
            case SC_ScrollBarLast:
                // Empty rectangles: the bar has no arrow buttons and no jump areas to hit.
                return {};
            default:
                break;
            }
        }
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

QRect OrvaneProxyStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    // The full rectangle, because the text margins already inset the text; Fusion's frame inset
    // would shift it further.
    if (element == SE_LineEditContents && isFramedLineEdit(widget))
        return option->rect;
    return QProxyStyle::subElementRect(element, option, widget);
}

// Cases that draw a theme element return; the others break out to the base style. The option must
// not be null, since its state is read before the element is known.
void OrvaneProxyStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    const OrvaneThemeData& theme = ThemeHelper::instance().darkTheme();
    const WidgetStates states = OrvaneApplicationTheme::statesOf(option);
    switch (element) {
    case PE_FrameFocusRect:
        return; // focus shows through the controls' own outlines
    case PE_PanelLineEdit:
        if (isFramedLineEdit(widget)) {
            paintFieldFrame(painter, option->rect, decorationFor(widget), states);
            return;
        }
        break;
    case PE_FrameLineEdit:
        // The field's outline was painted together with its panel above, so a second frame must
        // not go over it.
        if (isFramedLineEdit(widget))
            return;
        break;
    case PE_IndicatorCheckBox: {
        const OrvaneCheckboxThemeData& checkbox = theme.checkbox;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF area = option->rect;
        const QPointF centre = area.center();
        if (std::optional<PaletteColor> overlay = checkbox.overlayColor.resolve(states)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(overlay->toQColor());
            // Fills the whole indicator rectangle, so the halo reaches past the box, which is
            // drawn over it.
            painter->drawEllipse(centre, area.width() / 2.0, area.height() / 2.0);
        }
        // Centred in the indicator: in one 26 px wide, the box runs from 4 to 22.
        const QRectF box(centre.x() - checkboxBoxSize / 2, centre.y() - checkboxBoxSize / 2, checkboxBoxSize,
                         checkboxBoxSize);
        // A partly checked box has NoChange set instead of On; it gets the filled box too, with a
        // dash in place of the tick.
        const bool checked = option->state & (State_On | State_NoChange);
        const bool enabled = !(states & Disabled);
        if (checked) {
            // Selected is added by hand because statesOf derives it from State_On, which a partly
            // checked box does not have.
            const PaletteColor fill = checkbox.fillColor.resolve(states | Selected).value_or(ThemeHelper::primary);
            paintShape(painter, box, {ShapeKind::RoundedRectangle, checkbox.radius, {}},
                       enabled ? fill : ThemeHelper::text.at(0.38), BorderSide::none());
            QPen pen(checkbox.checkColor.toQColor(), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            if (option->state & State_NoChange) {
                painter->drawLine(QPointF(box.left() + 4, centre.y()), QPointF(box.right() - 4, centre.y()));
            } else {
                QPainterPath mark;
                // The tick's points are fixed offsets from the corner of an 18 px box and do not
                // scale with checkboxBoxSize; a new box size needs new points.
                mark.moveTo(box.left() + 4, box.top() + 9.5);
                mark.lineTo(box.left() + 7.5, box.top() + 13);
                mark.lineTo(box.left() + 14, box.top() + 5.5);
                painter->drawPath(mark);
            }
        } else {
            const BorderSide side{enabled ? checkbox.side.color : ThemeHelper::textMuted.at(0.38), checkbox.side.width};
            paintShape(painter, box, {ShapeKind::RoundedRectangle, checkbox.radius, {}}, ThemeHelper::transparent, side);
        }
        painter->restore();
        return;
    }
    case PE_PanelTipLabel:
        paintShape(painter, option->rect, {ShapeKind::RoundedRectangle, theme.tooltip.radius, {}},
                   theme.tooltip.background, theme.tooltip.border);
        return;
    // The menu's fill and its outline are separate elements, each drawn with the same radius,
    // which is also the radius of the popup's mask.
    case PE_PanelMenu:
        paintShape(painter, option->rect, {ShapeKind::RoundedRectangle, theme.popupMenu.shape.radius, {}},
                   theme.popupMenu.color, BorderSide::none());
        return;
    case PE_FrameMenu:
        paintShape(painter, option->rect, {ShapeKind::RoundedRectangle, theme.popupMenu.shape.radius, {}},
                   ThemeHelper::transparent, theme.popupMenu.shape.side);
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// Draws the background and the label in one go, so Fusion's separate steps for a push button do
// not run for a themed one.
void OrvaneProxyStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    if (element == CE_PushButton) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
            if (std::optional<ButtonStyle> style = pushButtonStyleFor(button, widget)) {
                paintButton(painter, button->rect, *style, OrvaneApplicationTheme::statesOf(option),
                            {button->text, button->icon, button->iconSize}, widget ? widget->font() : QFont());
                return;
            }
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void OrvaneProxyStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                          QPainter* painter, const QWidget* widget) const
{
    if (control == CC_ScrollBar) {
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            WidgetStates states;
            // Sunken is also set while the mouse holds the page area; it counts as a drag when the
            // thumb is the active part.
            if ((option->state & State_Sunken) && (option->activeSubControls & SC_ScrollBarSlider))
                states |= Dragged;
            if (option->state & State_MouseOver)
                states |= Hovered;
            const bool active = widget && widget->property(scrollbarActiveProperty).toBool();
            const OrvaneScrollbarThemeData& bar = ThemeHelper::instance().darkTheme().scrollbar;
            // The thumb shows if the theme or the widget keeps it visible, if the bar scrolled a
            // moment ago, or while it is hovered or dragged.
            const bool shown = bar.thumbAlwaysVisible || active || states ||
                               (widget && widget->property(thumbAlwaysVisibleProperty).toBool());
            // With nothing to scroll the thumb would fill the groove, so it is left out.
            if (shown && slider->maximum > slider->minimum)
                paintScrollbarThumb(painter, scrollbarThumb(slider), states);
            // Returns even when no thumb was drawn; otherwise Fusion would paint its own bar
            // there.
            return;
        }
    }
    if (control == CC_ToolButton) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            if (std::optional<ButtonStyle> style = OrvaneApplicationTheme::buttonStyleOf(widget)) {
                WidgetStates states = OrvaneApplicationTheme::statesOf(option);
                if (button->state & State_Sunken)
                    states |= Pressed;
                // The same choice of text and icon as in sizeFromContents, so the content fits the
                // size given there.
                const QString text = button->toolButtonStyle == Qt::ToolButtonIconOnly ? QString() : button->text;
                const QIcon icon = button->toolButtonStyle == Qt::ToolButtonTextOnly ? QIcon() : button->icon;
                paintButton(painter, button->rect, *style, states, {text, icon, button->iconSize},
                            widget ? widget->font() : QFont());
                return;
            }
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

// The radius is capped at half the shorter side. A stadium of 100 by 40 takes that half, 20; a
// rounded rectangle of the same size keeps a radius of 8, but one of 30 becomes 20.
QPainterPath OrvaneProxyStyle::shapePath(const QRectF& rect, const ShapeSpec& shape)
{
    QPainterPath path;
    const double radius = shape.kind == ShapeKind::Stadium ? qMin(rect.width(), rect.height()) / 2.0
                                                           : qMin(shape.radius, qMin(rect.width(), rect.height()) / 2.0);
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Fills the shape, then strokes its outline on top. Either part is skipped when it is fully
// transparent, so callers can pass a transparent fill or no side to draw just the other.
void OrvaneProxyStyle::paintShape(QPainter* painter, const QRectF& rect, const ShapeSpec& shape, PaletteColor fill,
                                  const BorderSide& side)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    if (fill.alpha() > 0) {
        painter->setBrush(fill.toQColor());
        const QPainterPath path = shapePath(rect, shape);
        // The path is built once and drawn again for each band. At a pixel ratio of 1 and without
        // a clip, a 40 row shape on whole pixels becomes 42 rows with a margin row at each end,
        // drawn as bands of 16, 16 and 10.
        BandedPainting::drawInBands(*painter, rect, shapeBandRows, [&] { painter->drawPath(path); });
    }
    if (!side.isNone() && side.color.alpha() > 0) {
        // The line lies inside the shape's edge.
        const double inset = side.width / 2.0;
        ShapeSpec inner = shape;
        // A pen paints half its width to each side of the path. For a 2 px line the path moves in
        // by 1, so the line covers the outer 2 px, and a radius of 8 becomes 7 to keep the outer
        // curve at 8.
        inner.radius = qMax(0.0, shape.radius - inset);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(side.color.toQColor(), side.width));
        const QPainterPath path = shapePath(rect.adjusted(inset, inset, -inset, -inset), inner);
        // A line wider than the shape reaches past its edge.
        const double reach = qMax(0.0, side.width - inset);
        // The bounds must hold everything the pen touches, because rows outside them fall in no
        // band and would stay unpainted.
        BandedPainting::drawInBands(*painter, rect.adjusted(-reach, -reach, reach, reach), shapeBandRows,
                                    [&] { painter->drawPath(path); });
    }
    painter->restore();
}

// Takes out the mnemonic marks, as the label is drawn without an underlined letter: "&Save" gives
// "Save", "R&&D" gives "R&D", and a lone mark at the end disappears. Measuring and painting both
// use the result, so the marks take no width.
QString OrvaneProxyStyle::shownButtonText(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            // The first of a pair is dropped and the second kept; stepping the index past it stops
            // it from being read as a new mark.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
                shown += text.at(++i);
            continue;
        }
        shown += text.at(i);
    }
    return shown;
}

// The size the button wants before any enlarged hit area. An 18 px icon, the 8 px gap, a 50 px
// label and 16 px of padding on each side make 18 + 8 + 50 + 32 = 108 wide. The height is that of
// the taller of icon and label, plus the vertical padding.
QSizeF OrvaneProxyStyle::buttonNaturalSize(const ButtonStyle& style, const ButtonContent& content,
                                           const QFont& baseFont)
{
    const QFont font = ThemeHelper::font(style.textStyle, baseFont);
    const QFontMetricsF metrics(font);
    // The style's icon size wins, then the height of the size the button asks for; an invalid size
    // gives 0.
    const double iconSide = style.iconSize.value_or(content.iconSize.isValid() ? content.iconSize.height() : 0);
    double width = 0.0;
    double height = 0.0;
    if (!content.icon.isNull()) {
        width += iconSide;
        height = iconSide;
    }
    if (!content.text.isEmpty()) {
        if (!content.icon.isNull())
            width += iconTextGap;
        width += metrics.horizontalAdvance(shownButtonText(content.text));
        height = qMax(height, metrics.height());
    }
    QSizeF size(width + style.padding.left() + style.padding.right(),
                height + style.padding.top() + style.padding.bottom());
    // The minimum comes first and the maximum second, so the maximum wins where the two conflict.
    size = size.expandedTo(style.effectiveMinimumSize());
    if (style.maximumSize)
        size = size.boundedTo(*style.maximumSize);
    return size;
}

// The part of the button's rectangle that is painted; the rest still takes clicks.
QRectF OrvaneProxyStyle::buttonVisualRect(const QRectF& rect, const ButtonStyle& style, const ButtonContent& content,
                                          const QFont& baseFont)
{
    if (style.tapTargetSize != TapTargetSize::Padded)
        return rect;
    // A padded tap target keeps the button its own height, centred in a hit
    // area at least 48 px tall.
    const double natural = buttonNaturalSize(style, content, baseFont).height();
    // The extra hit area stays constant while the button stretches. With a natural height of 40
    // the padding is 8: a 48 px rectangle shows 40 px starting at 4, and a 60 px one shows 52. A
    // 30 px rectangle is too low for any padding and is filled whole.
    const double padding = qMax(0.0, paddedTapTarget - natural);
    const double height = qMax(qMin(natural, rect.height()), rect.height() - padding);
    return QRectF(rect.left(), rect.center().y() - height / 2.0, rect.width(), height);
}

QSize OrvaneProxyStyle::buttonSizeHint(const ButtonStyle& style, const ButtonContent& content, const QFont& baseFont)
{
    QSizeF size = buttonNaturalSize(style, content, baseFont);
    if (style.tapTargetSize == TapTargetSize::Padded)
        size = size.expandedTo(QSizeF(paddedTapTarget, paddedTapTarget));
    // Rounded up, because a label given a fraction of a pixel less than it needs would be elided.
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

// Paints from back to front: background and outline, the state overlay, then icon and label. The
// visual rectangle is worked out first, so the padding is taken from the painted button and not
// from its hit area.
void OrvaneProxyStyle::paintButton(QPainter* painter, const QRectF& rect, const ButtonStyle& style,
                                   WidgetStates states, const ButtonContent& content, const QFont& baseFont)
{
    const QRectF visual = buttonVisualRect(rect, style, content, baseFont);
    paintShape(painter, visual, style.shape, style.background.resolve(states), style.side.resolve(states));
    const PaletteColor overlay = style.overlay.resolve(states);
    if (overlay.alpha() > 0)
        paintShape(painter, visual, style.shape, overlay, BorderSide::none());

    const QColor foreground = style.foreground.resolve(states).toQColor();
    const QFont font = ThemeHelper::font(style.textStyle, baseFont);
    const QFontMetricsF metrics(font);
    const QRectF inner = visual.marginsRemoved(style.padding);
    const double iconSide = style.iconSize.value_or(content.iconSize.isValid() ? content.iconSize.height() : 0);
    const bool hasIcon = !content.icon.isNull() && iconSide > 0;
    const double gap = hasIcon && !content.text.isEmpty() ? iconTextGap : 0.0;
    // The room left for the label after the icon and gap; in a very narrow button it stops at 0.
    const double available = qMax(0.0, inner.width() - (hasIcon ? iconSide : 0.0) - gap);
    const QString text = metrics.elidedText(shownButtonText(content.text), Qt::ElideRight, available);
    // Measured after eliding, so that a shortened label is still placed by the width it really
    // has.
    const double contentWidth = (hasIcon ? iconSide : 0.0) + gap + (text.isEmpty() ? 0.0 : metrics.horizontalAdvance(text));
    const Qt::Alignment alignment = style.alignment.value_or(Qt::AlignCenter);
    // Centred unless the style says otherwise. In an inner width of 100, an 18 px icon, 8 px gap
    // and 34 px label make 60, so the content starts at 20; aligned left it starts at 0, and right
    // at 40.
    double x = inner.left() + (inner.width() - contentWidth) / 2.0;
    if (alignment & Qt::AlignLeft)
        x = inner.left();
    else if (alignment & Qt::AlignRight)
        x = inner.right() - contentWidth;

    painter->save();
    if (hasIcon) {
        const QSize side(qRound(iconSide), qRound(iconSide));
        // Rendered at the device's pixel ratio to stay sharp on dense screens. The target
        // rectangle below is in logical pixels, while the source, the pixmap's own rectangle, is
        // in device pixels.
        const QPixmap pixmap = tinted(content.icon, side, foreground, painter->device()->devicePixelRatioF(),
                                      !(states & Disabled));
        painter->drawPixmap(QRectF(x, visual.center().y() - iconSide / 2.0, iconSide, iconSide), pixmap,
                            QRectF(pixmap.rect()));
        x += iconSide + gap;
    }
    if (!text.isEmpty()) {
        painter->setFont(font);
        painter->setPen(foreground);
        // The width has one pixel of slack, so rounding does not clip the last letter. The
        // mnemonic flag is left out, and an ampersand that remains in the text is drawn as it
        // stands.
        painter->drawText(QRectF(x, inner.top(), inner.right() - x + 1, inner.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    painter->restore();
}

// Draws the field's fill and outline, then its leading icon if it has one. The text is placed by
// the margins polish took from contentPadding, so that padding has to leave room for the icon.
void OrvaneProxyStyle::paintFieldFrame(QPainter* painter, const QRectF& rect, const FieldDecoration& decoration,
                                       WidgetStates states)
{
    const ShapeSpec shape{ShapeKind::RoundedRectangle, decoration.borderRadius, {}};
    paintShape(painter, rect, shape, decoration.filled ? decoration.fillColor : ThemeHelper::transparent,
               decoration.resolveOutline(states));
    if (const std::optional<IconSpec>& icon = decoration.prefixIcon) {
        // The icon sits in its padding box at the left, centred vertically.
        const QMarginsF& padding = decoration.prefixIconPadding;
        // The box is at least the minimum width. With padding of 12 and 8 around a 20 px icon it
        // would be 40; a minimum of 48 widens it, and the icon then has 48 - 20 = 28 px, starting
        // 12 px from the field's edge.
        const double boxWidth = qMax(decoration.prefixIconMinimumSize.width(),
                                     padding.left() + icon->size + padding.right());
        const QRectF box(rect.left() + padding.left(), rect.top(), boxWidth - padding.left() - padding.right(),
                         rect.height());
        MaterialIcons::paint(painter, box, icon->name, icon->size, icon->color.toQColor());
    }
}

// The states set in drawComplexControl, hovered and dragged, choose the thumb's colour; its
// rectangle is used without rounding.
void OrvaneProxyStyle::paintScrollbarThumb(QPainter* painter, const QRectF& thumb, WidgetStates states)
{
    paintShape(painter, thumb, {ShapeKind::RoundedRectangle, OrvaneScrollbarTheme::thumbRadius(), {}},
               OrvaneScrollbarTheme::thumbColorFor(states), BorderSide::none());
}

// The look of a push button that carries no style of its own. Being the default button is tested
// first, so a flat default button is still drawn filled.
ButtonStyle OrvaneProxyStyle::defaultPushButtonStyle(bool isDefault, bool flat)
{
    if (isDefault)
        return ThemeHelper::orvaneFilledButtonStyle();
    if (flat) {
        // A text button: the toolkit's look (accent label, faint accent
        // overlay) with the theme's clickable cursor.
        ButtonStyle style = ThemeHelper::orvaneDialogCancelButtonStyle();
        style.background = ThemeHelper::transparent;
        style.foreground = {{{Disabled, ThemeHelper::textMuted}}, ThemeHelper::primary};
        style.overlay = {{{Pressed, ThemeHelper::primary.at(0.1)}, {Hovered, ThemeHelper::primary.at(0.08)}},
                         ThemeHelper::transparent};
        return style;
    }
    return ThemeHelper::orvaneOutlinedButtonStyle();
}
