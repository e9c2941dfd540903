#pragma once
// The self-contained input and output of one background parse of an assistant
// message. A request is copied to the worker and shares nothing with its
// sender; the parse is a pure function of it.

#include "model/ai/ai_activity_item.h"
#include "model/ai/parsed_ai_chat_display.h"

#include <QString>

#include <optional>

struct AiStreamDisplayParseRequest {
    QString content;
    AiFileTextMap existingFiles;
    AiFileTextMap fileBaselines;
    std::optional<QString> projectTypeId;
    // Read and filled by the parse (on its own copy).
    AiFileDiffCache fileDiffCache;
    bool isStreaming = false;
    // Shorten the stored text first (a history message, not a live one).
    bool slimForHistory = false;
};

struct AiStreamDisplayParseResult {
    ParsedAiChatDisplay display;
    // The request's file diff cache as the parse left it.
    AiFileDiffCache fileDiffCache;
};

// Runs on a background worker (or anywhere): never touches shared state.
AiStreamDisplayParseResult parseAiChatDisplayForStream(const AiStreamDisplayParseRequest& request);
