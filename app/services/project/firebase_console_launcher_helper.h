#pragma once
// Opens the Firebase console in the external browser: on the overview of the
// open project's linked Firebase project when it has one, else on the
// console's home page. The console's address is the setting
// "firebaseConsoleUrl".

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class FirebaseConsoleLauncherHelper {
public:
    using Opener = std::function<bool(const QUrl&)>;

    // `openProjectId` is the project open in the editor, none when none is.
    // Whether the browser could be opened.
    static QCoro::Task<bool> openConsole(std::optional<QString> openProjectId);
    // The page for a linked Firebase project id (home when blank).
    static QUrl consoleUrl(const QString& firebaseProjectId);
    // Null restores the desktop's browser (tests).
    static void setOpenerForTesting(Opener opener);

    FirebaseConsoleLauncherHelper() = delete;
};
