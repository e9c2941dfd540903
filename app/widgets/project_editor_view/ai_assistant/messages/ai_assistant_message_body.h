#pragma once
// The one layout of an assistant message. In a fixed order: the status
// steps, the work log (with the visible summary as its trailing child, or
// the summary alone), the design brief, the report, the diagrams, the
// critic findings, the question cards, the plan card, the action row and
// the feedback row.
//
// Streaming, each block sits behind a fingerprint so a refresh rebuilds only
// what changed, and a progress strip stands at the foot. Completed, the
// heavy blocks (everything after the summary) of a large message appear two
// frames after the light ones; a body whose identity changes (another
// message, form or text) defers them again.

#include "infra/async/generation.h"
#include "model/ai/parsed_ai_chat_display.h"
#include "model/ai/ai_live_command_session.h"
#include "model/message/message_model.h"
#include "services/ai/core/ai_turn_plan.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_interrupted_turn_recovery.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AiAssistantMessageActions;
class AiCollapsibleActivityLogWidget;
class AiMarkdownSummaryWidget;
class AiStatusStepsWidget;
class AiStreamSubtreeCacheWidget;
class AiTurnProgressStrip;
class QVBoxLayout;

struct AiAssistantMessageBodyInputs {
    MessageModel message;
    ParsedAiChatDisplay display;
    bool isStreaming = false;
    std::optional<QDateTime> streamStartedAt;
    QHash<QString, AiLiveCommandSession> liveCommandSessions;
    bool excludedFromContext = false;
    // Includes or excludes the message; without it there is no context button.
    std::function<void()> onToggleContext;
    std::optional<AiTurnPlan> activeTurnPlan;
    std::optional<AiTurnCriticResult> criticResult;
    // The turn's phase label, in place of the status label of the text.
    std::optional<QString> streamingLabelOverride;
    std::optional<AiInterruptedTurnRecovery> interruptedRecovery;
    bool showCompletedActions = false;
};

class AiAssistantMessageBody : public QWidget {
    Q_OBJECT
public:
    // A completed message defers its heavy blocks from these sizes on.
    static constexpr int heavyContentChars = 8000;
    static constexpr int heavySummaryChars = 1200;
    // More activities or timeline entries than this defer too.
    static constexpr int heavyItemCount = 8;
    static constexpr int inset = 14;

    AiAssistantMessageBody(const AiMessageViewServices& services, QWidget* parent = nullptr);

    void setInputs(const AiAssistantMessageBodyInputs& inputs);
    const AiAssistantMessageBodyInputs& inputs() const { return m_inputs; }

    // ---- the decisions of every build ----
    static QList<AiStatusStep> statusStepsFor(const AiAssistantMessageBodyInputs& inputs);
    static bool showsStatusSteps(const AiAssistantMessageBodyInputs& inputs, const QList<AiStatusStep>& steps);
    static bool showsWorkLog(const ParsedAiChatDisplay& display);
    static bool defersHeavyChrome(const AiAssistantMessageBodyInputs& inputs);
    static bool isSameBody(const AiAssistantMessageBodyInputs& before, const AiAssistantMessageBodyInputs& after);

    bool isHeavyChromeReady() const { return m_heavyReady; }
    // The blocks shown, top to bottom: "status", "worklog", "summary",
    // "artifacts", "designBrief", "report", "diagram", "critic", "question",
    // "plan", "actions", "feedback", "progress".
    QStringList shownBlocks() const { return m_shownBlocks; }
    AiStatusStepsWidget* statusStepsView() const { return m_statusSteps; }
    AiCollapsibleActivityLogWidget* workLogView() const { return m_workLog; }
    // The summary shown, inside the work log or on its own; null when none.
    AiMarkdownSummaryWidget* summaryView() const;
    AiTurnProgressStrip* progressStrip() const { return m_strip; }
    AiAssistantMessageActions* actionsView() const { return m_actions; }
    // How often each streaming block was rebuilt ("status", "worklog", "summary", "artifacts").
    int rebuildCount(const QString& block) const;

Q_SIGNALS:
    // The user folded or unfolded the work log.
    void userLayoutChanged();

private:
    void scheduleHeavyChrome();
    void refresh();
    void layOutStreaming(const QList<AiStatusStep>& steps, bool showStatus, bool showLog, bool leadIn);
    void layOutCompleted(const QList<AiStatusStep>& steps, bool showStatus, bool showLog, bool leadIn);
    void placeLightBlocks(const QList<AiStatusStep>& steps, bool showStatus, bool showLog, bool leadIn,
                          bool streaming);
    void place(QWidget* block, const QString& name, int gapAbove = 0);
    void showUnlaidOut(QWidget* block) const;
    void clearLayout();
    void rebuildArtifacts(QWidget* box);
    void rebuildQuestions();
    void rebuildHeavy();

    AiMessageViewServices m_services;
    AiAssistantMessageBodyInputs m_inputs;
    bool m_hasInputs = false;
    bool m_heavyReady = false;
    Generation m_heavyGeneration;
    QVBoxLayout* m_layout;
    QStringList m_shownBlocks;

    // The blocks, each made the first time it shows (null before).
    AiStreamSubtreeCacheWidget* statusBlock();
    AiStreamSubtreeCacheWidget* workLogBlock();
    AiStreamSubtreeCacheWidget* summaryBlock();
    AiStreamSubtreeCacheWidget* artifactsBlock();
    QWidget* questionsBlock();
    QWidget* heavyBlock();
    QWidget* stripBlock();
    QList<AiStreamSubtreeCacheWidget*> caches() const;

    AiStreamSubtreeCacheWidget* m_statusCache = nullptr;
    AiStatusStepsWidget* m_statusSteps = nullptr;
    AiStreamSubtreeCacheWidget* m_workLogCache = nullptr;
    AiCollapsibleActivityLogWidget* m_workLog = nullptr;
    QWidget* m_trailer = nullptr;
    AiStreamSubtreeCacheWidget* m_trailerSummaryCache = nullptr;
    AiMarkdownSummaryWidget* m_trailerSummary = nullptr;
    AiStreamSubtreeCacheWidget* m_summaryCache = nullptr;
    AiMarkdownSummaryWidget* m_summary = nullptr;
    AiStreamSubtreeCacheWidget* m_artifactsCache = nullptr;
    QWidget* m_questions = nullptr;
    QList<AiQuestionPrompt> m_questionsShown;
    QString m_questionsMessageId;
    QWidget* m_heavy = nullptr;
    QWidget* m_stripInset = nullptr;
    AiTurnProgressStrip* m_strip = nullptr;
    AiAssistantMessageActions* m_actions = nullptr;
};
