/*
 * Builds the popup that lists the stored chats and turns clicks on a row into calls on the header
 * source. The menu reads the source once when built and again on each changed signal; refresh
 * matches rows to chats by id and passes each row its inputs. A row holds a copy of its chat and
 * rebuilds its content from it, while hover, press and selection only restyle what is there. User
 * actions go from the row through its Listener to the menu, then to the source, and come back as
 * new inputs. Work that would delete a widget still handling an event is posted to a later turn.
 */
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_history_menu_widget.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "services/ai/conversations/ai_chat_timestamp_helper.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/text_input/orvane_inline_rename_field.h"
#include "widgets/common/themed_label.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/popup/anchored_popup_helper.h"
#include "widgets/popup/orvane_popup_panel.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_source.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_tab_strip_widget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr LabelLook chatHistoryLabelLook{.font = LabelLook::Font::label, .colour = LabelLook::Colour::styleSheet};

// `_HistoryActionIcon`: a 14-px icon in a button of at least 26 x 26.
QToolButton* actionIcon(const QString& name, const QString& tooltip, const QString& icon, bool active,
                        bool destructive)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setMinimumSize(26, 26);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The tint shows the state: an unpinned pin is muted at 0.85, a pinned one takes the full
    // primary colour. The destructive button uses primary in both states, only fainter when not
    // active.
    PaletteColor color = ThemeHelper::textMuted.at(0.85);
    if (destructive)
        color = active ? ThemeHelper::primary : ThemeHelper::primary.at(0.85);
    else if (active)
        color = ThemeHelper::primary;
    button->setIcon(MaterialIcons::icon(icon, 14, color.toQColor()));
    button->setIconSize(QSize(14, 14));
    return button;
}

} // namespace

// --- A row ---------------------------------------------------------------------

AiChatHistoryRow::AiChatHistoryRow(Listener& listener, QWidget* parent) : QWidget(parent), m_listener(listener)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // A fixed height makes height() 34 as soon as the row exists; refresh adds these heights up
    // before any layout pass has run.
    setFixedHeight(34);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// Takes the row's state from the menu's refresh. The values are stored even when nothing is
// redrawn, since a later rebuild, rename or click reads them from the members.
void AiChatHistoryRow::setInputs(const ChatSessionModel& chat, bool selected, bool busy)
{
    // Without content the row counts as changed, so the first call builds it even if the chat
    // equals a default one.
    const bool same = chat == m_chat && selected == m_selected && busy == m_busy && m_content;
    m_chat = chat;
    m_selected = selected;
    m_busy = busy;
    // A running rename keeps its field and the typed text; commitRename and cancelRename both post
    // a rebuild that shows the inputs stored meanwhile.
    if (same || m_renaming)
        return;
    // The first build can run at once: the row has no button yet that could be the caller.
    if (!m_content) {
        rebuild();
        return;
    }
    // A change may come from inside one of this row's buttons.
    GuardedScope::post(this, [this] {
        // Checked again because a rename may have started since the post, and a rebuild would
        // replace its field.
        if (!m_renaming)
            rebuild();
    });
}

