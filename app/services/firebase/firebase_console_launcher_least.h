#pragma once
// Least form of the Firebase console launcher until the Firebase project link
// lands: no project has a stored link yet, so the console opens on its start
// page in the browser (what the launcher does for a project without a link).

#include <QString>

namespace FirebaseConsoleLauncherLeast {
inline const QString consoleStartPage = QStringLiteral("https://console.firebase.google.com/");
// Whether the browser could be opened.
bool openConsole();
} // namespace FirebaseConsoleLauncherLeast
