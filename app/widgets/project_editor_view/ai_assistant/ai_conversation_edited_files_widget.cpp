/*
 * Shows how many files a chat has edited as a floating pill, and opens a popup listing them when
 * the pill is clicked. Pill and popup read the same AiEditedFilesSource and each listens to its
 * editedFilesChanged, so both follow changes while the popup is open. A click on a row runs from
 * the row's tap through the panel's open callback to AiFileDiffOpenFlow. The source has to outlive
 * the pill, and the pill closes its popup when it is destroyed.
 */
#include "widgets/project_editor_view/ai_assistant/ai_conversation_edited_files_widget.h"

#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/ai/tools/ai_file_diff_open_flow.h"
#include "widgets/common/dialog/dialog_close_button.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/ide/ide_file_icon.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/popup/anchored_popup_helper.h"
#include "widgets/popup/orvane_popup_panel.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int pillIcon = 16;
constexpr int pillHeight = 26;
constexpr int pillPadding = 10;

// Used for measuring as well as painting; sizeHint and paintEvent of the pill must ask for the
// same size and weight, or the text no longer fits the pill.
QFont textFont(double size, int weight)
{
    return ThemeHelper::font({size, weight, std::nullopt});
}

constexpr LabelLook editedFilesLabelLook{.font = LabelLook::Font::themeOnApplication,
                                         .colour = LabelLook::Colour::styleSheetOnClear,
                                         .format = Qt::AutoText};

} // namespace

