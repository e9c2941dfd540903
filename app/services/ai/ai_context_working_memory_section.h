#pragma once
// The chat's working memory (its stored map: "activeGoal", "editedPaths",
// "lastTouches", "facts", "constraints", "composerTargets", "openFilePath")
// as the section of the agent's task message that carries it forward.

#include <QString>
#include <QVariantMap>

namespace AiContextWorkingMemorySection {
// Empty for an empty memory, else the section headed
// "## Working memory (this Orvane chat — binding)".
QString formatPromptSection(const QVariantMap& memory);
} // namespace AiContextWorkingMemorySection