void AiChatHistoryRow::rebuild()
{
    // Deleting the container deletes every widget in it, so the cached pointers are cleared at
    // once. The code below sets only those its branch creates; applyEmphasis and action rely on
    // the others being null.
    delete m_content;
    m_title = nullptr;
    m_date = nullptr;
    m_dated = nullptr;
    m_actions = nullptr;
    m_rename = nullptr;
    m_content = new QWidget;
    layout()->addWidget(m_content);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(8, 0, 6, 0);
    row->setSpacing(0);
    // While renaming, the row holds just the field: no status, pin, date or actions.
    if (m_renaming) {
        const QString id = m_chat.uid;
        m_rename = new OrvaneInlineRenameField(
            m_chat.title, TextStyleSpec{12.0, 600, ThemeHelper::text, 0.0},
            [this](const QString& text) { commitRename(text); }, [this] { cancelRename(); }, true);
        row->addWidget(m_rename, 1);
        // Keeps the trailing column's 104 px free, so the field ends where the title did.
        row->addSpacing(trailingWidth);
        update();
        return;
    }
    auto* status = new QWidget;
    status->setFixedSize(14, 14);
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    // Passing busy and its opposite means a row shows either the ring or the check, never the
    // blank widget.
    statusLayout->addWidget(aiChatSessionStatusIcon(m_busy, !m_busy), 0, Qt::AlignCenter);
    row->addWidget(status);
    row->addSpacing(6);
    if (m_chat.isPinned) {
        auto* pin = new QLabel;
        pin->setObjectName(QStringLiteral("pinned"));
        pin->setPixmap(MaterialIcons::icon(QStringLiteral("push_pin"), 14, ThemeHelper::textSecondary.toQColor())
                           .pixmap(14, 14));
        row->addWidget(pin);
        row->addSpacing(6);
    }
    m_title = kitLabel(QString(), 12, 400, ThemeHelper::textSecondary, nullptr, chatHistoryLabelLook);
    // The 150 px are what an unpinned row has left: 300 for the menu, less 12 of menu margins, 14
    // of row margins, 20 for the status and its gap, and 104 for the trailing column. The tooltip
    // keeps the full title.
    m_title->setText(QFontMetrics(m_title->font()).elidedText(m_chat.title, Qt::ElideRight, 150));
    m_title->setToolTip(m_chat.title);
    // Ignored lets the layout size the label without regard to its text, so a long title cannot
    // push the trailing column out.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_title, 1);

    auto* trailing = new QWidget;
    // The width fits the four action buttons exactly: 4 x 26 = 104 with no spacing.
    trailing->setFixedWidth(trailingWidth);
    auto* stack = new QGridLayout(trailing);
    stack->setContentsMargins(0, 0, 0, 0);
    // Date and actions go into the same grid cell, and applyEmphasis shows one of the two. The
    // column width is fixed, so the title does not move when they swap.
    m_dated = new QWidget;
    auto* datedRow = new QHBoxLayout(m_dated);
    datedRow->setContentsMargins(0, 0, 0, 0);
    datedRow->setSpacing(0);
    datedRow->addStretch(1);
    if (m_chat.isFavorite) {
        auto* star = new QLabel;
        star->setObjectName(QStringLiteral("favorite"));
        star->setPixmap(MaterialIcons::icon(QStringLiteral("star"), 13, ThemeHelper::primary.toQColor()).pixmap(13, 13));
        datedRow->addWidget(star);
        datedRow->addSpacing(4);
    }
    // A chat with no last-message time shows its creation date.
    const QDateTime shownAt = m_chat.lastMessageAt.value_or(m_chat.createdAt);
    m_date = kitLabel(AiChatTimestampHelper::formatCompactLocalDate(shownAt), 10, 400, ThemeHelper::textMuted, nullptr,
                      chatHistoryLabelLook);
    m_date->setToolTip(AiChatTimestampHelper::formatLocalDateTime(m_chat.lastChatAt()));
    datedRow->addWidget(m_date);
    stack->addWidget(m_dated, 0, 0);

    m_actions = new QWidget;
    auto* actionsRow = new QHBoxLayout(m_actions);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    actionsRow->setSpacing(0);
    // The handlers carry their own copy of the id. The listener receives a reference, and a
    // refresh during the call can assign m_chat.
    const QString id = m_chat.uid;
    QToolButton* pin = actionIcon(QStringLiteral("pin"),
                                  m_chat.isPinned ? QStringLiteral("Unpin conversation")
                                                  : QStringLiteral("Pin conversation"),
                                  QStringLiteral("push_pin"), m_chat.isPinned, false);
    connect(pin, &QToolButton::clicked, this, [this, id] { m_listener.rowTogglePinned(id); });
    QToolButton* favorite = actionIcon(QStringLiteral("favorite"),
                                       m_chat.isFavorite ? QStringLiteral("Remove from favorites")
                                                         : QStringLiteral("Add to favorites"),
                                       m_chat.isFavorite ? QStringLiteral("star") : QStringLiteral("star_border"),
                                       m_chat.isFavorite, false);
    connect(favorite, &QToolButton::clicked, this, [this, id] { m_listener.rowToggleFavorite(id); });
    QToolButton* rename = actionIcon(QStringLiteral("rename"), QStringLiteral("Rename conversation"),
                                     QStringLiteral("edit"), false, false);
    // Posted because startRename rebuilds the row at once, which deletes this very button while it
    // is still sending clicked.
    connect(rename, &QToolButton::clicked, this, [this] { GuardedScope::post(this, [this] { startRename(); }); });
    QToolButton* remove = actionIcon(QStringLiteral("delete"), QStringLiteral("Delete conversation"),
                                     QStringLiteral("delete_outline"), false, true);
    connect(remove, &QToolButton::clicked, this, [this, id] { m_listener.rowDeleteRequested(id); });
    for (QToolButton* button : {pin, favorite, rename, remove})
        actionsRow->addWidget(button);
    stack->addWidget(m_actions, 0, 0, Qt::AlignRight);
    row->addWidget(trailing);
    applyEmphasis();
}

