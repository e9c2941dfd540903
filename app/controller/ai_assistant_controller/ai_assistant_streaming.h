#pragma once
// The assistant's in-memory copies of the project's files. Stand-in until the
// turn engine lands: the assistant keeps no copies yet, so an update has
// nothing to change.

#include <QString>

namespace AiAssistantStreaming {

inline void updateFileContentLocal(const QString& content, const QString& path, bool notify = true,
                                   bool invalidateContext = true)
{
    (void)content, (void)path, (void)notify, (void)invalidateContext;
}

} // namespace AiAssistantStreaming
