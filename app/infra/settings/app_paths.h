#pragma once
// The application's folders. ORVANE_HOME, when set, puts every one of them below
// that folder (tests point it at a temporary folder); otherwise they are the
// platform's standard locations.

#include <QString>

namespace AppPaths {
QString dataDir();       // application data: local databases, key-value store, logs
QString configDir();     // settings.json
QString documentsDir();  // the user's documents folder (profile photo, exports)
QString cacheDir();
QString tempDir();
// Files that live only while the program runs (the agent sidecar's socket):
// ORVANE_HOME/run, otherwise a folder of the program in the user's runtime
// folder; empty when the platform has none.
QString runtimeDir();
// Creates the folder with its parents when missing; returns false on failure.
bool ensureDir(const QString& path);
} // namespace AppPaths