AiConversationEditedFilesWidget::AiConversationEditedFilesWidget(AiEditedFilesSource& source,
                                                                 AiFileDiffNeighbours neighbours, QWidget* parent)
    : QWidget(parent), m_source(source), m_n(neighbours)
{
    setObjectName(QStringLiteral("ai_edited_files_pill"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Files edited in this chat (not the same as Save pending uploads)"));
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&m_source, &AiEditedFilesSource::editedFilesChanged, this, [this] { refresh(); });
    // The signal reports later changes only, so files edited before the pill was made are read
    // here.
    refresh();
}

AiConversationEditedFilesWidget::~AiConversationEditedFilesWidget()
{
    // The popup reads the source and the neighbours the pill was given, which
    // need not outlive the pill.
    if (m_popup)
        m_popup->pop();
}

QString AiConversationEditedFilesWidget::pillText(int count)
{
    // Zero also takes the plural form, though refresh hides the pill in that case.
    return count == 1 ? QStringLiteral("1 changed file") : QStringLiteral("%1 changed files").arg(count);
}

QString AiConversationEditedFilesWidget::text() const
{
    return pillText(int(m_paths.size()));
}

// Reads the paths again and derives everything else from them: visibility, the text's width and
// the position.
void AiConversationEditedFilesWidget::refresh()
{
    m_paths = m_source.editedFilePaths();
    setVisible(!m_paths.isEmpty());
    resize(sizeHint());
    // The pill is anchored by its right edge, so a wider text ("1 changed file" to "2 changed
    // files") has to move it left; resizing alone would push it outwards. The area is null until
    // placeIn is first called, and then there is nothing to anchor to.
    if (!m_area.isNull())
        placeIn(m_area);
    update();
}

// Puts the pill in the bottom right corner of the area, given in the parent's coordinates, and
// remembers the area so that refresh can place it again.
void AiConversationEditedFilesWidget::placeIn(const QRect& area)
{
    m_area = area;
    const QSize size = sizeHint();
    // QRect::right() is the last pixel inside, not the edge: for an area from 0 with width 400 it
    // is 399, and the + 1 restores 400 before the inset and the pill's width are taken off. The
    // same holds for bottom().
    setGeometry(area.right() + 1 - edgeInset - size.width(), area.bottom() + 1 - edgeInset - size.height(),
                size.width(), size.height());
    raise();
}

QSize AiConversationEditedFilesWidget::sizeHint() const
{
    const QFontMetrics metrics(textFont(10, QFont::DemiBold));
    // Padding 10, icon 16, gap 6, the text, padding 10 and 2 spare pixels make 44 plus the text's
    // width. paintEvent lays out with the same padding, icon and gap, so change them together.
    return {pillPadding + pillIcon + 6 + metrics.horizontalAdvance(text()) + pillPadding + 2, pillHeight};
}

void AiConversationEditedFilesWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the outline and for the shadow one pixel lower. At a height of 26
    // the box is 23 high, and the radius of 11.5 gives fully round ends.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    // The shadow is the same shape moved down by one pixel; it must be painted first so that the
    // surface covers all but its lower rim.
    painter.fillPath(shape.translated(0, 1), OrvanePalette::popupShadow.toQColor());
    painter.fillPath(shape, ThemeHelper::surface.toQColor());
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1));
    painter.drawPath(shape);
    const double iconLeft = pillPadding;
    MaterialIcons::paint(&painter, QRectF(iconLeft, (height() - pillIcon) / 2.0, pillIcon, pillIcon),
                         QStringLiteral("edit_note"), pillIcon, ThemeHelper::text.toQColor());
    painter.setFont(textFont(10, QFont::DemiBold));
    painter.setPen(ThemeHelper::text.toQColor());
    painter.drawText(QRectF(iconLeft + pillIcon + 6, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void AiConversationEditedFilesWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Counts as a click only if the pointer is still over the pill, so dragging off before letting
    // go cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openPanel();
    QWidget::mouseReleaseEvent(event);
}

OrvaneModalRoute* AiConversationEditedFilesWidget::openPanel()
{
    AnchoredPopupOptions options;
    options.width = popupWidth;
    options.maxHeight = popupMaxHeight;
    options.horizontalOffset = popupShift;
    options.preferAbove = true;
    // The builder captures a copy of the neighbours and a pointer to the source instead of the
    // pill itself. The source is not copied and must stay alive while the panel exists.
    AiFileDiffNeighbours neighbours = m_n;
    AiEditedFilesSource* source = &m_source;
    m_popup = AnchoredPopupHelper::open(
        this,
        [source, neighbours](OrvaneModalRoute& route) -> QWidget* {
            // The guarded pointer turns null once the route is destroyed, so a late close request
            // does nothing.
            QPointer<OrvaneModalRoute> routed = &route;
            auto* panel = new AiEditedFilesPopupPanel(
                *source,
                [routed] {
                    if (routed)
                        routed->pop();
                },
                [neighbours](const QString& path) { AiFileDiffOpenFlow(neighbours).openEditedFile(path); });
            return new OrvanePopupPanel(panel, popupWidth);
        },
        options);
    return m_popup;
}

// ---- the popup ---------------------------------------------------------------------------

AiEditedFilesPopupPanel::AiEditedFilesPopupPanel(AiEditedFilesSource& source, std::function<void()> onClose,
                                                 std::function<void(const QString&)> onOpen, QWidget* parent)
    : QWidget(parent), m_source(source), m_onClose(std::move(onClose)), m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("ai_edited_files_popup"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 8, 12);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    auto* icon = new QLabel(this);
    icon->setPixmap(MaterialIcons::icon(QStringLiteral("edit_note"), 14, ThemeHelper::text.toQColor()).pixmap(14, 14));
    header->addWidget(icon);
    header->addSpacing(6);
    header->addWidget(kitLabel(QStringLiteral("Changed files"), 13, QFont::DemiBold, ThemeHelper::text, this,
                               editedFilesLabelLook),
                      1);
    DialogCloseButton::Options close;
    close.size = 26;
    close.iconSize = 15;
    header->addWidget(new DialogCloseButton([this] {
        if (m_onClose)
            m_onClose();
    }, close, this));
    column->addLayout(header);

    m_subtitle = kitLabel(QString(), 11, QFont::Normal, ThemeHelper::textMuted, this, editedFilesLabelLook);
    column->addWidget(m_subtitle);
    column->addSpacing(4);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    m_rows = new QWidget(scroll);
    m_rowLayout = new QVBoxLayout(m_rows);
    m_rowLayout->setContentsMargins(0, 0, 4, 0);
    m_rowLayout->setSpacing(rowGap);
    scroll->setWidget(m_rows);
    scroll->setMaximumHeight(listMaxHeight);
    column->addWidget(scroll);

    // Keeps the list current while the popup is open; with the panel as context, the connection
    // ends when the panel is destroyed.
    connect(&m_source, &AiEditedFilesSource::editedFilesChanged, this, [this] { rebuild(); });
    // Has to come last: rebuild writes to the subtitle and the row layout, and finds the scroll
    // area through the parents that setWidget gave m_rows.
    rebuild();
}

QString AiEditedFilesPopupPanel::subtitleText(int count)
{
    return count == 1 ? QStringLiteral("1 file edited in this chat \u2014 click to open")
                      : QStringLiteral("%1 files edited in this chat \u2014 click to open").arg(count);
}

QString AiEditedFilesPopupPanel::subtitle() const
{
    return m_subtitle->text();
}

QStringList AiEditedFilesPopupPanel::rowPaths() const
{
    return m_paths;
}

// Triggers a row as a click would. Rows are children of m_rows in the order they were added, so
// the index matches rowPaths(); an index out of range is ignored.
void AiEditedFilesPopupPanel::tapRow(int index)
{
    const QList<AiEditedFilePopupRow*> rows = m_rows->findChildren<AiEditedFilePopupRow*>();
    if (index >= 0 && index < rows.size())
        rows.at(index)->tap();
}

