/*
 * Provides the editor sections of the settings dialog, mostly around one shared settings
 * controller. A tile click, a finished drag or a chip calls a setter on the controller, and its
 * changed signal then makes the widget rebuild, repaint or reset its chips. The helpers in
 * IdeSettingsPanels hold the grid and slot arithmetic, so painting and hit-testing work from the
 * same numbers. Two sections stand apart: the shortcut list is read-only and filled once from the
 * keymap, and the prompt card reads and writes a storage helper directly.
 */
#include "widgets/ide_settings/ide_settings_panels.h"

#include "services/ai/composer/ai_prompt_optimization_preference.h"

#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/theme_helper/type_scale.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/ide_keymap.h"
#include "widgets/common/option_chip/orvane_boolean_chip_row.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/dashboard_view/collaboration_ui.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Gap in pixels shared by the theme grid and the layout board. The 190 in themeGridColumns already
// contains it (180 for a tile plus 10), so changing one means changing the other.
constexpr double gridGap = 10;

// Takes 0xAARRGGBB and keeps its alpha byte; constructing a QColor straight from the number would
// drop it and give an opaque colour.
QColor colorOf(quint32 argb)
{
    return QColor::fromRgba(argb);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// A run of sample code in one colour. The colour is a pointer to a palette member, not a value, so
// one static table serves whichever theme a tile shows.
struct PreviewSpan {
    const char* text;
    quint32 CodeEditorThemePalette::*color;
};

using P = CodeEditorThemePalette;
// Built once, on the first call. CodeThemeTile::paintEvent centres the block for exactly three
// lines, so adding or removing a line here needs the constants there changed too.
const QList<QList<PreviewSpan>>& previewLines()
{
    static const QList<QList<PreviewSpan>> lines{
        {{"class ", &P::keywordColor}, {"App", &P::titleColor}, {" {", &P::punctuationColor}},
        {{"  // ", &P::commentColor}, {"theme", &P::commentColor}},
        {{"  final ", &P::keywordColor},
         {"name", &P::foreground},
         {" = ", &P::operatorColor},
         {"'Orvane'", &P::stringColor},
         {";", &P::punctuationColor}},
    };
    return lines;
}

// share is the printed form of weight; the two are separate literals that have to be kept in step
// by hand.
struct ZoneLook {
    const char* name;
    const char* share;
    int weight;
    const char* icon;
};

ZoneLook lookOf(IdeLayoutZoneId zone)
{
    switch (zone) {
    case IdeLayoutZoneId::explorer:
        return {"Explorer", "20%", 20, "folder_open"};
    case IdeLayoutZoneId::editor:
        return {"Editor", "55%", 55, "code"};
    case IdeLayoutZoneId::ai:
        return {"AI", "25%", 25, "smart_toy"};
    }
    // Reached for a value outside the three enumerators: empty texts and weight 0, which slotRects
    // turns into a slot without width.
    return {"", "", 0, ""};
}

} // namespace

namespace IdeSettingsPanels {

// n tiles of 180 px with their gaps need n * 190 - 10 px, which is why the gap is added before
// dividing. A width of 370 gives 380 / 190 = 2 columns, 369 gives 1. The lower bound holds even
// for width 0, and themeTileWidth and layoutTiles rely on it when they divide.
int themeGridColumns(double width)
{
    return qBound(1, int(std::floor((width + gridGap) / 190.0)), 3);
}

double themeTileWidth(double width)
{
    const int columns = themeGridColumns(width);
    return (width - (columns - 1) * gridGap) / columns;
}

int zoneWeight(IdeLayoutZoneId zone)
{
    return lookOf(zone).weight;
}

// Gives the zones, left to right, widths in proportion to their weights. For 456 px and explorer,
// editor, ai, the two gaps leave 436 px: 87.2 at x 0, 239.8 at x 97.2 and 109 at x 347, ending at
// 456. The board's padding is not included, and an empty order gives an empty list.
QList<QRectF> slotRects(double width, const QList<IdeLayoutZoneId>& order)
{
    // A width smaller than the gaps would turn negative; clamping leaves slots of zero width
    // instead.
    const double available = qMax(0.0, width - gridGap * (order.size() - 1));
    int total = 0;
    for (IdeLayoutZoneId zone : order)
        total += zoneWeight(zone);
    QList<QRectF> out;
    double x = 0;
    for (IdeLayoutZoneId zone : order) {
        const double w = total > 0 ? available * zoneWeight(zone) / total : 0;
        out.append(QRectF(x, 0, w, IdeLayoutSettingsBoard::rowHeight));
        x += w + gridGap;
    }
    return out;
}

} // namespace IdeSettingsPanels