// Hover, press and selection change only looks, never the row's widgets: Qt
// may be delivering the pointer's enter event to them right now.
void AiChatHistoryRow::applyEmphasis()
{
    // The repaint comes before the title check: the background also follows hover while a rename
    // is running, when there is no title.
    update();
    if (!m_title)
        return;
    const bool bright = m_hovered || m_pressed || m_selected;
    QFont font = m_title->font();
    font.setWeight(bright ? QFont::Medium : QFont::Normal);
    m_title->setFont(font);
    m_title->setStyleSheet(
        QStringLiteral("color: %1;").arg((bright ? ThemeHelper::text : ThemeHelper::textSecondary).css()));
    // Only the pointer swaps the date for the actions; a selected or pressed row that is not
    // hovered keeps its date.
    m_dated->setVisible(!m_hovered);
    m_actions->setVisible(m_hovered);
}

QToolButton* AiChatHistoryRow::action(const QString& name) const
{
    // Finds a button by the object name actionIcon gave it. The result is null for an unknown
    // name, before the first build and during a rename.
    return m_actions ? m_actions->findChild<QToolButton*>(name) : nullptr;
}

QString AiChatHistoryRow::statusMark() const
{
    // The names are the ones aiChatSessionStatusIcon gives its widgets, so this reports what the
    // row shows, which can lag behind m_busy until a posted rebuild has run.
    for (const char* name : {"busy", "done"})
        if (m_content && m_content->findChild<QWidget*>(QLatin1String(name)))
            return QLatin1String(name);
    return {};
}

QColor AiChatHistoryRow::rowBackgroundColor() const
{
    // Press is tested first, so a row that is pressed and hovered gets the pressed colour.
    if (m_pressed)
        return OrvanePalette::pressedOverlay.toQColor();
    if (m_hovered || m_selected)
        return OrvanePalette::hoverOverlay.toQColor();
    return Qt::transparent;
}

// Swaps the title for the field immediately, deleting the current content. Code running inside one
// of the row's buttons has to post this call.
void AiChatHistoryRow::startRename()
{
    if (m_renaming)
        return;
    m_renaming = true;
    rebuild();
}

void AiChatHistoryRow::cancelRename()
{
    // Whichever of commit and cancel arrives first clears the flag; a later one for the same
    // rename stops here.
    if (!m_renaming)
        return;
    m_renaming = false;
    GuardedScope::post(this, [this] { rebuild(); });
}

void AiChatHistoryRow::commitRename(const QString& text)
{
    if (!m_renaming)
        return;
    m_renaming = false;
    // The field that called is deleted on the next turn, not under itself.
    GuardedScope::post(this, [this] { rebuild(); });
    // With the title "Plan", typing "  Plan " trims to the same text and writes nothing, as does a
    // field of spaces only.
    const QString title = text.trimmed();
    if (title.isEmpty() || title == m_chat.title)
        return;
    m_listener.rowRenamed(m_chat.uid, title);
}

void AiChatHistoryRow::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    applyEmphasis();
}

