/*
 * Maps each agent mode to its look and implements the self-painted controls built on the same
 * palette. The controls hold no logic of their own: a left-button release inside one runs the
 * callback given by its owner, and the new state comes back through a setter or a rebuilt widget.
 * The toggle row reads its state from the switch inside it, so the two cannot disagree. Hover
 * flags only choose a fill and trigger a repaint.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_pieces.h"

#include "infra/theme_helper/orvane_palette.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/hairline_divider.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"

#include "widgets/project_editor_view/ai_assistant/parts/ai_clamped_label.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Takes the size in pixels and cuts it to a whole number (12.4 becomes 12). Unlike aiComposerFont
// it has no lower bound, so callers must pass at least 1.
QFont uiFont(double size, int weight)
{
    QFont font(ThemeHelper::fontFamily);
    font.setPixelSize(int(size));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Passed to each kitLabel call below, so those labels share the theme's typeface with the text
// drawn through uiFont.
constexpr LabelLook composerToolbarLabelLook{.font = LabelLook::Font::themeFamily};

} // namespace

// --- The mode's look -----------------------------------------------------------

QString AiAgentModePresentation::icon(AiAgentMode mode)
{
    switch (mode) {
    case AiAgentMode::autoMode:
        return QStringLiteral("auto_awesome");
    case AiAgentMode::agent:
        return QStringLiteral("all_inclusive");
    case AiAgentMode::plan:
        return QStringLiteral("checklist");
    case AiAgentMode::debug:
        return QStringLiteral("bug_report");
    case AiAgentMode::multitask:
        return QStringLiteral("hub");
    case AiAgentMode::ask:
        return QStringLiteral("chat_bubble_outline");
    }
    // Reached only by a value outside the listed modes; the icon name is then empty. With no
    // default case, the compiler can warn when a new mode is not handled here.
    return {};
}

// Modes may share an accent (autoMode with plan, debug with multitask), so the colour alone does
// not identify a mode; the icon does.
PaletteColor AiAgentModePresentation::accent(AiAgentMode mode)
{
    switch (mode) {
    case AiAgentMode::autoMode:
    case AiAgentMode::plan:
        return OrvanePalette::secondary;
    case AiAgentMode::agent:
        return OrvanePalette::primary;
    case AiAgentMode::debug:
    case AiAgentMode::multitask:
        return OrvanePalette::amber;
    case AiAgentMode::ask:
        return OrvanePalette::askModeAccent;
    }
    return OrvanePalette::primary;
}

PaletteColor AiAgentModePresentation::iconBackground(AiAgentMode mode)
{
    return accent(mode).at(0.22);
}

// autoMode is left out on purpose of the list, though icon and accent handle it. The list is
// static, so the returned reference stays valid after the call.
const QList<AiAgentMode>& AiAgentModePresentation::menuOrder()
{
    static const QList<AiAgentMode> order{AiAgentMode::agent, AiAgentMode::plan, AiAgentMode::ask,
                                          AiAgentMode::debug, AiAgentMode::multitask};
    return order;
}

AiModeIconBadge::AiModeIconBadge(AiAgentMode mode, int size, QWidget* parent)
    : QWidget(parent), m_mode(mode), m_size(size)
{
    setFixedSize(size, size);
    setToolTip(AiAgentModeX::label(mode));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

// The tooltip is set along with the mode because nothing else refreshes it; the size stays as
// constructed.
void AiModeIconBadge::setMode(AiAgentMode mode)
{
    m_mode = mode;
    setToolTip(AiAgentModeX::label(mode));
    update();
}

void AiModeIconBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AiAgentModePresentation::iconBackground(m_mode).toQColor());
    // Both measures scale with the badge: at size 20 the corner radius is 5.6 and the icon 12.4.
    const double radius = m_size * 0.28;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    MaterialIcons::paint(&painter, QRectF(rect()), AiAgentModePresentation::icon(m_mode), m_size * 0.62,
                         AiAgentModePresentation::accent(m_mode).toQColor());
}

// --- Switch and toggle row -----------------------------------------------------

AiComposerSwitch::AiComposerSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), m_value(value), m_onChanged(std::move(onChanged))
{
    setFixedSize(36, 20);
    setCursor(Qt::PointingHandCursor);
}

// Only stores and repaints, without calling m_onChanged, so an owner can set the value from inside
// its callback without starting a loop.
void AiComposerSwitch::setValue(bool value)
{
    m_value = value;
    update();
}

// Reports the wanted value but leaves m_value alone: the switch keeps its old position until the
// owner calls setValue. The isEnabled test covers calls from code, which do not pass through Qt's
// own event filtering.
void AiComposerSwitch::click()
{
    if (isEnabled() && m_onChanged)
        m_onChanged(!m_value);
}

void AiComposerSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
    // The release must end here. Passed on to an AiComposerToggleRow around the switch, it would
    // report the same change a second time.
    event->accept();
}

void AiComposerSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush((m_value ? OrvanePalette::primary : OrvanePalette::hoverFill).toQColor());
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    // Leaves 3 px around the knob: at 36 x 20 it is 14 wide and sits at x = 3 when off and x = 19
    // when on.
    const double knob = height() - 6.0;
    const double x = m_value ? width() - 3.0 - knob : 3.0;
    painter.setBrush(OrvanePalette::text.toQColor());
    painter.drawEllipse(QRectF(x, 3.0, knob, knob));
}

AiComposerToggleRow::AiComposerToggleRow(const QString& title, const QString& subtitle, bool value,
                                         std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), m_title(title), m_onChanged(std::move(onChanged))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(kitLabel(title, 13, 600, OrvanePalette::text, this, composerToolbarLabelLook));
    auto* sub = kitLabel(subtitle, 11, 400, OrvanePalette::textMuted, this, composerToolbarLabelLook);
    sub->setWordWrap(true);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    // Copies the member, not the parameter: onChanged was moved from in the initialiser list and
    // can no longer be relied on. Switch and row then report through equal callbacks.
    m_switch = new AiComposerSwitch(value, m_onChanged, this);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    setCursor(Qt::PointingHandCursor);
}

// Handles releases the switch has not taken. The row stores no value, so the opposite is worked
// out from the switch, which the owner must keep current with setValue.
void AiComposerToggleRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onChanged)
        m_onChanged(!m_switch->value());
    event->accept();
}

// --- Pill ------------------------------------------------------------------------

AiComposerPill::AiComposerPill(const QString& icon, QWidget* leading, QWidget* parent)
    : QWidget(parent), m_icon(icon), m_leading(leading)
{
    // The pill becomes the Qt parent and so deletes the widget with itself. No layout manages it:
    // resizeEvent places it and leadingWidth reads its actual width, so it should already have its
    // final size, as a fixed-size badge does.
    if (m_leading)
        m_leading->setParent(this);
    setFixedHeight(height);
    // Ignored makes a layout disregard sizeHint's width and hand out what space there is;
    // minimumSizeHint still sets the lower limit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void AiComposerPill::setLabel(const QString& label)
{
    m_label = label;
    // The label's width is part of sizeHint, which is also the minimum in natural mode, so the
    // layout has to ask again.
    updateGeometry();
    update();
}

void AiComposerPill::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

int AiComposerPill::leadingWidth() const
{
    if (m_leading)
        return m_leading->width();
    return m_icon.isEmpty() ? 0 : 16;
}

int AiComposerPill::innerWidth() const
{
    return width() - 2 * 10;
}

// Measured without regard to the leading part, so this can be true while paintEvent finds no room
// left for text.
bool AiComposerPill::showsLabel() const
{
    return innerWidth() >= labelMinInnerWidth;
}

bool AiComposerPill::showsChevron() const
{
    return isEnabled() && m_onTap && innerWidth() >= chevronMinInnerWidth;
}

void AiComposerPill::tap()
{
    if (isEnabled() && m_onTap)
        m_onTap();
}

QSize AiComposerPill::sizeHint() const
{
    const QFontMetrics metrics(uiFont(12, 500));
    // Mirrors paintEvent's spacing: 6 before the label, 4 + 16 for the chevron. A 16 px icon and a
    // 40 px label on a tappable pill make 82, and with padding and 8 spare pixels 110.
    const int content = leadingWidth() + 6 + metrics.horizontalAdvance(m_label) + (m_onTap ? 4 + 16 : 0);
    return {2 * 10 + content + 8, height};
}

QSize AiComposerPill::minimumSizeHint() const
{
    // Natural mode works through the minimum: the layout may not shrink the pill below its full
    // content. Otherwise it can shrink to the leading part and its padding, 36 px with an icon.
    return m_natural ? sizeHint() : QSize(2 * 10 + leadingWidth(), height);
}

void AiComposerPill::resizeEvent(QResizeEvent*)
{
    // Here `height` is the class constant 32, which hides QWidget::height(). A leading widget 20
    // px high lands at y = 6.
    if (m_leading)
        m_leading->move(10, (height - m_leading->height()) / 2);
}

void AiComposerPill::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void AiComposerPill::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void AiComposerPill::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    event->accept();
}

void AiComposerPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(OrvanePalette::outline.toQColor(), 1.0));
    // An inert pill shows no hover fill, matching its arrow cursor.
    painter.setBrush((m_hovered && m_onTap ? OrvanePalette::hoverOverlay : OrvanePalette::transparent).toQColor());
    painter.drawRoundedRect(box, 8, 8);
    double x = 10;
    if (m_leading) {
        x += m_leading->width();
    } else if (!m_icon.isEmpty()) {
        MaterialIcons::paint(&painter, QRectF(x, (height - 16) / 2.0, 16, 16), m_icon, 16,
                             OrvanePalette::textSecondary.toQColor());
        x += 16;
    }
    const bool chevron = showsChevron();
    const double right = width() - 10 - (chevron ? 16 + 4 : 0);
    // The second test catches narrow pills whose leading part uses up the space. With an icon and
    // a chevron at width 56, `right` is 26 but text would start at 32, so no label is drawn.
    if (showsLabel() && right - (x + 6) > 0) {
        painter.setFont(uiFont(12, 500));
        painter.setPen(OrvanePalette::text.toQColor());
        const QRectF textBox(x + 6, 0, right - (x + 6), height);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(painter.font()).elidedText(m_label, Qt::ElideRight, int(textBox.width())));
    }
    if (chevron)
        MaterialIcons::paint(&painter, QRectF(width() - 10 - 16, (height - 16) / 2.0, 16, 16),
                             QStringLiteral("expand_more"), 16, OrvanePalette::textMuted.toQColor());
}

// --- Menu row --------------------------------------------------------------------

AiComposerMenuRow::AiComposerMenuRow(const Look& look, QWidget* leading, std::function<void()> onTap,
                                     QWidget* parent)
    : QWidget(parent), m_look(look), m_onTap(std::move(onTap))
{
    // The look is read once, here and into m_look; a row whose selection or enabled state changes
    // has to be built anew.
    const PaletteColor main = look.enabled ? OrvanePalette::text : OrvanePalette::textMuted;
    const PaletteColor quiet = look.enabled ? OrvanePalette::textSecondary : OrvanePalette::textMuted;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 7, 10, 7);
    row->setSpacing(10);
    if (leading) {
        leading->setParent(this);
        row->addWidget(leading, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(kitLabel(look.label, 13, 600, main, this, composerToolbarLabelLook));
    const PaletteColor badgeColor = look.enabled ? OrvanePalette::primary : OrvanePalette::textMuted;
    if (!look.badge.isEmpty() && look.badgeBesideLabel)
        top->addWidget(kitLabel(look.badge, 11, 600, badgeColor, this, composerToolbarLabelLook));
    // Takes up the spare width so that the label and a badge beside it stay together at the left.
    top->addStretch(1);
    texts->addLayout(top);
    if (!look.badge.isEmpty() && !look.badgeBesideLabel)
        texts->addWidget(kitLabel(look.badge, 11, 600, badgeColor, this, composerToolbarLabelLook));
    if (!look.subtitle.isEmpty()) {
        // The modes' and models' descriptions run to three lines at the
        // menus' width: shown whole, with room for one more.
        auto* hint = new AiClampedLabel(look.subtitle, subtitleLines, this);
        hint->setFont(uiFont(11, 400));
        QPalette palette = hint->palette();
        palette.setColor(QPalette::WindowText, quiet.toQColor());
        hint->setPalette(palette);
        texts->addWidget(hint);
    }
    row->addLayout(texts, 1);
    if (!look.trailing.isEmpty())
        row->addWidget(kitLabel(look.trailing, 11, 700, quiet, this, composerToolbarLabelLook), 0, Qt::AlignVCenter);
    if (look.selected) {
        auto* check = new QLabel(this);
        check->setPixmap(MaterialIcons::icon(QStringLiteral("check"), 18, OrvanePalette::primary.toQColor())
                             .pixmap(18, 18));
        row->addWidget(check, 0, Qt::AlignVCenter);
    }
    if (look.enabled) {
        setCursor(Qt::PointingHandCursor);
    } else {
        // The effect fades the whole row with its children, including a leading widget that the
        // muted text colours do not reach. The row stays enabled for Qt, so tap() has to check the
        // look's own flag.
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.55);
        setGraphicsEffect(dim);
    }
}

void AiComposerMenuRow::tap()
{
    if (m_look.enabled && m_onTap)
        m_onTap();
}

void AiComposerMenuRow::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void AiComposerMenuRow::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

void AiComposerMenuRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    // Accepted even when tap() did nothing, so a click on a disabled row does not pass to the
    // widget behind it.
    event->accept();
}

void AiComposerMenuRow::paintEvent(QPaintEvent*)
{
    if (!m_look.enabled || !(m_hovered || m_look.selected))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Selection wins over hover, so a selected row looks the same under the mouse.
    painter.setBrush((m_look.selected ? OrvanePalette::emphasizedRowFill : OrvanePalette::hoverOverlay).toQColor());
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 8, 8);
}

QWidget* aiComposerCaption(const QString& text, QWidget* parent)
{
    auto* label = kitLabel(text, 11, 700, OrvanePalette::textMuted, parent, composerToolbarLabelLook);
    // The 10 px at the left line the caption up with the content of the menu and toggle rows,
    // which use the same margin.
    label->setContentsMargins(10, 6, 10, 4);
    label->setWordWrap(true);
    return label;
}

