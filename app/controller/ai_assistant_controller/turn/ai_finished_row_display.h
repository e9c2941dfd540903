#pragma once
// The finished message row's display, made from the live display of its
// stream, so the row shows at the turn's end without a new parse.

#include "model/ai/parsed_ai_chat_display.h"
#include "model/message/message_model.h"

#include <QString>

class AiFinishedRowDisplay {
public:
    virtual ~AiFinishedRowDisplay() = default;
    // The live display sealed; parsed from the answer when it has no summary.
    virtual ParsedAiChatDisplay finishedRowDisplayFromLiveStream(const QString& messageId,
                                                                 const ParsedAiChatDisplay& display,
                                                                 const FileBaselines& baselines,
                                                                 const QString& answerText) = 0;
    // The baselines the row's file cards read.
    virtual FileBaselines fileBaselinesForDisplayCache(const QString& messageId, const FileBaselines& baselines) const = 0;
};