// Replaces all rows instead of comparing old and new paths, then fits the list's height to the new
// count.
void AiEditedFilesPopupPanel::rebuild()
{
    m_paths = m_source.editedFilePaths();
    m_subtitle->setText(subtitleText(int(m_paths.size())));
    // takeAt gives up the layout item but not the widget it holds, so both are deleted; the loop
    // ends when the layout is empty and takeAt returns null.
    while (QLayoutItem* item = m_rowLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& path : m_paths) {
        // The path is captured by value, since m_paths is replaced on the next rebuild while the
        // row's callback needs its own copy.
        m_rowLayout->addWidget(new AiEditedFilePopupRow(path, [this, path] {
            if (m_onOpen)
                m_onOpen(path);
        }, m_rows));
    }
    // A gap is counted for each row, the last included, so the height is one gap more than the
    // rows need. No files give a height of 0, and a long list stops at listMaxHeight and scrolls.
    const int content = int(m_paths.size()) * (AiEditedFilePopupRow::rowHeight + rowGap);
    // A scroll area parents its widget to its viewport, so the area itself is two levels up from
    // m_rows.
    if (auto* scroll = qobject_cast<QScrollArea*>(m_rows->parentWidget() ? m_rows->parentWidget()->parentWidget() : nullptr))
        scroll->setFixedHeight(std::min(content, listMaxHeight));
}

// ---- a row -------------------------------------------------------------------------------

AiEditedFilePopupRow::AiEditedFilePopupRow(const QString& path, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_path(path), m_onTap(std::move(onTap))
{
    setFixedHeight(rowHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QString AiEditedFilePopupRow::fileName(const QString& path)
{
    // The last part after a slash: "src/ui/main.cpp" gives "main.cpp", and a path without a slash
    // is returned whole.
    return path.section(u'/', -1);
}

// The folder part shown beside the name: "src/ui/main.cpp" gives "src/ui", "src/main.cpp" gives
// "src", and a bare "main.cpp" gives an empty text. Empty segments are skipped, so a leading slash
// is dropped.
QString AiEditedFilePopupRow::parentLabel(const QString& path)
{
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    if (segments.size() < 2)
        return {};
    if (segments.size() == 2)
        return segments.first();
    return segments.first(segments.size() - 1).join(u'/');
}

// Shared by the mouse release and the panel's tapRow, so both take the same path.
void AiEditedFilePopupRow::tap()
{
    if (m_onTap)
        m_onTap();
}

void AiEditedFilePopupRow::enterEvent(QEnterEvent* event)
{
    // paintEvent draws the hover ground from this flag, so each change needs a repaint request.
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void AiEditedFilePopupRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void AiEditedFilePopupRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

// Draws icon, name and folder on one line. The name has priority: the folder gets only the width
// the full name leaves over.
void AiEditedFilePopupRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered) {
        QPainterPath ground;
        ground.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(ground, ThemeHelper::globalHover.toQColor());
    }
    const QString name = fileName(m_path);
    IdeIconPainting::paintFile(painter, QRectF(6, (height() - 15) / 2.0, 15, 15), name, false);
    // The icon's left margin, its size and a gap put the text at 29; with 6 kept free on the
    // right, a row 300 wide leaves 265 for name and folder.
    const double left = 6 + 15 + 8;
    const double available = width() - left - 6;
    const QFont nameFont = textFont(12, QFont::DemiBold);
    const QFont folderFont = textFont(10, QFont::Normal);
    const QString folder = parentLabel(m_path);
    const QFontMetricsF nameMetrics(nameFont);
    const QString shownName = nameMetrics.elidedText(name, Qt::ElideRight, available);
    painter.setFont(nameFont);
    painter.setPen(ThemeHelper::text.toQColor());
    painter.drawText(QRectF(left, 0, available, height()), Qt::AlignVCenter | Qt::AlignLeft, shownName);
    // elidedText returns the name unchanged when it fits, so a difference means it was cut and no
    // room is left for the folder.
    if (folder.isEmpty() || shownName != name)
        return;
    // Two spaces, measured in the name's font, form the gap before the folder.
    const double used = nameMetrics.horizontalAdvance(name + QStringLiteral("  "));
    const QFontMetricsF folderMetrics(folderFont);
    painter.setFont(folderFont);
    painter.setPen(ThemeHelper::textMuted.toQColor());
    // A name can fit while name and gap together do not: 269 used of 265 would give -4, which is
    // raised to 0.
    painter.drawText(QRectF(left + used, 0, available - used, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     folderMetrics.elidedText(folder, Qt::ElideRight, std::max(0.0, available - used)));
}
