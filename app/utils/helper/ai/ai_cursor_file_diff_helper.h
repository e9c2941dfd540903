#pragma once
// File-change cards of the agent's work log, read from the JSON payload of a
// file-diff block.

#include "model/ai/ai_activity_item.h"

#include <optional>

class AiCursorFileDiffHelper {
public:
    // None when the path is not an editable file path or the body is not a
    // JSON object. Missing contents are looked up in the baselines and the
    // current files.
    static std::optional<AiFileDiffActivity> activityFromFenceBody(const QString& body,
                                                                  const AiFileTextMap& existingFiles,
                                                                  const AiFileTextMap& fileBaselines,
                                                                  bool isStreaming, const QString& path);
};
