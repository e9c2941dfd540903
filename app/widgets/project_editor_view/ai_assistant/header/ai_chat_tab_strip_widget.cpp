/*
 * Shows the open chats as a scrolling row of tabs and passes taps, closes, renames and reorders to
 * the header source. The strip holds a copy of the source's entries and selected id, plus which
 * tab is being renamed and which are closing. A tab never changes its inputs: any difference leads
 * to a rebuild that creates the tabs anew. Rebuilds are posted and merged, because the request
 * often comes from inside a tab that the rebuild replaces. Scrolling to the selected tab is posted
 * as well and runs a pending rebuild first, so that it measures the current tabs.
 */
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_tab_strip_widget.h"

#include "infra/crash/guarded_scope.h"
#include "infra/theme_helper/theme_helper.h"
#include "widgets/common/ide/ide_reorderable_horizontal_strip.h"
#include "widgets/common/text_input/orvane_inline_rename_field.h"
#include "widgets/common/ui_utils/material_icons/material_icons.h"
#include "widgets/loading/orvane_spinner.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_source.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// The amber of a chat whose agent edits go to a worktree of its own.
constexpr PaletteColor isolatedTabColor = OrvanePalette::secondary;

} // namespace

// Busy wins over done, and with neither the result is an empty 0 x 0 widget, so callers never have
// to handle null. The widget has no parent until the caller puts it in a layout. The object names
// are how leadingMark and the history row's statusMark recognise the icon.
QWidget* aiChatSessionStatusIcon(bool busy, bool done)
{
    if (busy) {
        auto* ring = new OrvaneSpinner(12);
        ring->setObjectName(QStringLiteral("busy"));
        return ring;
    }
    if (done) {
        QLabel* check = MaterialIcons::label(QStringLiteral("check_circle"), 12, OrvanePalette::success);
        check->setObjectName(QStringLiteral("done"));
        return check;
    }
    auto* none = new QWidget;
    none->setFixedSize(0, 0);
    return none;
}

// --- One tab -------------------------------------------------------------------

AiChatTabWidget::AiChatTabWidget(const Inputs& inputs, Listener& listener, QWidget* parent)
    : QWidget(parent), m_inputs(inputs), m_listener(listener)
{
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    const AiChatTabStripEntry& entry = m_inputs.entry;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(0);
    // A tab without a mark gets no box, so its title starts at 10 px; with one it starts at 10 +
    // 14 + 6 = 30.
    if (entry.isBusy || entry.showDone || entry.isIsolated) {
        auto* box = new QWidget;
        box->setFixedSize(14, 14);
        auto* boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        // Busy and done hide the isolated mark: an isolated chat that is working shows only the
        // ring.
        QWidget* mark = entry.isBusy || entry.showDone
                            ? aiChatSessionStatusIcon(entry.isBusy, entry.showDone)
                            : MaterialIcons::label(QStringLiteral("call_split"), 12, isolatedTabColor);
        if (!entry.isBusy && !entry.showDone)
            mark->setObjectName(QStringLiteral("isolated"));
        boxLayout->addWidget(mark, 0, Qt::AlignCenter);
        row->addWidget(box);
        row->addSpacing(6);
    }
    // A tab is built either with the rename field or with title and close button. renameField()
    // therefore tells finishRename which tab is being edited.
    if (m_inputs.renaming) {
        TextStyleSpec style{12.0, 600, ThemeHelper::text, 0.0};
        const QString id = entry.id;
        m_rename = new OrvaneInlineRenameField(
            m_inputs.renameText, style, [this, id](const QString& text) { m_listener.renameCommitted(id, text); },
            [this] { m_listener.renameCancelled(); }, true);
        // Equal minimum and maximum fix the field's width, so the tab does not resize with the
        // typed text.
        m_rename->setMaximumWidth(maxTitleWidth);
        m_rename->setMinimumWidth(maxTitleWidth);
        row->addWidget(m_rename);
    } else {
        m_title = new QLabel;
        QFont font = m_title->font();
        font.setPixelSize(12);
        font.setWeight(m_inputs.selected ? QFont::DemiBold : QFont::Medium);
        m_title->setFont(font);
        // Measured with the font just set, weight included, so the cut matches the text as drawn;
        // a selected, bolder title may be shortened earlier.
        m_title->setText(QFontMetrics(font).elidedText(entry.title, Qt::ElideRight, maxTitleWidth));
        m_title->setToolTip(entry.title);
        const PaletteColor color = m_inputs.selected ? ThemeHelper::text : ThemeHelper::text.at(0.72);
        m_title->setStyleSheet(QStringLiteral("color: %1;").arg(color.css()));
        m_title->setMaximumWidth(maxTitleWidth);
        row->addWidget(m_title);
        row->addSpacing(4);
        m_close = new QToolButton;
        m_close->setAutoRaise(true);
        m_close->setFixedSize(22, 22);
        m_close->setToolTip(closeTooltip);
        m_close->setCursor(Qt::PointingHandCursor);
        m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        const PaletteColor iconColor = ThemeHelper::textSecondary.at(m_inputs.selected ? 0.9 : 0.7);
        m_close->setIcon(MaterialIcons::icon(QStringLiteral("close"), 14, iconColor.toQColor()));
        // The handler keeps its own copy of the id, because the strip goes on using the reference
        // it is given after telling the source to act.
        const QString id = entry.id;
        connect(m_close, &QToolButton::clicked, this, [this, id] { m_listener.tabCloseRequested(id); });
        row->addWidget(m_close);
    }
}

