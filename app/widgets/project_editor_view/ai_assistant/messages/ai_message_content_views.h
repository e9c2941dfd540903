#pragma once
// The entry views of a message's content. Each ends in the one assistant
// body (AiAssistantMessageBody) inside a shell that dims an excluded message:
//
//   AiCachedMessageContentWidget    a stored answer: its display model from
//                                   the display cache (parsed in the
//                                   background), "Loading message…" until it
//                                   is there, "Message unavailable" when the
//                                   parse failed; a cancelled or dropped
//                                   parse is asked for again after a frame;
//   AiStreamingMessageContentWidget the answer being produced, redrawn on
//                                   every refresh of the stream surface;
//   AiMessageContentWidget          a message given directly: a user message
//                                   goes to the user bubble.

#include "infra/async/generation.h"
#include "model/ai/parsed_ai_chat_display.h"
#include "model/message/message_model.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_message_body.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_interrupted_turn_recovery.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AiStreamingTurnSource;
class AiUserMessageContent;
class AiWorkLogText;
class DimOverlay;
class QVBoxLayout;

// The child at full opacity, or at 0.55 while dimmed: dimmed, an overlay
// paints the colour behind the shell over it (DimOverlay), so that a dimmed row
// paints as cheaply as any other.
class AiAssistantMessageShell : public QWidget {
    Q_OBJECT
public:
    static constexpr double dimmedOpacity = 0.55;

    explicit AiAssistantMessageShell(QWidget* parent = nullptr);
    void setChild(QWidget* child);
    void setDimmed(bool dimmed);
    bool isDimmed() const { return m_dimmed; }
    double opacity() const { return m_dimmed ? dimmedOpacity : 1.0; }

private:
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_child;
    DimOverlay* m_dim = nullptr;
    bool m_dimmed = false;
};

// "Loading message…" with a spinner, or "Message unavailable".
class AiLoadingAssistantMessagePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit AiLoadingAssistantMessagePlaceholder(bool loading, QWidget* parent = nullptr);
    QString text() const;
    bool showsSpinner() const { return m_spinner != nullptr; }

private:
    QWidget* m_spinner = nullptr;
    AiWorkLogText* m_text = nullptr;
};

struct AiCachedMessageInputs {
    MessageModel message;
    QString content;
    bool excludedFromContext = false;
    std::function<void()> onToggleContext;
    std::optional<AiInterruptedTurnRecovery> interruptedRecovery;
    bool showCompletedActions = false;
};

class AiCachedMessageContentWidget : public QWidget {
    Q_OBJECT
public:
    // Parses of the last messages of the chat go first.
    static constexpr int highPriorityTail = 6;

    AiCachedMessageContentWidget(const AiMessageViewServices& services, QWidget* parent = nullptr);

    void setInputs(const AiCachedMessageInputs& inputs);

    bool isLoading() const { return m_loading; }
    const std::optional<ParsedAiChatDisplay>& shownDisplay() const { return m_display; }
    // What the shell holds: the body, or the placeholder.
    AiAssistantMessageBody* body() const { return m_body; }
    AiLoadingAssistantMessagePlaceholder* placeholder() const { return m_placeholder; }
    AiAssistantMessageShell* shell() const { return m_shell; }
    // How often the shell's content was built (an unchanged key builds nothing).
    int buildCount() const { return m_builds; }

Q_SIGNALS:
    void userLayoutChanged();

private:
    void takeCached();
    void resolve();
    void showDisplay(const ParsedAiChatDisplay& display);
    void onCacheChanged();
    void build();
    QString buildKey() const;

    AiMessageViewServices m_services;
    AiCachedMessageInputs m_inputs;
    bool m_hasInputs = false;
    std::optional<ParsedAiChatDisplay> m_display;
    quint64 m_displayIdentity = 0; // raised each time another model is shown
    bool m_loading = false;
    Generation m_resolveGeneration;
    std::optional<QString> m_builtKey;
    int m_builds = 0;
    AiAssistantMessageShell* m_shell;
    QPointer<AiAssistantMessageBody> m_body;
    QPointer<AiLoadingAssistantMessagePlaceholder> m_placeholder;
};

class AiStreamingMessageContentWidget : public QWidget {
    Q_OBJECT
public:
    AiStreamingMessageContentWidget(const AiMessageViewServices& services, AiStreamingTurnSource& turn,
                                    QWidget* parent = nullptr);

    // The one placeholder message every streaming row shows.
    static const MessageModel& streamingPlaceholderMessage();
    // The model the body gets: an internal phase shows its label, no prose.
    static ParsedAiChatDisplay maskedDisplay(const ParsedAiChatDisplay& display, bool internalPhase,
                                             const QString& phaseLabel);

    // Null while no turn is busy or finishing.
    AiAssistantMessageBody* body() const { return m_body; }
    void redraw();

Q_SIGNALS:
    void userLayoutChanged();

private:
    void onVisibleStateChanged();

    AiMessageViewServices m_services;
    AiStreamingTurnSource& m_turn;
    AiAssistantMessageShell* m_shell;
    QPointer<AiAssistantMessageBody> m_body;
};

// A user message (with its failure and recovery) or an assistant message
// parsed on the spot.
struct AiMessageContentInputs {
    MessageModel message;
    QString content;
    bool failed = false;
    std::optional<QString> failureText;
    bool recoverable = false;
    QString retryLabel = QStringLiteral("Retry");
    std::function<void()> onRetry;
    std::function<void()> onEdit;
    std::function<void()> onDelete;
};

class AiMessageContentWidget : public QWidget {
    Q_OBJECT
public:
    AiMessageContentWidget(const AiMessageViewServices& services, const AiMessageContentInputs& inputs,
                           QWidget* parent = nullptr);

    AiUserMessageContent* userContent() const { return m_user; }
    AiAssistantMessageBody* body() const { return m_body; }

private:
    AiUserMessageContent* m_user = nullptr;
    AiAssistantMessageBody* m_body = nullptr;
};