void AiChatHistoryRow::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void AiChatHistoryRow::leaveEvent(QEvent* event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void AiChatHistoryRow::mousePressEvent(QMouseEvent* event)
{
    // The press only arms the row and darkens it; the chat is chosen on release.
    if (!m_renaming && event->button() == Qt::LeftButton) {
        m_pressed = true;
        applyEmphasis();
    }
    QWidget::mousePressEvent(event);
}

void AiChatHistoryRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared on release of any button and wherever the pointer is, so the pressed look cannot
    // stick.
    const bool wasPressed = std::exchange(m_pressed, false);
    applyEmphasis();
    // The release must end inside the row, so dragging off it before letting go cancels the click.
    if (wasPressed && !m_renaming && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        m_listener.rowSelected(m_chat.uid);
    QWidget::mouseReleaseEvent(event);
}

void AiChatHistoryRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    // startRename runs before the base handler, which by default forwards a double click to
    // mousePressEvent. By then m_renaming is set, so the forwarded press does not arm the row.
    if (!m_renaming && event->button() == Qt::LeftButton)
        startRename();
    QWidget::mouseDoubleClickEvent(event);
}

void AiChatHistoryRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = rowBackgroundColor();
    if (m_renaming)
        fill = OrvanePalette::hoverOverlay.toQColor();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // The inset leaves a 32-px fill in the 34-px row. Rows are stacked without spacing, so this is
    // what puts 2 px between two neighbouring fills.
    painter.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 6, 6);
}

// --- The menu --------------------------------------------------------------------

OrvaneModalRoute* AiChatHistoryMenuWidget::open(QWidget* anchor, AiChatHeaderSource& source)
{
    AnchoredPopupOptions options;
    options.width = width;
    options.maxHeight = maxHeight;
    // The builder keeps a reference to the source, which must outlive the popup. The route is
    // handed to the menu so that it can close itself.
    return AnchoredPopupHelper::open(
        anchor,
        [&source](OrvaneModalRoute& route) -> QWidget* {
            return new OrvanePopupPanel(new AiChatHistoryMenuWidget(source, &route), width);
        },
        options);
}

AiChatHistoryMenuWidget::AiChatHistoryMenuWidget(AiChatHeaderSource& source, OrvaneModalRoute* route,
                                                 QWidget* parent)
    : QWidget(parent), m_source(source), m_route(route)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 8, 6, 4);
    layout->setSpacing(4);
    QLabel* title = kitLabel(caption, 11, 600, ThemeHelper::textSecondary, nullptr, chatHistoryLabelLook);
    title->setContentsMargins(6, 0, 0, 2);
    layout->addWidget(title);
    m_empty = kitLabel(emptyText, 12, 400, ThemeHelper::textMuted, nullptr, chatHistoryLabelLook);
    m_empty->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_empty);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    scroll->setWidget(m_list);
    m_scroll = scroll;
    layout->addWidget(scroll);
    connect(&source, &AiChatHeaderSource::changed, this, &AiChatHistoryMenuWidget::refresh);
    refresh();
}

QList<AiChatHistoryRow*> AiChatHistoryMenuWidget::rows() const
{
    return m_order;
}

AiChatHistoryRow* AiChatHistoryMenuWidget::rowFor(const QString& chatId) const
{
    return m_rows.value(chatId);
}

