#pragma once
// Runs a control's tap callback safely from its tap surface.

#include <functional>

namespace OrvaneTap {

// Runs a copy: the callback may replace or destroy its owner's copy.
inline void run(const std::function<void()>& onTap)
{
    if (onTap) {
        const std::function<void()> callback = onTap;
        callback();
    }
}

} // namespace OrvaneTap
