// Opens the Firebase console in the external browser.
#include "services/project/firebase_console_launcher_helper.h"

#include "infra/settings/app_settings.h"
#include "services/project/firebase_project_setup_helper.h"

#include <QDesktopServices>

namespace {

// Holds the one opener shared by the setter and openConsole. It starts empty, which means the
// desktop's browser is used.
FirebaseConsoleLauncherHelper::Opener& openerSlot()
{
    static FirebaseConsoleLauncherHelper::Opener opener;
    return opener;
}

} // namespace

QUrl FirebaseConsoleLauncherHelper::consoleUrl(const QString& firebaseProjectId)
{
    QString base = AppSettings::instance().value(QString::fromLatin1(SettingKey::firebaseConsoleUrl)).trimmed();
    // The paths below add their own "/", so a setting that ends in one would otherwise give
    // "//project/".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString id = firebaseProjectId.trimmed();
    if (id.isEmpty())
        return QUrl(base + QLatin1Char('/'));
    // Encoding keeps the id within one path segment: a "/" in it becomes "%2F" instead of starting
    // a new segment.
    return QUrl(base + QStringLiteral("/project/") + QString::fromLatin1(QUrl::toPercentEncoding(id))
                + QStringLiteral("/overview"));
}

void FirebaseConsoleLauncherHelper::setOpenerForTesting(Opener opener)
{
    openerSlot() = std::move(opener);
}

// The id is taken by value because loading the configuration may suspend before it is done.
QCoro::Task<bool> FirebaseConsoleLauncherHelper::openConsole(std::optional<QString> openProjectId)
{
    QString firebaseId;
    if (openProjectId && !openProjectId->trimmed().isEmpty()) {
        auto loading = FirebaseProjectSetupHelper::loadConfig(*openProjectId);
        // A project without a stored link leaves `firebaseId` empty, and consoleUrl then yields
        // the home page.
        if (const std::optional<FirebaseConfigModel> config = co_await loading)
            firebaseId = config->firebaseProjectId;
    }
    const QUrl url = consoleUrl(firebaseId);
    if (openerSlot())
        co_return openerSlot()(url);
    co_return QDesktopServices::openUrl(url);
}
