#pragma once
// Starts the editor core once for a test program that is not about start-up.

#include "kernels/text_store/editor_core_bridge.h"

inline void ensureEditorCoreStarted()
{
    static const bool started = [] {
        try {
            EditorCoreBridge::init().waitForFinished();
        } catch (const EditorCoreAlreadyInitializedError&) {
        }
        return true;
    }();
    (void)started;
}
