#pragma once
// The program's logging categories, one per area. Each prints warnings and
// critical messages; its debug and info messages (traces of normal work) are
// off unless a rule turns them on, for example
//   QT_LOGGING_RULES="orvane.*=true"            everything
//   QT_LOGGING_RULES="orvane.account.debug=true" one area's traces
// Failures are warnings, so they reach the console by default; what a normal
// session does is debug or info, so it stays quiet.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAccount)  // orvane.account: sign-in, sessions, the user document
Q_DECLARE_LOGGING_CATEGORY(lcAi)       // orvane.ai: the assistant's turns and their delivery
Q_DECLARE_LOGGING_CATEGORY(lcAgent)    // orvane.ai.agent: the agent sidecar and its transport
Q_DECLARE_LOGGING_CATEGORY(lcSkills)   // orvane.ai.skills: skill packs and their sections
Q_DECLARE_LOGGING_CATEGORY(lcApp)      // orvane.app: start-up, configuration, the window
Q_DECLARE_LOGGING_CATEGORY(lcBilling)  // orvane.billing
Q_DECLARE_LOGGING_CATEGORY(lcEditor)   // orvane.editor: the editor, language services, the explorer
Q_DECLARE_LOGGING_CATEGORY(lcProject)  // orvane.project: projects on disk and in the cloud
Q_DECLARE_LOGGING_CATEGORY(lcPreview)  // orvane.preview: preview runs, their ports, devices and debug adapter
Q_DECLARE_LOGGING_CATEGORY(lcRemote)   // orvane.remote: the backend's documents, files and endpoints
