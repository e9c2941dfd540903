#pragma once
// Where the display cache's background parses run. The cache hands a request
// over and is called back on the UI thread with the result or the failure;
// tests put a runner in its place that they finish by hand.

#include "services/ai/display/ai_stream_display_parse.h"

#include <exception>
#include <functional>
#include <optional>

class AiDisplayParseRunner {
public:
    // Exactly one of the two is set.
    using Done = std::function<void(std::optional<AiStreamDisplayParseResult> result, std::exception_ptr failure)>;

    virtual ~AiDisplayParseRunner() = default;
    // Parses `request` off the UI thread and calls `done` once, on the UI thread.
    virtual void run(AiStreamDisplayParseRequest request, Done done) = 0;

    // The application's runner: a background worker (BackgroundIsolateHelper,
    // forced, the content's length as the payload size).
    static AiDisplayParseRunner& background();
};
