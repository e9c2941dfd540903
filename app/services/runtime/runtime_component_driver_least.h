#pragma once
// Least form of the components whose installers are not in this build yet
// (the Firebase command line, until its driver lands): ready and skipped, so a
// setup run never waits on them.

#include "services/runtime/runtime_component_drivers.h"

namespace RuntimeComponentDriverLeast {

inline const QString notBuiltDetail = QStringLiteral("Skipped — not built yet");

RuntimeComponentDriver notBuilt();

} // namespace RuntimeComponentDriverLeast
