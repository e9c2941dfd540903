/*
 * Turns the inputs of one message into nested views and updates them in place on later calls.
 * Inputs enter at the collapsible frame, which hands them to the timeline only while unfolded; the
 * timeline keeps one segment per item and passes work items on to a feed, which cuts them into
 * slots for the lazy column. Views are reused by type, kind or key, so repeated calls while
 * streaming do not start from nothing. The fold state is shared through the expansion store, and
 * folding deletes the inner views, so unfolding rebuilds them from the inputs kept in the frame.
 */
#include "widgets/project_editor_view/ai_assistant/messages/ai_activity_feed_widget.h"

#include "infra/theme_helper/theme_helper.h"
#include "services/ai/turn/ai_activity_feed_slots.h"
#include "services/ai/display/ai_work_log_expansion_store.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_viewport_lazy_column_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_user_layout_change.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_file_diff_block_widget.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_status_line_widget.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_thinking_block_widget.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_command_block_widget.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_cursor_task_group_widget.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_explore_group_widget.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_sealed_activity_host_widget.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_click_row.h"
#include "widgets/project_editor_view/ai_assistant/parts/ai_work_log_text.h"
#include "widgets/project_editor_view/ai_assistant/work_log/ai_work_log_workspace.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int slotGap = 4;
constexpr int segmentGap = 4;
// Used by the header and by the feed and diagram segments alike, so their left edges line up.
constexpr int feedInset = 14;
constexpr int chevronSize = 14;
constexpr double mermaidMaxHeight = 520;

// A content view of type T: `existing` when it is one, else a new one.
template <class T, class... Args>
T* reuse(QWidget* existing, Args&&... args)
{
    // The cast gives null both for no view and for a view of another type, so one test covers
    // both. On reuse the constructor arguments are ignored, and the caller must set the inputs
    // afterwards. A view that does not fit is not deleted here.
    if (auto* view = qobject_cast<T*>(existing))
        return view;
    return new T(std::forward<Args>(args)...);
}

// The card of one tile's item, made inside `host`; none for kinds the feed
// shows nothing for.
QWidget* tileContent(QWidget* existing, QWidget* host, const AiFileDiffCards& fileDiffs, const AiActivityItem& item,
                     bool live, bool feedStreaming, const std::optional<QString>& displayLabel)
{
    // There is no default branch, so each kind is listed; the ones that form groups or show
    // nothing leave the switch and return null.
    switch (item.kind()) {
    case AiActivityKind::fileDiff: {
        auto* card = reuse<AiFileDiffBlockWidget>(existing, AiFileDiffBlockWidget::FollowingTheApplication{},
                                                  fileDiffs, host);
        card->setInputs(*item.fileDiff(), live, displayLabel.value_or(QString()));
        return card;
    }
    case AiActivityKind::command: {
        auto* card = reuse<AiCommandBlockWidget>(existing, host);
        card->setInputs(*item.command(), live);
        return card;
    }
    case AiActivityKind::status: {
        auto* line = reuse<AiStatusLineWidget>(existing, host);
        // Takes the streaming state of the whole feed, where the cards above take the live state
        // of their own item.
        line->setInputs(*item.status(), feedStreaming);
        return line;
    }
    case AiActivityKind::explore:
    case AiActivityKind::codeReference:
        break;
    }
    return nullptr;
}

// `existing`, or a new frame that holds `make()` indented on both sides.
template <class Make>
QWidget* inset(QWidget* existing, Make&& make)
{
    // `make` does not run on reuse, so it must only create the view. Callers look up the inner
    // view by type afterwards and give it its inputs in both cases.
    if (existing)
        return existing;
    auto* frame = new QWidget;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(feedInset, 0, feedInset, 0);
    layout->addWidget(make());
    return frame;
}

} // namespace

// ---- the feed ----

AiActivityFeedWidget::AiActivityFeedWidget(AiWorkLogNeighbours neighbours, QWidget* parent)
    : QWidget(parent), m_n(neighbours)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    AiChatViewportLazyColumnWidget::Options options;
    options.gap = slotGap;
    options.overscan = 520;
    options.defaultExtent = 96;
    options.bootHead = 3;
    options.bootTail = 8;
    m_column = new AiChatViewportLazyColumnWidget(options, this);
    layout->addWidget(m_column);
}