// --- Theme tile ----------------------------------------------------------------

CodeThemeTile::CodeThemeTile(CodeEditorThemeId id, bool selected, QWidget* parent)
    : QWidget(parent)
    , m_id(id)
    , m_selected(selected)
{
    setObjectName(QStringLiteral("CodeThemeTile"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(tileHeight);
    setToolTip(CodeEditorThemeIds::label(id));
}

// The swatch runs from y 8.75 to 64.75 and the label from 72.75 to 88.75, inside the fixed height
// of 96, so a taller swatch or label needs a larger tileHeight.
void CodeThemeTile::paintEvent(QPaintEvent*)
{
    const CodeEditorThemePalette& palette = CodeEditorThemes::byId(m_id);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 1.5 px pen falls outside the path it strokes; the inset of 0.75 keeps the border
    // from being cut at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setPen(m_selected || m_hovered ? QPen(withAlpha(ThemeHelper::primary, 0.7), 1.5) : QPen(Qt::NoPen));
    painter.setBrush(m_hovered ? ThemeHelper::hoverFill.toQColor() : ThemeHelper::panel.toQColor());
    painter.drawRoundedRect(card, 8, 8);

    const QRectF swatch(card.left() + 8, card.top() + 8, card.width() - 16, 56);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorOf(palette.background));
    painter.drawRoundedRect(swatch, 6, 6);
    QFont code(QString::fromLatin1(CodeEditorThemePalette::fontFamily));
    code.setPixelSize(9);
    painter.setFont(code);
    const QFontMetricsF metrics(code);
    const double lineHeight = 9 * 1.2;
    // The clip cuts code that is wider than a narrow swatch. Save and restore confine it, since
    // the label below lies outside the clip.
    painter.save();
    painter.setClipRect(swatch.adjusted(8, 0, -8, 0));
    // Centres three lines with two 4 px gaps: 3 * 10.8 + 8 = 40.4, which leaves 7.8 px above and
    // below in the 56 px swatch.
    double y = swatch.top() + (swatch.height() - 3 * lineHeight - 8) / 2;
    for (const QList<PreviewSpan>& line : previewLines()) {
        double x = swatch.left() + 8;
        for (const PreviewSpan& span : line) {
            const QString text = QString::fromLatin1(span.text);
            painter.setPen(colorOf(palette.*(span.color)));
            painter.drawText(QPointF(x, y + metrics.ascent()), text);
            x += metrics.horizontalAdvance(text);
        }
        y += lineHeight + 4;
    }
    painter.restore();

    QFont name = font();
    name.setPixelSize(12);
    name.setWeight(m_selected ? QFont::DemiBold : QFont::Medium);
    painter.setFont(name);
    painter.setPen(m_selected ? ThemeHelper::primary.toQColor() : ThemeHelper::text.toQColor());
    // A selected tile gives up 20 px of label width: 14 for the check mark at the swatch's right
    // edge and 6 of space before it.
    QRectF labelRect(swatch.left(), swatch.bottom() + 8, swatch.width() - (m_selected ? 20 : 0), 16);
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(name).elidedText(palette.label(), Qt::ElideRight, int(labelRect.width())));
    if (m_selected) {
        const QIcon check = MaterialIcons::icon(QStringLiteral("check_circle"), 14, ThemeHelper::primary);
        check.paint(&painter, QRect(int(swatch.right() - 14), int(labelRect.top() + 1), 14, 14));
    }
}

