/*
 * Draws the queued prompts and turns clicks and drags on them into calls to the assistant.
 * refresh() copies the assistant's queue, rebuilds the rows when the queue or the edited prompt
 * has changed, and sets the scroll area's height; the assistant's change callback leads back to
 * refresh(). A row's handle drives the list through beginDrag, dragTo and endDrag, and the list
 * reports a drop by signal. The id under the mouse is held by the outer widget, because rows are
 * thrown away on every rebuild.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_prompt_queue_widget.h"

#include "infra/crash/guarded_scope.h"
#include "infra/custom_text_size/custom_text_size.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_text_style.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/common/ui_utils/theme/orvane_application_theme.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_card_parts.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_assistant.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_context_chips_row.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

constexpr int maxTextLines = 4;
constexpr int badgeSide = 20;
constexpr double actionIconSize = 14.0;
constexpr std::chrono::milliseconds sendNowNoticeDuration{4000};

// The tooltips double as lookup keys: actionButton() finds a button by comparing them, and
// setHoveredId() reaches a row's action strip through the send button. They must stay distinct
// within a row.
const QString sendNowTooltip = QStringLiteral("Send now \u2014 stop current response and send this");
const QString editTooltip = QStringLiteral("Edit in composer");
const QString removeTooltip = QStringLiteral("Remove");


// The laid-out lines of `text` at `width`: at most four, the last elided when more follow.
QStringList layoutLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    // Without a width nothing can be wrapped, so callers get no lines and a text height of 0.
    if (width <= 0)
        return lines;
    QString plain = text;
    // QTextLayout does not break at a newline character, only at the Unicode line separator, so
    // the prompt's own line breaks are translated first. The replacement is one character for one,
    // which keeps positions valid.
    plain.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(plain, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    bool more = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // A fifth line is requested only to learn that text follows the fourth; it is never
        // stored. A text of exactly four lines ends at the invalid line above and keeps its last
        // line whole.
        if (lines.size() == maxTextLines) {
            more = true;
            break;
        }
        // After the loop this is the start of the last stored line, from which the elided tail is
        // cut.
        lastStart = line.textStart();
        lines.append(plain.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (more && !lines.isEmpty()) {
        // The last line holds the rest of the text, cut with an ellipsis.
        QString rest = plain.mid(lastStart).simplified();
        // simplified() has turned line breaks in the tail into spaces, so later lines are pulled
        // up into this one. The lines a, b, c, d, e end in "d e" when that fits the width, and in
        // an ellipsis only when it does not.
        lines.last() = QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
    }
    return lines;
}

class AiQueueDragHandle : public QWidget {
public:
    explicit AiQueueDragHandle(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(16, 20);
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        MaterialIcons::paint(&painter, QRectF(rect()), QStringLiteral("drag_indicator"), 16,
                             ThemeHelper::textMuted.toQColor());
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // Global coordinates are needed because the handle moves along with its row; a position
        // local to the handle would shift with every step of the drag.
        m_pressY = event->globalPosition().y();
        m_dragging = false;
        m_pressed = true;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressed)
            return;
        const int dy = qRound(event->globalPosition().y() - m_pressY);
        // The handle's parent is the row, and the row's parent is the list once setRows() has
        // adopted it. Both casts must succeed before a drag can begin.
        auto* list = qobject_cast<AiPromptQueueList*>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
        auto* row = qobject_cast<AiPromptQueueRow*>(parentWidget());
        if (!list || !row)
            return;
        // The drag starts with the first move, not with the press, so a plain click on the handle
        // neither lifts the row nor reaches endDrag().
        if (!m_dragging) {
            m_dragging = true;
            list->beginDrag(row);
        }
        list->dragTo(dy);
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        m_pressed = false;
        if (!m_dragging)
            return;
        // The handle's own state is settled before the list is called, since no member may be
        // touched after endDrag().
        m_dragging = false;
        if (auto* list = qobject_cast<AiPromptQueueList*>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
            list->endDrag(); // may rebuild the rows, deleting this handle
    }

private:
    double m_pressY = 0;
    bool m_pressed = false;
    bool m_dragging = false;
};

class AiQueueActionButton : public QWidget {
public:
    AiQueueActionButton(const QString& iconName, const QString& tooltip, PaletteColor color,
                        std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_iconName(iconName), m_color(color), m_onTap(std::move(onTap))
    {
        setToolTip(tooltip);
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        MaterialIcons::paint(&painter, QRectF(rect()), m_iconName, actionIconSize, m_color.toQColor());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The tap counts only if the button is released inside it, so moving off before letting go
        // cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            const std::function<void()> tap = m_onTap; // the row may be rebuilt under it
            tap();
        }
    }

private:
    QString m_iconName;
    PaletteColor m_color;
    std::function<void()> m_onTap;
};

} // namespace

// The queued text, four lines at most.
class AiQueueRowText : public QWidget {
public:
    // This class stands outside the unnamed namespace because the header's m_text member names it
    // at global scope.
    AiQueueRowText(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QStringList lines(int width) const { return layoutLines(m_text, font(), width); }
    // Hides QWidget::font() and is computed on each call, so measuring and painting both use the
    // current text size rather than a stored one.
    QFont font() const { return aiComposerFont(CustomTextSize::size12()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Uses the same line splitting as paintEvent(), so the height reserved equals the lines
        // drawn: three lines at a spacing of 15 give 45.
        return int(lines(width).size()) * QFontMetrics(font()).lineSpacing();
    }
    QSize sizeHint() const override { return {120, heightForWidth(240)}; }
    QSize minimumSizeHint() const override { return {40, QFontMetrics(font()).lineSpacing()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(ThemeHelper::text.toQColor());
        const QFontMetrics metrics(font());
        int y = 0;
        for (const QString& line : lines(width())) {
            painter.drawText(QRect(0, y, width(), metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += metrics.lineSpacing();
        }
    }

private:
    QString m_text;
};

// --- List ---------------------------------------------------------------------

AiPromptQueueList::AiPromptQueueList(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AiPromptQueueList::setRows(const QList<AiPromptQueueRow*>& rows)
{
    // Old rows are hidden at once but deleted later, because this call can come from inside a
    // mouse handler of one of their own children, which must be able to return first.
    for (AiPromptQueueRow* row : m_rows) {
        row->hide();
        row->deleteLater();
    }
    m_rows = rows;
    // The drag state refers to the old rows, so it is dropped together with them.
    m_dragged = nullptr;
    m_dragIndex = -1;
    for (AiPromptQueueRow* row : m_rows) {
        // The list takes ownership here. setParent() leaves a widget hidden, hence the explicit
        // show().
        row->setParent(this);
        row->show();
    }
    updateGeometry();
    place();
}

int AiPromptQueueList::heightForWidth(int width) const
{
    int height = 0;
    // Spacing is counted between rows only: three rows of 40 give 40 + 46 + 46 = 132, and an empty
    // list gives 0.
    for (int i = 0; i < m_rows.size(); ++i)
        height += m_rows[i]->heightForWidth(width) + (i > 0 ? rowSpacing : 0);
    return height;
}

QSize AiPromptQueueList::sizeHint() const
{
    return {240, heightForWidth(width() > 0 ? width() : 240)};
}

// The resting top of a row, which ignores any drag offset. Three rows of 40 rest at 0, 46 and 92;
// place() and endDrag() both build on these positions.
int AiPromptQueueList::rowTop(int index) const
{
    int top = 0;
    for (int i = 0; i < index; ++i)
        top += m_rows[i]->heightForWidth(width()) + rowSpacing;
    return top;
}

void AiPromptQueueList::place()
{
    const int total = heightForWidth(width());
    for (int i = 0; i < m_rows.size(); ++i) {
        AiPromptQueueRow* row = m_rows[i];
        const int height = row->heightForWidth(width());
        int top = rowTop(i);
        // Only the dragged row leaves its resting place, and it is kept inside the list: with a
        // total of 132 and a height of 40, its top stays between 0 and 92. The other rows do not
        // move aside during the drag.
        if (row == m_dragged)
            top = qBound(0, top + m_dragOffset, qMax(0, total - height));
        row->setGeometry(0, top, width(), height);
    }
    // Siblings paint in stacking order, so without this a later row would cover the dragged one.
    if (m_dragged)
        m_dragged->raise();
}

void AiPromptQueueList::resizeEvent(QResizeEvent* event)
{
    place();
    // Row heights depend on the width alone. A change of height, which the owner causes itself
    // when it resizes the scroll area, is therefore not reported.
    if (event->size().width() != event->oldSize().width())
        Q_EMIT widthChanged();
}

void AiPromptQueueList::beginDrag(AiPromptQueueRow* row)
{
    m_dragIndex = int(m_rows.indexOf(row));
    // For a row that is not in the list m_dragged stays unset, and the following dragTo() and
    // endDrag() calls do nothing.
    if (m_dragIndex < 0)
        return;
    m_dragged = row;
    m_dragOffset = 0;
    row->setLifted(true);
    place();
}

void AiPromptQueueList::dragTo(int dy)
{
    if (!m_dragged)
        return;
    m_dragOffset = dy;
    place();
}

void AiPromptQueueList::endDrag()
{
    if (!m_dragged)
        return;
    const int oldIndex = m_dragIndex;
    // Where the mouse took the row, before it was kept inside the list.
    const int centre = rowTop(oldIndex) + m_dragOffset + m_dragged->heightForWidth(width()) / 2;
    // Where the row lands among the others, by their resting midpoints.
    int landing = 0;
    // With rows of 40 resting at 0, 46 and 92, row 0 dragged down by 60 has its centre at 80. That
    // is past row 1's midpoint of 66 but not row 2's of 112, so it lands at 1 and (0, 2) is
    // emitted. Row 2 dragged up by 60 has its centre at 52, lands at 1 and emits (2, 1).
    for (int i = 0; i < m_rows.size(); ++i) {
        if (i == oldIndex)
            continue;
        const int mid = rowTop(i) + m_rows[i]->heightForWidth(width()) / 2;
        if (mid < centre)
            ++landing;
    }
    // The drag is fully closed before the signal goes out, because the receiver may replace the
    // rows through setRows(), and isDragging() must already be false by then.
    m_dragged->setLifted(false);
    m_dragged = nullptr;
    m_dragIndex = -1;
    m_dragOffset = 0;
    place();
    // A row dropped between its old neighbours slides back to its place and nothing is reported.
    if (landing == oldIndex)
        return;
    // A reorderable list counts the moved row as still in its old place.
    Q_EMIT reordered(oldIndex, landing > oldIndex ? landing + 1 : landing);
}

// --- Row ----------------------------------------------------------------------

AiPromptQueueRow::AiPromptQueueRow(AiPromptQueueWidget& queue, const AiPromptQueueItem& item, int index,
                                   bool editing, QWidget* parent)
    : QWidget(parent), m_queue(queue), m_item(item), m_index(index), m_editing(editing)
{
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 8, 6);
    layout->setSpacing(6);
    m_handle = new AiQueueDragHandle(this);
    layout->addWidget(m_handle, 0, Qt::AlignTop);

    auto* badge = new QLabel(QString::number(index + 1), this);
    badge->setFixedSize(badgeSide, badgeSide);
    badge->setAlignment(Qt::AlignCenter);
    followWindowHeight(badge, TextStyleSpec{0.0, 700, std::nullopt, 0.0}, &CustomTextSize::size11);
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px;")
                             .arg(ThemeHelper::primary.css(), ThemeHelper::primary.at(0.14).css())
                             .arg(badgeSide / 2));
    layout->addWidget(badge, 0, Qt::AlignTop);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(0, 1, 0, 1);
    content->setSpacing(4);
    if (editing) {
        auto* label = new QLabel(QStringLiteral("Editing in composer"), this);
        followWindowHeight(label, TextStyleSpec{0.0, 600, std::nullopt, 0.0}, &CustomTextSize::size10);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::primary.css()));
        content->addWidget(label);
    }
    // Text of nothing but spaces gets no text widget; m_text then stays null, which shownText()
    // allows for.
    if (!item.text.trimmed().isEmpty()) {
        m_text = new AiQueueRowText(item.text.trimmed(), this);
        content->addWidget(m_text);
    }
    if (!item.attachments.isEmpty()) {
        auto* pills = new AiWrapRow(6, 6, this);
        for (const ChatPendingAttachmentModel& attachment : item.attachments)
            pills->addItem(new AiComposerChipPillWidget(
                AiComposerChipStyle::attachmentIconName(attachment.mimeType), attachment.fileName,
                attachment.fileName, AiComposerChipStyle::colorsFor(AiComposerSlashCategory::files)));
        content->addWidget(pills);
    }
    layout->addLayout(content, 1);

    m_actions = new QWidget(this);
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(2);
    // The callbacks hold the outer widget and a copy of the id instead of the row, so they do not
    // depend on the row still existing when they run.
    const QString id = item.id;
    AiPromptQueueWidget* owner = &queue;
    actions->addWidget(new AiQueueActionButton(QStringLiteral("send"), sendNowTooltip, ThemeHelper::primary,
                                               [owner, id] { owner->sendNow(id); }, m_actions));
    actions->addWidget(new AiQueueActionButton(QStringLiteral("edit"), editTooltip, ThemeHelper::textSecondary,
                                               [owner, id] { owner->m_assistant.restoreQueuedPromptToComposer(id); },
                                               m_actions));
    actions->addWidget(new AiQueueActionButton(QStringLiteral("close"), removeTooltip, ThemeHelper::textSecondary,
                                               [owner, id] { owner->m_assistant.removeQueuedPrompt(id); }, m_actions));
    // Kept in the layout while hidden, so the text does not reflow under the mouse.
    QSizePolicy keep = m_actions->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_actions->setSizePolicy(keep);
    layout->addWidget(m_actions, 0, Qt::AlignTop);
    // A row rebuilt under a resting mouse shows its actions straight away, because the hovered id
    // survives the rebuild and no new enter event is needed.
    m_actions->setVisible(queue.hoveredId() == item.id);
}

// While no row is hovered the optional is empty and equals no id, so this is false for every row.
bool AiPromptQueueRow::actionsShown() const
{
    return m_queue.hoveredId() == m_item.id;
}

QWidget* AiPromptQueueRow::actionButton(const QString& tooltip) const
{
    for (QWidget* button : m_actions->findChildren<QWidget*>())
        if (button->toolTip() == tooltip)
            return button;
    return nullptr;
}

// Splits the text again at the text widget's present width, so the result matches what it paints;
// a row with attachments only gives an empty string.
QString AiPromptQueueRow::shownText() const
{
    return m_text ? m_text->lines(m_text->width()).join(QLatin1Char('\n')) : QString();
}

int AiPromptQueueRow::heightForWidth(int width) const
{
    // The layout depends on width only if one of its items does. Otherwise its size hint supplies
    // the height, as heightForWidth() would return -1.
    return layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height();
}

void AiPromptQueueRow::setLifted(bool lifted)
{
    if (lifted == m_lifted)
        return;
    m_lifted = lifted;
    if (lifted) {
        // setGraphicsEffect() takes ownership and deletes the effect it replaces. Passing null
        // therefore destroys the shadow, and each lift needs a new one.
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(12);
        shadow->setOffset(0, 4);
        shadow->setColor(ThemeHelper::black.at(0.35).toQColor());
        setGraphicsEffect(shadow);
    } else {
        setGraphicsEffect(nullptr);
    }
    update();
}

void AiPromptQueueRow::enterEvent(QEnterEvent*)
{
    m_queue.setHoveredId(m_item.id);
}

void AiPromptQueueRow::leaveEvent(QEvent*)
{
    // The id is cleared only while it is still this row's own, so a late leave event cannot wipe
    // out the hover of a row entered in the meantime.
    if (m_queue.hoveredId() == m_item.id)
        m_queue.setHoveredId(std::nullopt);
}

void AiPromptQueueRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    PaletteColor border = actionsShown() ? ThemeHelper::textMuted.at(0.35) : ThemeHelper::outline;
    // The editing border takes precedence over the hover border.
    if (m_editing)
        border = ThemeHelper::primary.at(0.65);
    // Half a pixel of inset puts the 1 px outline on whole pixels and keeps it from being clipped
    // at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border.toQColor(), 1.0));
    painter.setBrush((m_lifted ? ThemeHelper::hoverFill : ThemeHelper::surface).toQColor());
    painter.drawRoundedRect(box, 8, 8);
}

// --- Widget -------------------------------------------------------------------

AiPromptQueueWidget::AiPromptQueueWidget(AiPromptQueueAssistant& assistant, QWidget* parent)
    : QWidget(parent), m_assistant(assistant)
{
    auto* column = new QVBoxLayout(this);
    // The bottom margin is 8 + 6 = 14: 8 inside the painted box and 6 below it, which paintEvent()
    // leaves bare.
    column->setContentsMargins(8, 6, 8, 8 + gapBelow);
    column->setSpacing(6);

    m_header = new QWidget(this);
    m_header->setCursor(Qt::PointingHandCursor);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(2, 0, 0, 0);
    header->setSpacing(6);
    header->addWidget(MaterialIcons::label(QStringLiteral("queue"), 16, ThemeHelper::primary, m_header));
    m_chevron = new QLabel(m_header);
    header->addWidget(m_chevron);
    m_count = new QLabel(m_header);
    followWindowHeight(m_count, TextStyleSpec{0.0, 600, std::nullopt, 0.0}, &CustomTextSize::size12);
    m_count->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::textSecondary.css()));
    header->addWidget(m_count);
    header->addStretch(1);
    m_clear = new QPushButton(QStringLiteral("Clear all"), m_header);
    m_clear->setToolTip(QStringLiteral("Clear queue"));
    OrvaneApplicationTheme::setButtonStyle(m_clear, ThemeHelper::orvaneToolbarChipButtonStyle(QMarginsF(8, 2, 8, 2)));
    m_clear->setFont(aiComposerFont(CustomTextSize::size11(), 600));
    connect(m_clear, &QPushButton::clicked, this, [this] { m_assistant.clearPromptQueue(); });
    header->addWidget(m_clear);
    // Clicks on the icon and labels are not handled there and pass up to the header, where the
    // filter sees them. The button consumes its own clicks, so clearing does not also fold the
    // list.
    m_header->installEventFilter(this);
    column->addWidget(m_header);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = new AiPromptQueueList;
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll);
    connect(m_list, &AiPromptQueueList::widthChanged, this, [this] { updateListHeight(); });
    connect(m_list, &AiPromptQueueList::reordered, this,
            [this](int oldIndex, int newIndex) { m_assistant.reorderQueuedPrompt(oldIndex, newIndex); });

    // The subscription is made with this widget as receiver. The call after it gives the first
    // fill, and both come last because refresh() uses the child widgets created above.
    m_assistant.watch(this, [this] { refresh(); });
    refresh();
}

QString AiPromptQueueWidget::headerText() const
{
    return m_count->text();
}

QList<AiPromptQueueRow*> AiPromptQueueWidget::rows() const
{
    return m_list->rows();
}

void AiPromptQueueWidget::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    refresh();
}

void AiPromptQueueWidget::setHoveredId(const std::optional<QString>& id)
{
    if (id == m_hoveredId)
        return;
    m_hoveredId = id;
    for (AiPromptQueueRow* row : m_list->rows()) {
        // The button's parent is the row's action strip, so one lookup shows or hides all the
        // actions together.
        if (QWidget* actions = row->actionButton(sendNowTooltip))
            actions->parentWidget()->setVisible(row->actionsShown());
        row->update();
    }
}

void AiPromptQueueWidget::refresh()
{
    const QList<AiPromptQueueItem> items = m_assistant.promptQueue();
    const std::optional<QString> editing = m_assistant.editingQueuedPromptId();
    setVisible(!items.isEmpty());
    m_chevron->setPixmap(MaterialIcons::icon(m_expanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"),
                                             16, ThemeHelper::textSecondary)
                             .pixmap(16, 16));
    m_count->setText(QStringLiteral("%1 queued").arg(items.size()));
    m_scroll->setVisible(m_expanded && !items.isEmpty());
    // Rebuilding only on a real difference keeps the existing rows, and a drag in progress,
    // through changes of the assistant that do not touch the queue. Folding the list also reuses
    // its rows.
    if (items != m_items || editing != m_editingId || m_list->rows().size() != items.size()) {
        m_items = items;
        m_editingId = editing;
        rebuildRows();
    }
    updateListHeight();
}

void AiPromptQueueWidget::rebuildRows()
{
    if (m_list->isDragging())
        m_list->endDrag();
    QList<AiPromptQueueRow*> rows;
    // With no prompt being edited the optional matches no id, so no row is marked. Rows are
    // created without a parent and belong to the list once setRows() has run.
    for (int i = 0; i < m_items.size(); ++i)
        rows.append(new AiPromptQueueRow(*this, m_items[i], i, m_editingId == m_items[i].id));
    m_list->setRows(rows);
}

void AiPromptQueueWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateListHeight(); // the rows wrap by the width
}

void AiPromptQueueWidget::updateListHeight()
{
    // Before the list has a width, 240 stands in, the same fallback as in its sizeHint().
    const int width = m_list->width() > 0 ? m_list->width() : 240;
    // Three rows of 40 need 132 and get just that; six need 270, so the area stops at 220 and
    // scrolls.
    m_scroll->setFixedHeight(qMin(maxListHeight, m_list->heightForWidth(width)));
}

void AiPromptQueueWidget::sendNow(const QString& itemId)
{
    GuardedScope::start(sendNowAndTell(itemId));
}

// The id is taken by value because sendNow() may return while this coroutine is suspended, and a
// reference could then dangle.
QCoro::Task<void> AiPromptQueueWidget::sendNowAndTell(QString itemId)
{
    const QPointer<AiPromptQueueWidget> alive(this);
    auto sending = m_assistant.sendQueuedPromptNow(itemId);
    const std::optional<QString> message = co_await sending;
    // The widget may have been destroyed during the wait, so the guard is tested before any member
    // is used. No message, or a blank one, ends quietly.
    if (!alive || !message || message->trimmed().isEmpty())
        co_return;
    const QList<AiPromptQueueRow*> shown = rows();
    // The notice is shown only while the prompt it concerns is still listed and the strip is
    // visible. The rows are compared by id, since the row that was clicked may have been rebuilt
    // during the wait.
    const bool rowStillShown = std::any_of(shown.begin(), shown.end(),
                                           [&](const AiPromptQueueRow* row) { return row->itemId() == itemId; });
    if (!rowStillShown || !isVisible())
        co_return;
    if (OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::ofOrAnyWindow(this)) {
        OrvaneSnackBar snackBar;
        snackBar.content = *message;
        snackBar.duration = sendNowNoticeDuration;
        messenger->showSnackBar(snackBar);
    }
}

bool AiPromptQueueWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the header outside "Clear all" folds or unfolds the list.
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        setExpanded(!m_expanded);
        // Returning true consumes the release, so the header does not process it further.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void AiPromptQueueWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - gapBelow);
    painter.setPen(QPen(ThemeHelper::outline.toQColor(), 1.0));
    painter.setBrush(ThemeHelper::panel.toQColor());
    painter.drawRoundedRect(box, 10, 10);
}