void AiActivityFeedWidget::setInputs(const QList<AiActivityItem>& items, const AiLiveCommandSessions&,
                                     bool streaming, bool thinkingInProgress)
{
    // The project folder is one of the inputs of the cut, so a change of folder needs a new call,
    // which the collapsible frame makes.
    const QList<AiActivityFeedSlot> feed =
        AiActivityFeedSlots::cut(items, streaming, thinkingInProgress, m_n.workspace.projectFolder());
    // An empty feed is hidden so that it takes no room in the layout around it.
    setVisible(!feed.isEmpty());
    QList<AiChatViewportLazyColumnWidget::Child> children;
    children.reserve(feed.size());
    for (const AiActivityFeedSlot& slot : feed) {
        AiChatViewportLazyColumnWidget::Child child;
        // The key ties a slot to the view made for it earlier; slotContent looks views up by it
        // too.
        child.key = slot.key;
        child.estimatedExtent = slot.estimatedExtent;
        // The slot and the streaming flag are captured by value because the column keeps this
        // function and may call it after `feed` is gone. It receives the view built before, or
        // null, and returns the host to show.
        child.build = [this, slot, streaming](QWidget* existing) -> QWidget* {
            auto* host = reuse<AiSealedActivityHostWidget>(existing);
            // A card is made inside its host: a group shows or hides itself as
            // it takes its inputs, and shown without a parent it would open a
            // window of its own (which takes the keyboard from the program's).
            if (slot.isGroup()) {
                host->setInputs(slot.key, AiActivityFeedSlots::groupIsLive(slot, streaming),
                                [&](QWidget* content) -> QWidget* {
                                    // When a slot turns from one sort of group into the other,
                                    // `reuse` sees the wrong type and makes a new group.
                                    if (slot.isTaskGroup) {
                                        auto* group = reuse<AiCursorTaskGroupWidget>(content, host);
                                        group->setInputs(slot.exploreItems, streaming, slot.isStreaming);
                                        return group;
                                    }
                                    auto* group = reuse<AiExploreGroupWidget>(content, m_n.workspace, host);
                                    group->setInputs(slot.exploreItems, slot.isStreaming);
                                    return group;
                                });
                return host;
            }
            // A slot that is not a group must carry an item, as it is read here without a test.
            const AiActivityItem& item = *slot.item;
            const bool live = AiActivityFeedSlots::tileIsLive(item, streaming);
            // A tile is sealed under its item's own seal id, while a group is sealed under the
            // slot key.
            host->setInputs(item.sealId(), live, [&](QWidget* content) {
                return tileContent(content, host, m_n.fileDiffs, item, live, streaming, slot.displayLabel);
            });
            return host;
        };
        children.append(std::move(child));
    }
    m_column->setChildren(children);
}

QStringList AiActivityFeedWidget::slotKeys() const
{
    return m_column->keys();
}

QWidget* AiActivityFeedWidget::slotContent(const QString& key) const
{
    // Null when the column has no view for the key, since the cast passes null through.
    auto* host = qobject_cast<AiSealedActivityHostWidget*>(m_column->childForKey(key));
    return host ? host->content() : nullptr;
}

// ---- the timeline ----

AiAgentActivityLogWidget::AiAgentActivityLogWidget(AiWorkLogNeighbours neighbours, QWidget* parent)
    : QWidget(parent), m_n(neighbours), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(segmentGap);
}

void AiAgentActivityLogWidget::setInputs(const AiWorkLogInputs& inputs)
{
    // Merges the ways a message can describe its work: a timeline, or only a flat list of
    // activities and a combined thinking text.
    const QList<AiChatTimelineItem> timeline =
        AiActivityFeedSlots::displayTimeline(inputs.timeline, inputs.activities, inputs.combinedThinking,
                                             inputs.thinkingInProgress, m_n.workspace.projectFolder());
    // A segment keeps its view while the item at its index keeps its kind.
    while (m_segments.size() > timeline.size()) {
        // Surplus segments go from the end, so the indexes before them stay valid: with 4 segments
        // and 2 items, 3 and then 2 are removed. Deleting a widget also takes it out of the
        // layout. Both lists must shrink together.
        delete m_segments.takeLast();
        m_segmentKinds.removeLast();
    }
    for (int i = 0; i < timeline.size(); ++i) {
        const AiChatTimelineItem& item = timeline[i];
        // The index of the variant's alternative serves as the kind, so two items of the same type
        // compare equal whatever they hold.
        const int kind = int(item.index());
        if (i < m_segments.size() && m_segmentKinds[i] != kind) {
            delete m_segments[i];
            // Null marks the place as empty without shortening the list, so later segments keep
            // their indexes until a new view is inserted here.
            m_segments[i] = nullptr;
        }
        QWidget* view = i < m_segments.size() ? m_segments[i] : nullptr;
        if (const auto* thinking = std::get_if<AiChatTimelineThinking>(&item)) {
            // The static cast relies on the kind check above: a view that got this far was made by
            // this same branch.
            auto* host = view ? static_cast<AiSealedActivityHostWidget*>(view) : new AiSealedActivityHostWidget;
            // An open thinking item in a message that has stopped streaming counts as finished.
            const bool live = inputs.streaming && thinking->isOpen;
            // The index is enough for a key because the segment at that index also keeps its host.
            host->setInputs(QStringLiteral("thinking-") + QString::number(i), live, [&](QWidget* content) {
                auto* block = reuse<AiThinkingBlockWidget>(content);
                block->setInputs(thinking->text, thinking->isOpen, inputs.streamStart, thinking->durationMs);
                return block;
            });
            view = host;
        } else if (const auto* activities = std::get_if<AiChatTimelineActivities>(&item)) {
            view = inset(view, [&] { return new AiActivityFeedWidget(m_n); });
            // Found inside the frame and given its inputs outside `make`, so a new feed and a kept
            // one are treated alike.
            view->findChild<AiActivityFeedWidget*>()->setInputs(activities->items, inputs.liveCommandSessions,
                                                                 inputs.streaming, inputs.thinkingInProgress);
        } else if (const auto* mermaid = std::get_if<AiChatTimelineMermaid>(&item)) {
            // Starts with empty inputs; the source follows at once in the call below, which a kept
            // diagram takes as well.
            view = inset(view, [&] { return new AiMermaidDiagramWidget(AiMermaidDiagramInputs{}, &m_n.diagrams); });
            view->findChild<AiMermaidDiagramWidget*>()->setInputs(mermaid->source, mermaidMaxHeight);
        }
        if (i < m_segments.size()) {
            // Null means the old view was deleted above, so the new one goes in at the same
            // position. A kept view is already in the layout and must not be added again.
            if (!m_segments[i])
                m_layout->insertWidget(i, view);
            m_segments[i] = view;
            m_segmentKinds[i] = kind;
        } else {
            m_layout->addWidget(view);
            m_segments.append(view);
            m_segmentKinds.append(kind);
        }
    }
    // A log without segments hides itself and takes no room under the header.
    setVisible(!m_segments.isEmpty());
}