void CodeThemeTile::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void CodeThemeTile::leaveEvent(QEvent*)
{
    m_hovered = false;
    update();
}

// The click counts on release and only with the pointer still over the tile, so sliding off before
// letting go cancels it.
void CodeThemeTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked(m_id);
}

// --- Theme gallery -------------------------------------------------------------

EditorThemeSettingsPanel::EditorThemeSettingsPanel(ControllerIdeSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("EditorThemeSettingsPanel"));
    // The layout board and the auto-save card listen to the same signal, so it also fires for
    // unrelated settings. Tiles are rebuilt only when one of them disagrees with the current theme
    // id.
    connect(&m_settings, &ControllerIdeSettings::changed, this, [this] {
        for (CodeThemeTile* tile : m_tiles) {
            if (tile->isSelected() != (tile->themeId() == m_settings.codeEditorThemeId())) {
                rebuild();
                // rebuild has replaced m_tiles, so the loop over it must end here.
                return;
            }
        }
    });
    rebuild();
}

// A tile's selected flag has no setter, so a new selection means new tiles. The layout call at the
// end is needed because swapping children causes no resize event.
void EditorThemeSettingsPanel::rebuild()
{
    qDeleteAll(m_tiles);
    m_tiles.clear();
    for (CodeEditorThemeId id : CodeEditorThemeIds::all()) {
        auto* tile = new CodeThemeTile(id, id == m_settings.codeEditorThemeId(), this);
        connect(tile, &CodeThemeTile::clicked, this, [this](CodeEditorThemeId chosen) {
            m_settings.setCodeEditorTheme(chosen);
        });
        // Children added to a parent that is already visible stay hidden until shown explicitly.
        tile->show();
        m_tiles.append(tile);
    }
    layoutTiles();
}

void EditorThemeSettingsPanel::resizeEvent(QResizeEvent*)
{
    layoutTiles();
}

// Places the tiles by hand, in rows 106 px apart. x is rounded and the width cut down: at 401 px a
// tile is 195.5 wide, so the second sits at round(205.5) = 206 with width 195 and ends exactly at
// 401.
void EditorThemeSettingsPanel::layoutTiles()
{
    const double width = this->width();
    m_columns = IdeSettingsPanels::themeGridColumns(width);
    const double tileWidth = IdeSettingsPanels::themeTileWidth(width);
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / m_columns;
        const int column = i % m_columns;
        m_tiles[i]->setGeometry(int(std::round(column * (tileWidth + gridGap))),
                                row * (CodeThemeTile::tileHeight + int(gridGap)), int(tileWidth),
                                CodeThemeTile::tileHeight);
    }
    // Rounds the division up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows and a minimum height
    // of 3 * 96 + 2 * 10 = 308. With no QLayout inside, this minimum is what tells the
    // surroundings how much height the tiles need.
    const int rows = (int(m_tiles.size()) + m_columns - 1) / m_columns;
    setMinimumHeight(rows * CodeThemeTile::tileHeight + (rows - 1) * int(gridGap));
}

// --- Zone layout board ---------------------------------------------------------

IdeLayoutSettingsBoard::IdeLayoutSettingsBoard(ControllerIdeSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("IdeLayoutSettingsBoard"));
    // Without tracking, move events arrive only while a button is held, and the hover highlight
    // would not work.
    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);
    setMinimumHeight(rowHeight + 2 * padding);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A repaint is enough after a change, because slots() and paintEvent read the order from the
    // settings afresh.
    connect(&m_settings, &ControllerIdeSettings::changed, this, qOverload<>(&QWidget::update));
}

QSize IdeLayoutSettingsBoard::sizeHint() const
{
    return {480, rowHeight + 2 * padding};
}

