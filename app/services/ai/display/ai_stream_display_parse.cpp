/*
 * Shortens the text when asked, then hands it to the display parser with the request's files and
 * flags, and returns the display together with the updated diff cache.
 */
#include "services/ai/display/ai_stream_display_parse.h"

#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/conversations/ai_chat_history_slim_helper.h"

AiStreamDisplayParseResult parseAiChatDisplayForStream(const AiStreamDisplayParseRequest& request)
{
    AiStreamDisplayParseResult result;
    result.fileDiffCache = request.fileDiffCache;
    const QString text =
        request.slimForHistory ? AiChatHistorySlimHelper::slimForHistory(request.content) : request.content;
    AiChatDisplayHelper::ParseOptions options;
    options.existingFiles = request.existingFiles;
    options.fileBaselines = request.fileBaselines;
    // The parser fills the cache through this pointer, so it aims at the result's copy; the
    // request is const and keeps its own.
    options.fileDiffCache = &result.fileDiffCache;
    options.isStreaming = request.isStreaming;
    options.processLogOnly = false;
    options.projectTypeId = request.projectTypeId;
    result.display = AiChatDisplayHelper::parse(text, options);
    return result;
}
