#pragma once
// One stored installer of the release library ("Product/Releases/Library"),
// and the helpers for its file-store paths and labels.

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

struct AppReleaseLibraryArtifactModel {
    QString uid;
    // "mac": this desktop's installer slot (the self-update's remote
    // configuration keys name it so too); "windows" for the other desktop.
    QString platform;
    QString version;
    QString fileName;
    QString storagePath;
    qint64 sizeBytes = 0;
    QDateTime builtAt;
    QString builtByUid;
    QString builtByDisplayName = QStringLiteral("Admin");
    QString hostLabel = QStringLiteral("other");

    bool isMacInstaller() const { return platform == QLatin1String("mac"); }

    // Throws std::invalid_argument for a text field that holds another type.
    static AppReleaseLibraryArtifactModel fromMap(const QVariantMap& map);
    // The nine stored fields (no uid).
    QVariantMap toMap() const;
    QString toText() const;

    // An integer as is, a real truncated, a text parsed; 0 otherwise.
    static qint64 readInt(const QVariant& value);
    // A timestamp as its instant; anything else is now.
    static QDateTime readDate(const QVariant& value);

    bool operator==(const AppReleaseLibraryArtifactModel&) const = default;
};

namespace AppReleaseLibraryHelper {
inline const QString libraryPrefix = QStringLiteral("AppReleases/library");
inline const QString stagingPrefix = QStringLiteral("AppReleases/staging");
inline const QString collectionPath = QStringLiteral("Product/Releases/Library");

// Not empty, no "..", and below one of the two prefixes ("\" read as "/").
bool isAllowedInstallerSourcePath(const QString& path);
QString storagePath(const QString& id, const QString& fileName, const QString& platform);
// "1.4.2 · 96.3 MB · In library · Built on Linux" (host "linux"; "macos": Mac,
// "windows": Windows, else Other)
QString selectionLabel(const AppReleaseLibraryArtifactModel& entry);
QString hostWord(const QString& hostLabel);
QString formatSize(qint64 bytes);
// The entry's trimmed storage path when it is allowed, else none.
std::optional<QString> libraryStoragePath(const AppReleaseLibraryArtifactModel& entry);
} // namespace AppReleaseLibraryHelper
