#pragma once
// The prompt overlays a turn appends to the agent's task message for the
// project's stack: web stack, Flutter Firebase, Firebase scope and IDE
// features. An empty text means nothing to add.

#include "services/project/orvane_stack_meta_helper.h"

#include <QString>

#include <optional>

struct IntegrationBindingModel;

namespace OrvaneStackMetaHelper {

// Empty unless the stack is "web".
QString webStackAgentOverlay(const OrvaneStackMetaModel& meta);
// Empty for a web stack.
QString flutterFirebaseAgentOverlay(const OrvaneStackMetaModel& meta);
// Never empty: the bound project, or the rules until one is linked.
QString firebaseProjectScopeOverlay(const std::optional<IntegrationBindingModel>& binding);
// Empty for a web stack.
QString orvaneBuilderIdeFeaturesOverlay(const OrvaneStackMetaModel& meta);

// The task message followed by the non-empty overlays in the order above,
// each after an empty line.
QString appendAgentOverlays(const QString& taskMessage, const OrvaneStackMetaModel& meta,
                            const std::optional<IntegrationBindingModel>& binding);

} // namespace OrvaneStackMetaHelper
