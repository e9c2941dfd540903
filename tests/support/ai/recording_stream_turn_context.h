#pragma once
// The stream events' context neighbour as a test sees it: what the agent
// announced and the usage merged, in order; no question is injected.

#include "controller/ai_assistant_controller/turn/ai_stream_event_neighbours.h"

#include <QList>
#include <QStringList>

class RecordingStreamTurnContext final : public AiStreamTurnContextSink {
public:
    QList<QStringList> announcedTools;
    QList<AiCursorUsage> mergedUsage;

    void agentToolsAnnounced(const AiTurnContext&, const QStringList& tools) override { announcedTools.append(tools); }
    void usageMerged(const AiTurnContext&, const AiCursorUsage& usage) override { mergedUsage.append(usage); }
    void maybeInjectQuestions(const AiTurnContext&, const CursorStreamEvent&) override {}
};
