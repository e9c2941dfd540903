#pragma once
// Whether the running turn is a design-polish continuation (a follow-up pass
// the assistant starts by itself after a turn that changed the design), which
// the transcript shows as an internal phase.
//
// Least behaviour until the design-polish pass lands: no turn is one.

namespace AiDesignPolishLeast {
inline bool isContinuation()
{
    return false;
}
} // namespace AiDesignPolishLeast