QString AiChatTabWidget::leadingMark() const
{
    // The constructor adds at most one of these marks, so the order of the names does not matter.
    for (const char* name : {"busy", "done", "isolated"})
        if (findChild<QWidget*>(QLatin1String(name)))
            return QLatin1String(name);
    return {};
}

void AiChatTabWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill;
    if (m_inputs.selected)
        fill = ThemeHelper::panel.toQColor();
    else if (m_hovered)
        fill = ThemeHelper::panel.at(0.55).toQColor();
    else
        fill = ThemeHelper::panel.at(0.33).toQColor();
    QPainterPath path;
    // Half a pixel of inset puts the 1-px border on whole pixels and inside the widget, where it
    // is not clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, fill);
    const QColor border = m_inputs.selected ? ThemeHelper::outline.toQColor().lighter(160)
                                            : ThemeHelper::outline.toQColor();
    painter.setPen(QPen(border, m_inputs.selected ? 1.2 : 1.0));
    painter.drawPath(path);
}

void AiChatTabWidget::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void AiChatTabWidget::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void AiChatTabWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // While the field is open, clicks on the rest of the tab do nothing, so they cannot end the
    // rename by selecting the tab.
    if (!m_inputs.renaming && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_listener.tabTapped(m_inputs.entry.id);
    QWidget::mouseReleaseEvent(event);
}

void AiChatTabWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_inputs.renaming && event->button() == Qt::LeftButton)
        m_listener.tabDoubleTapped(m_inputs.entry.id);
    QWidget::mouseDoubleClickEvent(event);
}

// --- The strip -----------------------------------------------------------------

AiChatTabStripWidget::AiChatTabStripWidget(AiChatHeaderSource& source, AiChatWorktreeFlow& worktrees, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
    , m_worktrees(worktrees)
    , m_strip(new IdeReorderableHorizontalStrip(this))
    , m_empty(new QLabel(emptyText, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Strip and empty label share the space; rebuild shows exactly one of them.
    layout->addWidget(m_strip, 1);
    layout->addWidget(m_empty, 1);
    QFont font = m_empty->font();
    font.setPixelSize(12);
    m_empty->setFont(font);
    m_empty->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeHelper::textMuted.css()));
    m_empty->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_strip->setSpacing(4);
    // Tabs beyond the panel's width stay reachable.
    m_strip->setOverflowButtons(true);
    m_strip->setOnReorder([this](int from, int to) { m_source.reorderOpenChatTabs(from, to); });
    setFixedHeight(AiChatTabWidget::height);
    connect(&source, &AiChatHeaderSource::changed, this, &AiChatTabStripWidget::onSourceChanged);
    // The changed signal only tells of later changes, so the first state is read here. The rebuild
    // can run directly, as no tab exists yet that could be handling an event.
    m_entries = m_source.chatTabStripEntries();
    m_selectedId = m_source.selectedChatId();
    rebuild();
    scrollSelectedTabIntoView(false);
}

