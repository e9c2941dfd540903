/*
 * Runs each display parse as a guarded coroutine that awaits the background worker and then hands
 * the callback either the result or the caught exception.
 */
#include "services/ai/display/ai_display_parse_runner.h"

#include "infra/background/background_isolate_helper.h"
#include "infra/crash/guarded_scope.h"

namespace {

class BackgroundDisplayParseRunner final : public AiDisplayParseRunner {
public:
    void run(AiStreamDisplayParseRequest request, Done done) override
    {
        GuardedScope::start(parseOnWorker(std::move(request), std::move(done)));
    }

private:
    // The parameters are taken by value so that they live in the coroutine's frame after run() has
    // returned.
    static QCoro::Task<void> parseOnWorker(AiStreamDisplayParseRequest request, Done done)
    {
        std::optional<AiStreamDisplayParseResult> result;
        std::exception_ptr failure;
        try {
            BackgroundIsolateHelper::RunOptions options;
            options.force = true;
            // Must be read before the request is moved into the worker call.
            options.payloadBytes = request.content.size();
            auto parse = BackgroundIsolateHelper::run(&parseAiChatDisplayForStream, std::move(request),
                                                                 options);
            result.emplace(co_await parse);
        } catch (...) {
            failure = std::current_exception();
        }
        // Outside the try block, so an exception from the callback is not taken for a parse
        // failure and does not call it again.
        done(std::move(result), failure);
    }
};

} // namespace

AiDisplayParseRunner& AiDisplayParseRunner::background()
{
    static BackgroundDisplayParseRunner runner;
    return runner;
}