// ---- the collapsible frame ----

AiCollapsibleActivityLogWidget::AiCollapsibleActivityLogWidget(AiWorkLogNeighbours neighbours, QWidget* trailer,
                                                               QWidget* parent)
    : QWidget(parent), m_n(neighbours), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    // The header must stay the first entry of the layout, because refresh inserts the log at index
    // 1.
    m_header = new AiWorkLogClickRow(this);
    auto* header = new QHBoxLayout(m_header);
    // Inset as the message's text is, so its first letter never sits on the
    // panel's edge.
    header->setContentsMargins(feedInset, 4, feedInset, 4);
    header->setSpacing(4);
    m_headerText = new AiWorkLogText(1, m_header);
    header->addWidget(m_headerText, 1);
    // The direction is asked for through the callback, so a change of m_collapsed needs only an
    // update() to show.
    m_chevron = new AiChevronWidget(chevronSize, [this] {
        return m_collapsed ? AiChevronDirection::right : AiChevronDirection::down;
    }, m_header);
    header->addWidget(m_chevron, 0, Qt::AlignVCenter);
    m_header->setAction([this] { toggleCollapsed(); });
    m_layout->addWidget(m_header);
    if (trailer) {
        // The frame owns the trailer from here on. It is added before any log exists and still
        // ends up below it, as the log is inserted ahead of it.
        trailer->setParent(this);
        m_layout->addWidget(trailer);
    }
    // The slots depend on the project folder, so the log is cut again from the kept inputs. Before
    // the first inputs there is nothing to redo.
    connect(&m_n.workspace, &AiWorkLogWorkspace::projectFolderChanged, this, [this] {
        if (m_hasInputs)
            refresh();
    });
}

void AiCollapsibleActivityLogWidget::setInputs(const AiWorkLogInputs& inputs)
{
    // Must be worked out before m_inputs is overwritten, as it compares the old id with the new
    // one.
    const bool newMessage = !m_hasInputs || inputs.messageId != m_inputs.messageId;
    m_inputs = inputs;
    m_hasInputs = true;
    // The store is asked only for a new message. Further inputs of the same message keep the
    // present state, so a streaming update does not undo the user's choice.
    if (newMessage)
        m_collapsed = m_n.expansions.isCollapsedOnMount(m_inputs.messageId, m_inputs.streaming);
    refresh();
}

QString AiCollapsibleActivityLogWidget::headerText() const
{
    return m_headerText->text();
}

void AiCollapsibleActivityLogWidget::toggleCollapsed()
{
    m_collapsed = !m_collapsed;
    // Runs after the flip, so the value stored is the new state.
    m_n.expansions.setExpanded(!m_collapsed, m_inputs.messageId);
    // Announced before refresh adds or removes views, while userLayoutChanged follows once they
    // have changed.
    AiChatUserLayoutChange::notify(this);
    refresh();
    Q_EMIT userLayoutChanged();
}

void AiCollapsibleActivityLogWidget::refresh()
{
    const QString summary = m_inputs.summary.trimmed();
    // The header is set before the fold check, so a folded log still follows changes of the
    // summary.
    m_headerText->setRuns({{summary.isEmpty() ? QStringLiteral("Show work log") : summary, ThemeHelper::textMuted,
                            aiWorkLogFont(11)}});
    m_chevron->update();
    if (m_collapsed) {
        // A folded log keeps nothing of its views.
        delete m_log;
        // Cleared so that timelineView() reports no log and the next unfolding makes a new one.
        m_log = nullptr;
        return;
    }
    if (!m_log) {
        m_log = new AiAgentActivityLogWidget(m_n, this);
        // Index 1 lies between the header and the trailer, if there is one.
        m_layout->insertWidget(1, m_log);
    }
    m_log->setInputs(m_inputs);
}