AiChatTabStripWidget::~AiChatTabStripWidget() = default;

QList<AiChatTabWidget*> AiChatTabStripWidget::tabs() const
{
    QList<AiChatTabWidget*> out;
    // Skips tabs that handleClose has hidden but no rebuild has removed. isHidden is about the tab
    // itself, so tabs inside a strip that is not on screen still count.
    for (int i = 0; i < m_strip->itemCount(); ++i)
        if (auto* tab = qobject_cast<AiChatTabWidget*>(m_strip->itemAt(i)); tab && !tab->isHidden())
            out << tab;
    return out;
}

AiChatTabWidget* AiChatTabStripWidget::tabFor(const QString& chatId) const
{
    for (AiChatTabWidget* tab : tabs())
        if (tab->chatId() == chatId)
            return tab;
    return nullptr;
}

void AiChatTabStripWidget::onSourceChanged()
{
    QList<AiChatTabStripEntry> entries = m_source.chatTabStripEntries();
    std::optional<QString> selected = m_source.selectedChatId();
    // The source also signals changes the strip does not show; those end here and leave the tabs
    // alone.
    if (entries == m_entries && selected == m_selectedId)
        return;
    // Both old values are noted before the members are overwritten, as the scroll decision below
    // needs them.
    const bool selectionChanged = selected != m_selectedId;
    const qsizetype previousCount = m_entries.size();
    m_entries = std::move(entries);
    m_selectedId = std::move(selected);
    QSet<QString> ids;
    for (const AiChatTabStripEntry& entry : m_entries)
        ids.insert(entry.id);
    // Forgets closing ids whose entry is gone. Otherwise a chat opened again under the same id
    // would stay hidden.
    m_closingIds.intersect(ids);
    // A rename ends without writing when its tab disappears.
    if (m_renamingId && !ids.contains(*m_renamingId))
        m_renamingId.reset();
    scheduleRebuild();
    // A new title or status alone does not scroll. Going from four tabs to five, or just selecting
    // another, slides to the tab; going from five to four jumps there.
    if (selectionChanged || previousCount != m_entries.size())
        scrollSelectedTabIntoView(m_entries.size() >= previousCount);
}

void AiChatTabStripWidget::scheduleRebuild()
{
    // Several requests in one turn share a single rebuild.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    GuardedScope::post(this, [this] {
        // The flag may be down already, because scrollSelectedTabIntoView runs a pending rebuild
        // itself.
        if (m_rebuildPending)
            rebuild();
    });
}

void AiChatTabStripWidget::rebuild()
{
    m_rebuildPending = false;
    QList<AiChatTabStripEntry> visible;
    // Closing chats are left out although the source still lists them, so a tab stays away while
    // its close is being settled.
    for (const AiChatTabStripEntry& entry : m_entries)
        if (!m_closingIds.contains(entry.id))
            visible << entry;
    m_empty->setVisible(visible.isEmpty());
    m_strip->setVisible(!visible.isEmpty());
    // Both callbacks hold their own copy of the visible list, so their indices stay right even if
    // m_entries changes.
    m_strip->setItems(
        int(visible.size()), [visible](int index) { return visible.at(index).id; },
        [this, visible](int index) -> QWidget* {
            AiChatTabWidget::Inputs inputs;
            inputs.entry = visible.at(index);
            inputs.selected = m_selectedId == inputs.entry.id;
            inputs.renaming = m_renamingId == inputs.entry.id;
            // The field starts with the title the source has now and falls back to the entry's
            // when the source knows none.
            if (inputs.renaming)
                inputs.renameText = m_source.chatTitle(inputs.entry.id).value_or(inputs.entry.title);
            return new AiChatTabWidget(inputs, *this);
        });
}

