#pragma once
// What the streaming row needs of the chat shown's running turn: whether it
// is busy or finishing, its live display model, phase label, start time,
// plan and critic result. `changed` says the chat's visible state moved on
// (busy, finishing, plan, critic); `surfaceChanged` is the stream surface's
// refresh. The assistant's form lives in
// ai_streaming_turn_source_app.cpp; tests use their own.

#include "model/ai/ai_live_command_session.h"
#include "model/ai/parsed_ai_chat_display.h"
#include "services/ai/core/ai_turn_plan.h"

#include <QDateTime>
#include <QHash>
#include <QObject>

#include <optional>

class AiStreamingTurnSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isSelectedChatTurnBusy() const = 0;
    virtual bool isSelectedChatTurnFinishing() const = 0;
    // The live display model of the turn; none before its first refresh.
    virtual std::optional<ParsedAiChatDisplay> streamDisplay() const = 0;
    virtual std::optional<QString> streamingStatusLabel() const = 0;
    // An internal phase (or a design-polish continuation) of the turn: nothing
    // of the text is shown as the answer.
    virtual bool isInternalTurnPhase() const = 0;
    virtual std::optional<QDateTime> streamStartedAt() const = 0;
    virtual QHash<QString, AiLiveCommandSession> liveCommandSessions() const = 0;
    virtual std::optional<AiTurnPlan> activeTurnPlan() const = 0;
    virtual std::optional<AiTurnCriticResult> activeTurnCriticResult() const = 0;

Q_SIGNALS:
    void changed();
    void surfaceChanged();
};
