#include "infra/logging/start_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Trace {
    bool enabled = false;
    long long originNs = 0;
    long long lastNs = 0;
};

Trace& trace()
{
    static Trace state = [] {
        Trace made;
        const char* value = std::getenv("ORVANE_START_TRACE");
        if (!value || !*value)
            return made;
        made.enabled = true;
        char* end = nullptr;
        const long long launch = std::strtoll(value, &end, 10);
        const long long now = nowNs();
        // A launch time from the future or from long ago is no launch time.
        const bool plausible = end && *end == '\0' && launch > 0 && launch <= now && now - launch < 60'000'000'000LL;
        made.originNs = plausible ? launch : now;
        made.lastNs = made.originNs;
        return made;
    }();
    return state;
}

} // namespace

namespace StartTrace {

bool enabled()
{
    return trace().enabled;
}

void mark(const char* label)
{
    Trace& state = trace();
    if (!state.enabled)
        return;
    const long long now = nowNs();
    std::fprintf(stderr, "start-trace %8.2f %7.2f %s\n", double(now - state.originNs) / 1e6,
                 double(now - state.lastNs) / 1e6, label);
    state.lastNs = now;
}

} // namespace StartTrace

namespace {

// Runs once this library's dependencies are loaded, linked and initialised,
// before its own static initialisers: what a trace's first mark measures.
[[gnu::constructor(101)]] void markLibrariesLoaded()
{
    StartTrace::mark("libraries-loaded");
}

} // namespace
