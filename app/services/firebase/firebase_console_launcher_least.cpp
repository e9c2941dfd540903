#include "services/firebase/firebase_console_launcher_least.h"

#include <QDesktopServices>
#include <QUrl>

namespace FirebaseConsoleLauncherLeast {

bool openConsole()
{
    return QDesktopServices::openUrl(QUrl(consoleStartPage));
}

} // namespace FirebaseConsoleLauncherLeast
