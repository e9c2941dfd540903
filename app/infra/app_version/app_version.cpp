/*
 * Decides whether an installation is too old by turning both version texts into three numbers and
 * comparing them from the left.
 */
#include "infra/app_version/app_version.h"

#include <QCoreApplication>

AppVersion& AppVersion::instance()
{
    static AppVersion version;
    return version;
}

QString AppVersion::currentVersion() const
{
    return QCoreApplication::applicationVersion();
}

bool AppVersion::isUpdateRequired(const QString& current, const QString& required)
{
    const Numbers have = parseVersion(current);
    const Numbers need = parseVersion(required);
    // The first difference decides: 2.0.5 against 2.1.0 stops at 0 < 1 and needs an update,
    // whatever follows. Equal versions need none.
    for (std::size_t i = 0; i < have.size(); ++i)
        if (have[i] != need[i])
            return have[i] < need[i];
    return false;
}

bool AppVersion::shouldUpdate(const QString& requiredVersion) const
{
    return isUpdateRequired(currentVersion(), requiredVersion);
}

AppVersion::Numbers AppVersion::parseVersion(const QString& version)
{
    constexpr Numbers fallback{1, 0, 0};
    const QString trimmed = version.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    Numbers numbers{0, 0, 0};
    const QStringList parts = trimmed.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const int value = parts.at(i).toInt(&ok, 10);
        if (!ok)
            return fallback;
        if (i < qsizetype(numbers.size()))
            numbers[std::size_t(i)] = value;
    }
    return numbers;
}