QList<QRectF> IdeLayoutSettingsBoard::slots() const
{
    QList<QRectF> rects = IdeSettingsPanels::slotRects(width() - 2 * padding, m_settings.layoutOrder());
    for (QRectF& r : rects)
        r.translate(padding, padding);
    return rects;
}

// Returns an index into layoutOrder(), not a zone. Points in the padding or in a gap between
// monitors give nullopt.
std::optional<int> IdeLayoutSettingsBoard::slotAt(QPoint point) const
{
    const QList<QRectF> rects = slots();
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].contains(point))
            return i;
    return std::nullopt;
}

// Notes a candidate for dragging. m_pressed is empty when the press misses the monitors, and then
// no move can start a drag.
void IdeLayoutSettingsBoard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = slotAt(event->position().toPoint());
    m_pressAt = event->position().toPoint();
}

// Turns a press into a drag once the pointer is 4 px away in Manhattan distance, for example 2
// right and 2 down, so a slightly shaky click moves nothing. m_dragged then keeps the source slot
// until the release.
void IdeLayoutSettingsBoard::mouseMoveEvent(QMouseEvent* event)
{
    m_pointer = event->position().toPoint();
    if (m_pressed && !m_dragged && (m_pointer - m_pressAt).manhattanLength() >= 4) {
        m_dragged = m_pressed;
        setCursor(Qt::ClosedHandCursor);
    }
    const std::optional<int> under = slotAt(m_pointer);
    m_hovered = m_dragged ? std::nullopt : under;
    // A slot accepts any dragged slot but itself.
    m_hoverTarget = m_dragged && under && *under != *m_dragged ? under : std::nullopt;
    update();
}

// Takes the target from the release point, not from m_hoverTarget. Letting go in a gap, on the
// source slot or without a drag leaves the order as it was. The swap comes last, so handlers of
// changed find the drag state already cleared.
void IdeLayoutSettingsBoard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const std::optional<int> from = m_dragged;
    const std::optional<int> target = from ? slotAt(event->position().toPoint()) : std::nullopt;
    m_pressed.reset();
    m_dragged.reset();
    m_hoverTarget.reset();
    setCursor(Qt::OpenHandCursor);
    update();
    if (from && target && *target != *from)
        m_settings.swapLayoutSlots(*from, *target);
}

// m_dragged and m_pressed are left alone, so a drag goes on outside the board.
void IdeLayoutSettingsBoard::leaveEvent(QEvent*)
{
    m_hovered.reset();
    if (!m_dragged)
        m_hoverTarget.reset();
    update();
}

// The flags come from paintEvent. The source slot of a drag is highlighted and dimmed, the slot it
// would drop on is highlighted, and the copy at the pointer is highlighted and lifted, which adds
// the shadow. highlighted wins over hovered for the border colour.
void IdeLayoutSettingsBoard::paintMonitor(QPainter& painter, const QRectF& rect, IdeLayoutZoneId zone,
                                          bool highlighted, bool hovered, bool lifted, bool dimmed) const
{
    const ZoneLook look = lookOf(zone);
    const bool active = highlighted || hovered;
    painter.save();
    if (dimmed)
        painter.setOpacity(0.4);
    if (lifted) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(ThemeHelper::black, 0.35));
        painter.drawRoundedRect(rect.translated(0, 6).adjusted(-3, -3, 3, 3), 12, 12);
    }
    QPen border(highlighted ? withAlpha(ThemeHelper::primary, 0.7)
                            : hovered ? withAlpha(ThemeHelper::primary, 0.45) : ThemeHelper::hairline.toQColor(),
                1.5);
    painter.setPen(border);
    painter.setBrush(active ? ThemeHelper::hoverFill.toQColor() : ThemeHelper::surface.toQColor());
    painter.drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);

    const QRectF header(rect.left() + 10, rect.top(), rect.width() - 20, 36);
    QFont name = font();
    name.setPixelSize(12);
    name.setWeight(QFont::DemiBold);
    QFont share = font();
    share.setPixelSize(11);
    const QString shareText = QString::fromLatin1(look.share);
    const int shareWidth = QFontMetrics(share).horizontalAdvance(shareText);
    painter.setFont(name);
    painter.setPen(active ? ThemeHelper::text.toQColor() : ThemeHelper::textSecondary.toQColor());
    painter.drawText(header.adjusted(0, 0, -shareWidth - 6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(name).elidedText(QString::fromLatin1(look.name), Qt::ElideRight,
                                                   int(header.width()) - shareWidth - 6));
    painter.setFont(share);
    painter.setPen(highlighted ? ThemeHelper::primary.toQColor() : ThemeHelper::textMuted.toQColor());
    painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, shareText);
    painter.setPen(QPen(ThemeHelper::hairline.toQColor(), 1));
    painter.drawLine(QPointF(rect.left() + 1, rect.top() + 36), QPointF(rect.right() - 1, rect.top() + 36));

    const PaletteColor iconColor =
        zone == IdeLayoutZoneId::editor || highlighted ? ThemeHelper::primary : ThemeHelper::textSecondary;
    const QIcon icon = MaterialIcons::icon(QString::fromLatin1(look.icon), 22, iconColor);
    // Centre of the area below the 36 px header: in a 112 px monitor that is 36 + 76 / 2 = 74 px
    // below its top.
    const QPointF centre(rect.center().x(), rect.top() + 36 + (rect.height() - 36) / 2);
    icon.paint(&painter, QRect(int(centre.x() - 11), int(centre.y() - 11), 22, 22));
    painter.restore();
}

