#pragma once
// The work log of one message on screen. AiCollapsibleActivityLogWidget is
// the frame under the message text: a one-line summary that folds and
// unfolds the log (the choice remembered per message). Inside it,
// AiAgentActivityLogWidget lays out the timeline (thinking, groups of work
// items, diagrams), and AiActivityFeedWidget cuts each group of work items
// into slots: explore and task groups and one tile per command, file change
// or status line. Finished slots are sealed, built once and kept while the
// message streams on.

#include "model/ai/ai_activity_item.h"
#include "model/ai/ai_chat_timeline_item.h"
#include "model/ai/ai_live_command_session.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_file_diff_cards.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class AiChatViewportLazyColumnWidget;
class AiMermaidDiagramOpener;
class AiWorkLogClickRow;
class AiWorkLogText;
class AiWorkLogExpansionStore;
class AiWorkLogWorkspace;
class QVBoxLayout;

using AiLiveCommandSessions = QHash<QString, AiLiveCommandSession>;

// What the work log reaches, held by reference (they outlive it): the
// workbench, the file-change cards' side and the editor a tapped diagram
// opens in.
struct AiWorkLogNeighbours {
    AiWorkLogWorkspace& workspace;
    // Remembers the user's unfolding of each message's log.
    AiWorkLogExpansionStore& expansions;
    AiFileDiffCards fileDiffs;
    AiMermaidDiagramOpener& diagrams;
};

// The inputs the message body gives its work log.
struct AiWorkLogInputs {
    QString messageId;
    QList<AiChatTimelineItem> timeline;
    QList<AiActivityItem> activities;
    QString combinedThinking;
    // Passed down to every tile; no view here reads it.
    AiLiveCommandSessions liveCommandSessions;
    bool thinkingInProgress = false;
    bool streaming = false;
    std::optional<QDateTime> streamStart;
    QString summary;
};

class AiActivityFeedWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiActivityFeedWidget(AiWorkLogNeighbours neighbours, QWidget* parent = nullptr);

    void setInputs(const QList<AiActivityItem>& items, const AiLiveCommandSessions& sessions, bool streaming,
                   bool thinkingInProgress);
    // The slot keys in order, and a slot's content (a group or a card).
    QStringList slotKeys() const;
    QWidget* slotContent(const QString& key) const;

private:
    AiWorkLogNeighbours m_n;
    AiChatViewportLazyColumnWidget* m_column = nullptr;
};

class AiAgentActivityLogWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiAgentActivityLogWidget(AiWorkLogNeighbours neighbours, QWidget* parent = nullptr);

    void setInputs(const AiWorkLogInputs& inputs);
    QList<QWidget*> segments() const { return m_segments; }

private:
    AiWorkLogNeighbours m_n;
    QVBoxLayout* m_layout = nullptr;
    QList<QWidget*> m_segments;
    QList<int> m_segmentKinds; // the timeline item's alternative index per segment
};

class AiCollapsibleActivityLogWidget : public QWidget {
    Q_OBJECT
public:
    // `trailer`, when given, is shown under the log in both states.
    explicit AiCollapsibleActivityLogWidget(AiWorkLogNeighbours neighbours, QWidget* trailer = nullptr,
                                            QWidget* parent = nullptr);

    void setInputs(const AiWorkLogInputs& inputs);
    bool isCollapsed() const { return m_collapsed; }
    QString headerText() const;
    AiWorkLogClickRow& header() const { return *m_header; }
    AiAgentActivityLogWidget* timelineView() const { return m_log; }

Q_SIGNALS:
    // The user folded or unfolded the log: the message list stops holding
    // the view at its bottom.
    void userLayoutChanged();

private:
    void toggleCollapsed();
    void refresh();

    AiWorkLogNeighbours m_n;
    AiWorkLogInputs m_inputs;
    bool m_hasInputs = false;
    bool m_collapsed = true;
    AiWorkLogClickRow* m_header = nullptr;
    AiWorkLogText* m_headerText = nullptr;
    QWidget* m_chevron = nullptr;
    AiAgentActivityLogWidget* m_log = nullptr;
    QVBoxLayout* m_layout = nullptr;
};
