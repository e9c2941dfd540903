/*
 * Hands the steps of a foreground resync to the pieces that own them, looked up when a step is
 * called and not kept here. The sidecar check and the durable resume are started through
 * GuardedScope and not awaited, so their outcome does not reach the caller. The remaining steps
 * are plain calls into the pieces, and the two that need a turn find it by chat id first.
 */
#include "controller/ai_assistant_controller/start/ai_foreground_side_application.h"

#include "controller/ai_assistant_controller/project/ai_assistant_project_load.h"
#include "controller/ai_assistant_controller/context/ai_assistant_stream_display.h"
#include "controller/ai_assistant_controller/context/ai_assistant_turn_finish.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_parts.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_session_reset.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_transcript_loader.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/turn/ai_surface_notifier.h"
#include "controller/ai_assistant_controller/turn/ai_stream_event_neighbours.h"
#include "infra/async/event_loop_yield.h"
#include "infra/crash/guarded_scope.h"
#include "services/ai/tools/ai_runtime_launch_helper.h"

#include <QDebug>

// Returns without waiting for the health check, so a caller must not take the sidecar as ready
// once this call is back.
void AiForegroundSideOfController::checkSidecarAfterTimeAway(std::chrono::milliseconds away)
{
    qInfo().noquote() << QStringLiteral("ControllerAiAssistant.onAppLifecycleResumed: away %1 ms").arg(away.count());
    // A healthy sidecar is left alone, and so is one serving a protected turn.
    GuardedScope::start(AiRuntimeLaunchHelper::ensureHealthyAfterForeground(away));
}

void AiForegroundSideOfController::tryAutomaticDurableResume(const QString& chatId)
{
    GuardedScope::start(m_controller.projectLoad().tryAutoResumeDurableCheckpoint(chatId));
}

bool AiForegroundSideOfController::selectedChatHasOrphanUserTurn()
{
    return m_controller.delivery().selectedChatHasOrphanUserTurn();
}

void AiForegroundSideOfController::restoreRicherTranscript(const QString& chatId)
{
    m_controller.turnFinish().restoreRicherTranscriptFromSnapshot(chatId);
}

void AiForegroundSideOfController::catchUpVisibleStreamSurface(const QString& chatId)
{
    m_controller.streamDisplay().catchUpVisibleStreamSurface(chatId);
}

// A chat for which no session is found is left as it is; the display takes the session by
// reference, so the null test has to come first.
void AiForegroundSideOfController::ensureMinimumStreamingChrome(const QString& chatId)
{
    if (AiActiveTurnSession* session = m_controller.turns().turnOrNull(chatId))
        m_controller.streamDisplay().ensureMinimumStreamingChrome(*session);
}

void AiForegroundSideOfController::ensureSessionForOpenProject()
{
    m_controller.session().ensureSessionForOpenProject();
}

void AiForegroundSideOfController::loadMessagesForSelectedChat()
{
    m_controller.transcript().loadMessagesForSelectedChat();
}

void AiForegroundSideOfController::reconcileDeliveryStatuses()
{
    m_controller.delivery().reconcileAssistantDeliveryStatuses();
}

// An empty function is dropped here, since calling an empty std::function throws. A set one is
// moved on together with the lifetime object of m_controller, not with this side.
void AiForegroundSideOfController::requestFrame(std::function<void()> afterFrame)
{
    if (afterFrame)
        runAfterCurrentWork(&m_controller.lifetime(), std::move(afterFrame));
}

// The display patches by turn context and not by chat id, so the call runs inside runWithTurnSync,
// which supplies that context.
void AiForegroundSideOfController::patchLiveProcessLog(const QString& chatId)
{
    m_controller.turns().runWithTurnSync(chatId, [this](const AiTurnContext& context) {
        m_controller.streamDisplay().patchLiveProcessLog(context, true);
    });
}

void AiForegroundSideOfController::notifyStreamSurface()
{
    m_controller.streamSurface().notify();
}