void IdeLayoutSettingsBoard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeHelper::hairline.toQColor(), 1));
    painter.setBrush(ThemeHelper::panel.toQColor());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QList<IdeLayoutZoneId> order = m_settings.layoutOrder();
    const QList<QRectF> rects = slots();
    for (int i = 0; i < rects.size(); ++i) {
        const bool dragged = m_dragged == i;
        paintMonitor(painter, rects[i], order[i], dragged || m_hoverTarget == i, m_hovered == i, false, dragged);
    }
    // Drawn after the slots so that it lies on top, with its top left corner at the pointer.
    // m_dragged indexes both rects and order, so the order must not get shorter during a drag.
    if (m_dragged) {
        const QRectF lifted(QPointF(m_pointer), rects[*m_dragged].size());
        paintMonitor(painter, lifted, order[*m_dragged], true, false, true, false);
    }
}

// --- Keyboard shortcuts --------------------------------------------------------

QString KeyboardShortcutsSettingsPanel::badgeText(const QString& displayLabel)
{
    // Searching from the end keeps a dash inside the name out of the badge. "Save file — Ctrl+S"
    // is found at 9 and gives mid(12), "Ctrl+S"; a label without the separator is returned whole.
    const QString separator = QStringLiteral(" \u2014 ");
    const qsizetype at = displayLabel.lastIndexOf(separator);
    return at < 0 ? displayLabel : displayLabel.mid(at + separator.size());
}

