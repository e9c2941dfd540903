#pragma once
// A chat's rolling conversation summary: turns that dropped out of the context
// window are folded into the existing summary through a one-shot model run
// (mode "ask", 20 seconds at most), and by a deterministic digest when the run
// gives no text. The summary holds at most 12000 characters; when it grows
// past that, the oldest text is cut from the front so the newest turns stay.
// Folding many turns reads every assistant text in its context form; past the
// background threshold that reading runs on a worker, so a long chat's first
// summary does not stall the UI thread.

#include "model/ai/ai_vertex_usage.h"
#include "model/message/message_model.h"
#include "services/ai/models/ai_cursor_turn_model_params.h"
#include "services/ai/agent/cursor_meta_generate_service.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// The one-shot generation of the agent sidecar client, as the summary uses it.
class AiSummaryGeneration {
public:
    virtual ~AiSummaryGeneration() = default;
    // Never fails: a failed or timed-out run answers without text, with the
    // usage that arrived.
    virtual QCoro::Task<CursorMetaGenerateResult> generate(QString agentMode, QString modelId, QString workspaceRoot,
                                                           QString systemPrompt, QString userPrompt,
                                                           AiCursorTurnModelParams params,
                                                           std::chrono::milliseconds timeout) = 0;
};

// The application's generation: the agent runtime's CursorMetaGenerateService,
// which must outlive it.
class AiSummaryGenerationOfSidecar final : public AiSummaryGeneration {
public:
    explicit AiSummaryGenerationOfSidecar(CursorMetaGenerateService& service) : m_service(service) {}

    QCoro::Task<CursorMetaGenerateResult> generate(QString agentMode, QString modelId, QString workspaceRoot,
                                                   QString systemPrompt, QString userPrompt,
                                                   AiCursorTurnModelParams params,
                                                   std::chrono::milliseconds timeout) override;

private:
    CursorMetaGenerateService& m_service;
};

struct AiConversationSummary {
    QString summary;
    QString throughMessageId;
    std::optional<AiVertexUsage> usage;
};

class AiConversationSummaryHelper {
public:
    static constexpr qsizetype summaryLimit = 12000;
    static constexpr qsizetype digestLineLimit = 400;
    static constexpr std::chrono::milliseconds generationTimeout{20000};

    explicit AiConversationSummaryHelper(AiSummaryGeneration& generation) : m_generation(generation) {}

    // None without messages or without text to fold.
    QCoro::Task<std::optional<AiConversationSummary>> summarizeIncrementally(QString existingSummary,
                                                                           QList<MessageModel> messages,
                                                                           QString modelId, QString workspaceRoot,
                                                                           AiCursorTurnModelParams params);
    // The deterministic digest, without usage.
    static AiConversationSummary compactDeterministic(const QString& existingSummary,
                                                      const QList<MessageModel>& messages);
    // The same digest, made on a worker when the messages' texts reach the
    // background threshold.
    static QCoro::Task<AiConversationSummary> compactDeterministicInBackground(QString existingSummary,
                                                                             QList<MessageModel> messages);

    // "User:" / "Assistant:" blocks of the messages' texts (assistant texts
    // in their context form).
    static QString formatTranscript(const QList<MessageModel>& messages);
    // At most summaryLimit characters: a longer text keeps its end, after "…".
    static QString capSummary(const QString& text);
    static QString systemPrompt();
    // The bytes of the messages' texts, which decide whether folding them
    // moves to a worker.
    static qint64 textBytes(const QList<MessageModel>& messages);

private:
    static AiConversationSummary deterministicResult(const QString& existingSummary,
                                                     const QList<MessageModel>& messages,
                                                     std::optional<AiVertexUsage> usage);
    // The same digest, made on a worker when `bytes` (the messages' texts)
    // reach the background threshold.
    static QCoro::Task<AiConversationSummary> deterministicInBackground(QString existingSummary,
                                                                      QList<MessageModel> messages,
                                                                      std::optional<AiVertexUsage> usage, qint64 bytes);

    AiSummaryGeneration& m_generation;
};
