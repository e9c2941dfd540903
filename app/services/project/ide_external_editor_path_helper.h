#pragma once
// Tab paths of files outside the project: "@external:" followed by the
// normalised absolute path ("/" separators, no empty, "." or ".." segments).
// The workbench session owns the encoding; the project path rules only
// recognise such paths and leave them alone.

#include <QString>

#include <optional>

class IdeExternalEditorPathHelper {
public:
    static constexpr const char* prefix = "@external:";
    // The folder of the hosted package cache that holds the packages of the
    // public Dart package repository; it is named after the repository's host.
    static constexpr const char* hostedPackageCacheFolder = "pub.dev";

    // The absolute path an external tab path carries; none for other paths
    // or an empty rest.
    static std::optional<QString> decodeAbsolute(const QString& path);
    static QString encodeAbsolute(const QString& absolutePath);
    static bool isExternalEditorPath(const QString& path)
    {
        return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).startsWith(QLatin1String(prefix));
    }
    // The normal form of `path` lies strictly inside the normal form of `root`.
    static bool isUnderProjectRoot(const QString& path, const QString& root);
    // Files outside the project are named by language servers and saved
    // tabs; larger ones are not read.
    static constexpr qint64 maxTextFileBytes = 8 * 1024 * 1024;
    // The file's text as UTF-8; none when it is missing, not a regular file,
    // larger than maxTextFileBytes, unreadable or not UTF-8.
    static std::optional<QString> readTextFile(const QString& absolutePath);
    // The text of the path's tab: the file name, with the package folder in
    // front for a file of the hosted package cache.
    static QString tabLabelFor(const QString& path);

    IdeExternalEditorPathHelper() = delete;
};