KeyboardShortcutsSettingsPanel::KeyboardShortcutsSettingsPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("KeyboardShortcutsSettingsPanel"));
    // A QWidget subclass does not paint its style sheet background without this attribute. The id
    // selector below keeps the border off the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#KeyboardShortcutsSettingsPanel { background: %1; border: 1px solid %2;"
                                 " border-radius: 8px; }")
                      .arg(ThemeHelper::panel.css(), ThemeHelper::hairline.css()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(0);
    const QList<IdeKeyBinding>& bindings = IdeKeymap::bindings();
    for (int i = 0; i < bindings.size(); ++i) {
        if (i > 0) {
            auto* divider = new QWidget(this);
            divider->setObjectName(QStringLiteral("ShortcutDivider"));
            divider->setFixedHeight(16);
            auto* line = new QFrame(divider);
            // The divider has no layout, so the line is made far wider than needed and is clipped
            // by its parent; it needs no resizing when the panel widens.
            line->setGeometry(0, 7, 4000, 1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(ThemeHelper::hairline.css()));
            column->addWidget(divider);
        }
        const IdeKeyBinding& binding = bindings[i];
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("ShortcutRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        texts->addWidget(kitLabel(binding.label, 13, 600, ThemeHelper::text, row));
        QLabel* description = kitLabel(binding.description, 12, 400, ThemeHelper::textMuted, row);
        description->setWordWrap(true);
        texts->addWidget(description);
        line->addLayout(texts, 1);
        QLabel* badge = kitLabel(badgeText(IdeKeymap::displayLabelFor(binding.id)), 12, 600, ThemeHelper::primary, row);
        badge->setObjectName(QStringLiteral("ShortcutBadge"));
        // Replaces whatever sheet the label had, so colour, size and weight are stated again here.
        badge->setStyleSheet(QStringLiteral("QLabel#ShortcutBadge { color: %1; background: %2; border-radius: 6px;"
                                            " padding: 3px 8px; font-size: %3px; font-weight: 600; }")
                                 .arg(ThemeHelper::primary.css(), ThemeHelper::schemeBackground.css())
                                 .arg(TypeScale::small));
        line->addWidget(badge, 0, Qt::AlignVCenter);
        column->addWidget(row);
    }
}

// --- Auto-save -----------------------------------------------------------------

AutoSaveSettingsPanel::AutoSaveSettingsPanel(ControllerIdeSettings& settings, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AutoSaveSettingsPanel"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#AutoSaveSettingsPanel { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(ThemeHelper::panel.css(), ThemeHelper::hairline.css()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    column->addWidget(kitLabel(QStringLiteral("Auto-save"), 13, 600, ThemeHelper::text, this));
    column->addSpacing(4);
    QLabel* description = kitLabel(QStringLiteral("Automatically save editor edits to disk and cloud after AI turns."),
                                   12, 400, ThemeHelper::textMuted, this);
    description->setWordWrap(true);
    column->addWidget(description);
    column->addSpacing(12);
    // The callback keeps a reference to the settings, which must therefore outlive the panel. It
    // just stores the choice; the connection to changed below brings the chips in line, also after
    // a change made elsewhere.
    m_chips = new OrvaneBooleanChipRow(
        settings.cloudAutoSaveEnabled(), [&settings](bool on) { settings.setCloudAutoSaveEnabled(on); }, true,
        QStringLiteral("Off"), QStringLiteral("On"), false, this);
    column->addWidget(m_chips);
    connect(&settings, &ControllerIdeSettings::changed, this,
            [this, &settings] { m_chips->setValue(settings.cloudAutoSaveEnabled()); });
}

PromptOptimizationSettingsPanel::PromptOptimizationSettingsPanel(GetStorageHelper& storage, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PromptOptimizationSettingsPanel"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(
        QStringLiteral("#PromptOptimizationSettingsPanel { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(ThemeHelper::panel.css(), ThemeHelper::hairline.css()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    column->addWidget(
        kitLabel(QStringLiteral("Ask before optimizing a prompt"), 13, 600, ThemeHelper::text, this));
    column->addSpacing(4);
    QLabel* description = kitLabel(QStringLiteral("Show the estimated charge and ask before the wand rewrites your draft."),
                                   12, 400, ThemeHelper::textMuted, this);
    description->setWordWrap(true);
    column->addWidget(description);
    column->addSpacing(12);
    // The stored flag says skip while the chips say ask, so it is negated both ways: a stored true
    // shows Off, and choosing On stores false.
    m_chips = new OrvaneBooleanChipRow(
        !AiPromptOptimizationPreference::skipConfirmation(storage),
        [this, &storage](bool ask) {
            AiPromptOptimizationPreference::setSkipConfirmation(storage, !ask);
            // No changed signal is connected here, so the callback sets the chips itself. It reads
            // m_chips when called and must not run before the constructor has assigned it.
            m_chips->setValue(ask);
        },
        true, QStringLiteral("Off"), QStringLiteral("On"), false, this);
    column->addWidget(m_chips);
    column->addStretch(1);
}