void AiChatHistoryMenuWidget::refresh()
{
    const QList<ChatSessionModel> sessions = m_source.chatHistorySessions();
    const std::optional<QString> selected = m_source.selectedChatId();
    QHash<QString, AiChatHistoryRow*> kept;
    QList<AiChatHistoryRow*> order;
    for (const ChatSessionModel& chat : sessions) {
        // Taking each listed row out of m_rows leaves just the rows whose chats are gone, which
        // the next loop removes.
        AiChatHistoryRow* row = m_rows.take(chat.uid);
        if (!row)
            row = new AiChatHistoryRow(*this, m_list);
        // With no chat selected the optional is empty and equals no id, so no row is marked.
        row->setInputs(chat, selected == chat.uid, m_source.isChatSessionBusy(chat.uid));
        kept.insert(chat.uid, row);
        order << row;
    }
    for (AiChatHistoryRow* gone : std::as_const(m_rows)) {
        m_listLayout->removeWidget(gone);
        gone->hide();
        // Deleted later, not here, because the change may have started in this row's own handler.
        // It is hidden and out of the layout until then.
        gone->deleteLater();
    }
    m_rows = kept;
    // Rows are reused per id, so equal pointer lists mean the same chats in the same order and the
    // layout can stay as it is. A removed row always makes the lists differ, so m_order never
    // keeps a pointer to it.
    if (order != m_order) {
        // All rows are taken out and then appended in the new order. removeWidget does not delete
        // or reparent them, so hover and an open rename field survive.
        for (AiChatHistoryRow* row : order)
            m_listLayout->removeWidget(row);
        for (AiChatHistoryRow* row : order)
            m_listLayout->addWidget(row);
        m_order = order;
    }
    m_empty->setVisible(order.isEmpty());
    m_scroll->setVisible(!order.isEmpty());
    int height = 0;
    for (AiChatHistoryRow* row : order)
        height += row->height();
    // The list is as tall as its rows up to 280 px, which leaves 40 of the menu's 320 for caption
    // and margins. Eight rows need 272 and fit; nine need 306 and scroll.
    m_scroll->setFixedHeight(std::min(height, listMaxHeight));
}

void AiChatHistoryMenuWidget::rowSelected(const QString& chatId)
{
    // The source, not the menu, is the context of the post below, since the menu may be gone with
    // its popup by the time it runs. The id is copied for the same reason.
    if (m_route)
        m_route->pop();
    // After the frame in which the popup closes.
    GuardedScope::post(&m_source, [source = QPointer<AiChatHeaderSource>(&m_source), chatId] {
        if (source)
            source->selectChat(chatId);
    });
}

void AiChatHistoryMenuWidget::rowTogglePinned(const QString& chatId)
{
    // The popup stays open, and the row changes when the source reports the new state.
    m_source.toggleChatPinned(chatId);
}

void AiChatHistoryMenuWidget::rowToggleFavorite(const QString& chatId)
{
    m_source.toggleChatFavorite(chatId);
}

void AiChatHistoryMenuWidget::rowRenamed(const QString& chatId, const QString& title)
{
    // Started without waiting for the write. The row shows the title in m_chat again until a
    // refresh brings the new one.
    GuardedScope::start(m_source.renameChat(chatId, title));
}

void AiChatHistoryMenuWidget::rowDeleteRequested(const QString& chatId)
{
    // The title is copied before the question is asked, since a refresh can remove the row while
    // the dialog is open.
    const AiChatHistoryRow* row = rowFor(chatId);
    const QString title = row ? row->chat().title : QString();
    // The lambda captures nothing and takes all it needs as parameters. Those are copied into the
    // coroutine and outlive its suspensions, while captures would go away with the temporary
    // lambda.
    GuardedScope::start([](QPointer<AiChatHistoryMenuWidget> self, QPointer<AiChatHeaderSource> source,
                           QString chatId, QString title) -> QCoro::Task<void> {
        ConfirmDialogOptions ask;
        ask.title = QStringLiteral("Delete conversation?");
        ask.message = QStringLiteral("Delete \"%1\" and all of its messages?").arg(title);
        ask.confirmLabel = QStringLiteral("Delete");
        ask.tone = OrvaneDialogTone::Destructive;
        auto asking = showOrvaneConfirmDialog(self, ask);
        const bool confirmed = co_await asking;
        // Menu and source may both have gone during the wait. If the menu closed in the meantime,
        // nothing is deleted.
        if (!self || !confirmed || !source)
            co_return;
        if (self->m_route)
            self->m_route->pop();
        // From here on only the source is used, because closing the popup can take the menu with
        // it.
        auto deleting = source->deleteChat(chatId);
        co_await deleting;
    }(QPointer<AiChatHistoryMenuWidget>(this), QPointer<AiChatHeaderSource>(&m_source), chatId, title));
}
