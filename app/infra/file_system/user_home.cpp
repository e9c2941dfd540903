/*
 * Takes the login name from the environment, looks its home up in the user database and falls back
 * to HOME only when that gives no path. The override is read on its own and plays no part in this
 * lookup. Nothing is cached, so each call reads the environment again.
 */
#include "infra/file_system/user_home.h"

#include <QByteArray>
#include <QFileInfo>

#include <pwd.h>
#include <sys/types.h>

namespace UserHome {
namespace {
std::optional<QString> passwdHome(const QString& name)
{
    const QByteArray login = name.toLocal8Bit();
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // For an unknown name the call returns 0 and leaves `found` null, so both are tested. The
    // strings of the entry lie in `buffer`, hence the copy into a QString before returning.
    if (getpwnam_r(login.constData(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_dir)
        return std::nullopt;
    return QString::fromLocal8Bit(found->pw_dir);
}
} // namespace

std::optional<QString> realUsername()
{
    QString name;
    // A USER that is set but empty still hides LOGNAME, and the result is then none.
    if (qEnvironmentVariableIsSet("USER"))
        name = qEnvironmentVariable("USER");
    else if (qEnvironmentVariableIsSet("LOGNAME"))
        name = qEnvironmentVariable("LOGNAME");
    if (name.isEmpty() || name.startsWith(QLatin1Char('_')))
        return std::nullopt;
    return name;
}

std::optional<QString> realUserHome()
{
    const std::optional<QString> name = realUsername();
    if (!name)
        return std::nullopt;
    std::optional<QString> home = passwdHome(*name);
    if (!home || home->isEmpty())
        home = qEnvironmentVariable("HOME");
    if (home->isEmpty() || !QFileInfo(*home).isDir())
        return std::nullopt;
    return home;
}

std::optional<QString> applicationHomeOverride()
{
    const QString root = qEnvironmentVariable("ORVANE_HOME").trimmed();
    if (root.isEmpty())
        return std::nullopt;
    return root;
}
} // namespace UserHome
