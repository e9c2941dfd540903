#pragma once
// Recording an agent turn's failure on its chat's session: the raw code or
// text, and the message the chat panel shows for it. Stands in for the
// failure finish of the turn until that lands; its rule is the delivery
// helper's (a user-actionable text such as "no model configured" is kept).

#include "services/ai/ai_active_turn_session.h"
#include "services/ai/ai_cursor_delivery_helper.h"
#include "services/ai/ai_stream_handler.h"

namespace AiCursorComposerError {

inline void setCursorComposerError(AiActiveTurnSession& session, const QString& failure)
{
    session.composerErrorCode = failure;
    session.composerError =
        failure == AiStreamHandler::modelNotConfiguredText() ? failure : AiCursorDeliveryHelper::userMessageFor(failure);
}

} // namespace AiCursorComposerError