void AiChatTabStripWidget::handleTabTap(const QString& chatId)
{
    // Done before the switch, so text typed in another tab is committed, not lost.
    finishRename();
    m_source.selectChat(chatId);
}

void AiChatTabStripWidget::startRename(const QString& chatId)
{
    // The chat is selected before its rename begins, so the tab being edited is the selected one.
    m_source.selectChat(chatId);
    m_renamingId = chatId;
    scheduleRebuild();
}

void AiChatTabStripWidget::commitRename(const QString& chatId, const QString& text)
{
    // Once a rename has ended, a late commit from its field writes nothing.
    if (!m_renamingId)
        return;
    m_renamingId.reset();
    scheduleRebuild();
    const QString title = text.trimmed();
    // Blank text, or the title the chat already has, writes nothing.
    if (title.isEmpty() || m_source.chatTitle(chatId) == title)
        return;
    // Runs on its own; the tab shows the new title once the source reports it.
    GuardedScope::start(m_source.renameChat(chatId, title));
}

void AiChatTabStripWidget::cancelRename()
{
    if (!m_renamingId)
        return;
    m_renamingId.reset();
    scheduleRebuild();
}

// Ends a rename when the user moves on to another tab. commit() on a field that is not done
// delivers its text to the strip; without such a field there is nothing to write and the rename is
// just dropped.
void AiChatTabStripWidget::finishRename()
{
    if (!m_renamingId)
        return;
    AiChatTabWidget* tab = nullptr;
    // Walks the strip's items, not tabs(), so a tab that is hidden but still being edited is found
    // too.
    for (int i = 0; i < m_strip->itemCount(); ++i)
        if (auto* candidate = qobject_cast<AiChatTabWidget*>(m_strip->itemAt(i)); candidate && candidate->renameField())
            tab = candidate;
    if (tab && !tab->renameField()->isDone())
        tab->renameField()->commit();
    else
        cancelRename();
}

void AiChatTabStripWidget::handleClose(const QString& chatId)
{
    const bool open = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                  [&chatId](const AiChatTabStripEntry& entry) { return entry.id == chatId; });
    // An unknown id or one already closing is ignored, so a second click cannot start a second
    // close or ask twice.
    if (!open || m_closingIds.contains(chatId))
        return;
    m_closingIds.insert(chatId);
    // The tab goes at once; the strip is rebuilt on the next turn.
    if (AiChatTabWidget* tab = tabFor(chatId))
        tab->hide();
    // tabs() leaves out the tab just hidden, so closing the last one brings up the empty text now
    // and not a turn later.
    if (tabs().isEmpty()) {
        m_strip->hide();
        m_empty->show();
    }
    scheduleRebuild();
    // Posted because the bar's range shrinks only when the strip has fewer tabs to lay out.
    GuardedScope::post(this, [this] { snapScrollToValidExtent(); });
    // Id and guarded pointer are parameters, so they live in the coroutine's frame across the
    // wait; lambda captures would not.
    GuardedScope::start([](QPointer<AiChatTabStripWidget> self, QString chatId) -> QCoro::Task<void> {
        // Fetched while the strip is known to exist, so the source can be used without going
        // through self again.
        AiChatHeaderSource* source = &self->m_source;
        // A chat with edits waiting in its worktree is settled first, and the answer decides
        // whether its tab closes. The others close without waiting.
        if (self->m_worktrees.pendingApplyForChat(chatId)) {
            auto settling = self->m_worktrees.settleBeforeClose(chatId);
            const bool close = co_await settling;
            if (!self)
                co_return;
            if (close)
                source->closeChatTab(chatId);
        } else {
            source->closeChatTab(chatId);
        }
        if (!self)
            co_return;
        // The tab stays hidden while its entry is gone or going; a close that
        // did not happen shows it again.
        self->m_closingIds.remove(chatId);
        // Takes in the source's state before the rebuild, so a closed chat's entry is gone by then
        // and its tab does not come back.
        self->onSourceChanged();
        // Needed besides the call above, which returns early if entries and selection are
        // unchanged. That is the case after a refused close, when only m_closingIds differs and
        // the tab must reappear.
        self->scheduleRebuild();
    }(QPointer<AiChatTabStripWidget>(this), chatId));
}

