/*
 * Turns a stored map into a library entry and back, and derives the paths and labels shown for it.
 * Reading is strict for texts, which throw on a wrong type, but lenient for the size and the build
 * date, which fall back to 0 and to the current time. The path check accepts just the staging and
 * library folders, and libraryStoragePath() passes an entry's path through it before giving it
 * out. The selection label is put together from the size and host helpers.
 */
#include "model/release/app_release_library_artifact_model.h"

#include "infra/json/json_variant.h"

#include <nlohmann/json.hpp>

#include <QFileInfo>

#include <cmath>
#include <stdexcept>

namespace {

// Just an absent or null value takes the fallback. A stored empty text is kept, so an empty
// builtByDisplayName does not become "Admin".
QString textField(const QVariantMap& map, const char* key, const QString& missing = {})
{
    const QVariant value = map.value(QLatin1String(key));
    if (!value.isValid() || value.isNull())
        return missing;
    // Checked before converting, because QVariant would turn a number into text without complaint
    // and hide the wrong type.
    if (value.typeId() != QMetaType::QString)
        throw std::invalid_argument(std::string("library field ") + key + " is not a text");
    return value.toString();
}

} // namespace

qint64 AppReleaseLibraryArtifactModel::readInt(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        // Truncates toward zero: 12.9 gives 12 and -12.9 gives -12. NaN and the infinities have no
        // integer value, and casting them is undefined, so they become 0.
        return std::isfinite(value.toDouble()) ? qint64(std::trunc(value.toDouble())) : 0;
    default:
        break;
    }
    bool ok = false;
    // The whole trimmed text must be an integer: " 1024 " gives 1024, while "12.5" gives 0. A
    // missing value arrives here as an empty text and also gives 0.
    const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
}

QDateTime AppReleaseLibraryArtifactModel::readDate(const QVariant& value)
{
    // A date held as text is not parsed and gives the current time. Two reads of one map without a
    // usable date can therefore differ in builtAt, and so compare unequal.
    if (value.typeId() == QMetaType::QDateTime && value.toDateTime().isValid())
        return value.toDateTime().toUTC();
    return QDateTime::currentDateTimeUtc();
}

AppReleaseLibraryArtifactModel AppReleaseLibraryArtifactModel::fromMap(const QVariantMap& map)
{
    AppReleaseLibraryArtifactModel entry;
    entry.uid = textField(map, "uid");
    entry.platform = textField(map, "platform");
    entry.version = textField(map, "version");
    entry.fileName = textField(map, "fileName");
    entry.storagePath = textField(map, "storagePath");
    entry.sizeBytes = readInt(map.value(QStringLiteral("sizeBytes")));
    entry.builtAt = readDate(map.value(QStringLiteral("builtAt")));
    entry.builtByUid = textField(map, "builtByUid");
    entry.builtByDisplayName = textField(map, "builtByDisplayName", QStringLiteral("Admin"));
    entry.hostLabel = textField(map, "hostLabel", QStringLiteral("other"));
    return entry;
}

QVariantMap AppReleaseLibraryArtifactModel::toMap() const
{
    // The date stays a QDateTime so that readDate() can take it back. The uid is left out, so an
    // entry read from this map has an empty one unless the caller adds it.
    return {{QStringLiteral("platform"), platform},       {QStringLiteral("version"), version},
            {QStringLiteral("fileName"), fileName},       {QStringLiteral("storagePath"), storagePath},
            {QStringLiteral("sizeBytes"), sizeBytes},     {QStringLiteral("builtAt"), builtAt},
            {QStringLiteral("builtByUid"), builtByUid},   {QStringLiteral("builtByDisplayName"), builtByDisplayName},
            {QStringLiteral("hostLabel"), hostLabel}};
}

QString AppReleaseLibraryArtifactModel::toText() const
{
    QVariantMap map = toMap();
    // Replaces the date in this copy alone with ISO text including milliseconds; the entry keeps
    // its QDateTime.
    map.insert(QStringLiteral("builtAt"), builtAt.toString(Qt::ISODateWithMs));
    return QString::fromStdString(JsonVariant::toJson(map).dump());
}

bool AppReleaseLibraryHelper::isAllowedInstallerSourcePath(const QString& raw)
{
    QString path = raw.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Two dots are refused anywhere, even inside a name such as "a..b.exe", so a path cannot climb
    // out of its folder.
    if (path.isEmpty() || path.contains(QLatin1String("..")))
        return false;
    // The slash is part of the comparison: without it "AppReleases/library2/x" would pass as being
    // in the library.
    return path.startsWith(stagingPrefix + QLatin1Char('/')) || path.startsWith(libraryPrefix + QLatin1Char('/'));
}

QString AppReleaseLibraryHelper::storagePath(const QString& id, const QString& fileName, const QString& platform)
{
    // Keeps just the last component of the file name: "build/App.dmg" for id "42" on "mac" gives
    // "AppReleases/library/mac/42/App.dmg".
    return libraryPrefix + QLatin1Char('/') + platform + QLatin1Char('/') + id + QLatin1Char('/')
        + QFileInfo(fileName.trimmed()).fileName();
}

QString AppReleaseLibraryHelper::hostWord(const QString& hostLabel)
{
    if (hostLabel == QLatin1String("linux"))
        return QStringLiteral("Linux");
    if (hostLabel == QLatin1String("macos"))
        return QStringLiteral("Mac");
    if (hostLabel == QLatin1String("windows"))
        return QStringLiteral("Windows");
    return QStringLiteral("Other");
}

QString AppReleaseLibraryHelper::formatSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    // Rounds half up to whole kilobytes: 1536 bytes are 1.5 and show as "2 KB". From 1048576 bytes
    // on, the size is in megabytes with one decimal, so 1572864 shows as "1.5 MB".
    if (bytes < 1048576)
        return QString::number(qint64(std::floor(double(bytes) / 1024.0 + 0.5))) + QStringLiteral(" KB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QString AppReleaseLibraryHelper::selectionLabel(const AppReleaseLibraryArtifactModel& entry)
{
    const QString version = entry.version.trimmed();
    // An entry with a blank version is shown by its file name instead.
    return (version.isEmpty() ? entry.fileName : version) + QStringLiteral(" · ") + formatSize(entry.sizeBytes)
        + QStringLiteral(" · In library · Built on ") + hostWord(entry.hostLabel);
}

std::optional<QString> AppReleaseLibraryHelper::libraryStoragePath(const AppReleaseLibraryArtifactModel& entry)
{
    const QString path = entry.storagePath.trimmed();
    if (path.isEmpty() || !isAllowedInstallerSourcePath(path))
        return std::nullopt;
    // Returns the trimmed text as stored: the slash conversion in the check works on its own copy.
    return path;
}
