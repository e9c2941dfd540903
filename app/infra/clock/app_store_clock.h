#pragma once
// The document store's clock, driven by AppClock: server timestamps, injected
// delays and the store's polling follow whatever clock is installed (a test's
// manual clock included).

#include <memory>

namespace orvane::platform::firebase {
class StoreClock;
}

std::shared_ptr<orvane::platform::firebase::StoreClock> appStoreClock();