void AiChatTabStripWidget::snapScrollToValidExtent()
{
    QScrollBar* bar = m_strip->scrollBar();
    if (!bar)
        return;
    // After a close the value can lie past the new end: at 300 with a maximum of 180 it becomes
    // 180.
    const int clamped = std::clamp(bar->value(), 0, std::max(0, bar->maximum()));
    if (std::abs(clamped - bar->value()) > 0)
        bar->setValue(clamped);
}

bool AiChatTabStripWidget::tabNeedsScrollToReveal(const QWidget* tab) const
{
    const QWidget* viewport = m_strip->scrollArea() ? m_strip->scrollArea()->viewport() : nullptr;
    // Without usable sizes nothing can be measured, so the answer is to scroll.
    if (!tab || !viewport || tab->width() <= 0 || viewport->width() <= 0)
        return true;
    const QPoint left = tab->mapTo(viewport, QPoint(0, 0));
    const double tabLeft = left.x();
    const double tabRight = tabLeft + tab->width();
    // A tab counts as in view only if it keeps revealInset clear of both viewport edges, so one
    // that just touches an edge is revealed as well.
    return tabLeft < revealInset || tabRight > viewport->width() - revealInset;
}

void AiChatTabStripWidget::scrollSelectedTabIntoView(bool animate)
{
    if (!m_selectedId)
        return;
    // Posted because callers have usually just scheduled a rebuild. The selection is read when
    // this runs, so it aims at the latest selected tab.
    GuardedScope::post(this, [self = QPointer<AiChatTabStripWidget>(this), animate] {
        if (!self || !self->m_selectedId)
            return;
        // Brings the tabs up to date before one is looked up; the queued rebuild then finds its
        // flag cleared and does nothing.
        if (self->m_rebuildPending)
            self->rebuild();
        QScrollBar* bar = self->m_strip->scrollBar();
        QScrollArea* area = self->m_strip->scrollArea();
        if (!bar || !area)
            return;
        // All tabs fit, so the strip goes back to its start.
        if (bar->maximum() <= 0) {
            if (bar->value() > 0)
                bar->setValue(0);
            return;
        }
        AiChatTabWidget* tab = self->tabFor(*self->m_selectedId);
        // The selected chat may have no visible tab, for example while it is closing; then the
        // scroll position stays.
        if (!tab || !self->tabNeedsScrollToReveal(tab))
            return;
        // Trailing edges aligned: the tab's right edge at the viewport's.
        const int tabRight = tab->mapTo(area->widget(), QPoint(tab->width(), 0)).x();
        // The tab's edge is measured in the content, whatever the current scroll. Ending at 620 in
        // a 400-px viewport it gives 220; ending at 150 it gives -250, which becomes 0.
        const int target = std::clamp(tabRight - area->viewport()->width(), 0, bar->maximum());
        // An earlier slide is stopped first, or both would keep setting the bar.
        if (self->m_reveal)
            self->m_reveal->stop();
        if (!animate) {
            bar->setValue(target);
            return;
        }
        auto* reveal = new QVariantAnimation(self);
        reveal->setStartValue(bar->value());
        reveal->setEndValue(target);
        reveal->setDuration(revealDurationMs);
        reveal->setEasingCurve(QEasingCurve::OutCubic);
        // With the bar as context the connection ends when the bar is destroyed, so the captured
        // pointer is not used after that.
        QObject::connect(reveal, &QVariantAnimation::valueChanged, bar,
                         [bar](const QVariant& value) { bar->setValue(value.toInt()); });
        self->m_reveal = reveal;
        // The animation deletes itself when it ends or is stopped by a later reveal.
        reveal->start(QAbstractAnimation::DeleteWhenStopped);
    });
}
