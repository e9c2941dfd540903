#pragma once
// Tab paths of files outside the project: "@external:" followed by the
// normalised absolute path. The workbench session owns the encoding; the
// project path rules only recognise such paths and leave them alone.

#include <QString>

#include <optional>

class IdeExternalEditorPathHelper {
public:
    static constexpr const char* prefix = "@external:";
    // The absolute path an external tab path carries; none for other paths
    // or an empty rest.
    static std::optional<QString> decodeAbsolute(const QString& path);
    static QString encodeAbsolute(const QString& absolutePath)
    {
        return QLatin1String(prefix) + QString(absolutePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    }
    static bool isExternalEditorPath(const QString& path)
    {
        return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).startsWith(QLatin1String(prefix));
    }

    IdeExternalEditorPathHelper() = delete;
};
