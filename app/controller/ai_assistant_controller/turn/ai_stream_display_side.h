#pragma once
// What the stream display of a running turn needs of the turn's other parts:
// the context-usage chip's refresh, the tool timer of the stop path, and the
// catch-up of a run's logged events when its chat is shown again.

#include <QCoro/QCoroTask>

#include <QString>

class AiStreamDisplaySide {
public:
    virtual ~AiStreamDisplaySide() = default;
    // A light refresh of the context-usage chip (no full discovery).
    virtual void scheduleUsageChipRefresh() = 0;
    virtual void cancelPendingToolsTimer() = 0;
    // Applies the events the chat's run logged while the chat was not shown.
    virtual QCoro::Task<void> catchUpDurableEventsForTurn(QString chatId, QString projectId) = 0;
};
