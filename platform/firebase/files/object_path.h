#pragma once
// Checks of the object and folder paths that reach the local file store, from
// the API and from download addresses alike. A path that passes holds no "."
// or ".." segment, no empty segment, no backslash and no control character, so
// it never names anything outside the store whatever it is joined to.

#include <QString>
#include <QStringList>

#include <optional>

namespace orvane::platform::firebase::files {

// The cloud limit on an object name.
inline constexpr int maxObjectPathBytes = 1024;

// Why `path` is not a valid object path, or none when it is.
std::optional<QString> objectPathProblem(const QString& path);

// The folder's base for prefix matching: "" for the top, otherwise the folder
// path with one trailing "/". None (and the problem) when it is not valid.
struct FolderBase {
    QString base;
    std::optional<QString> problem;
};
FolderBase folderBaseOf(const QString& folderPath);

// Why a listing page of `maxResults` entries is refused (1 to `most`), or none.
std::optional<QString> pageSizeProblem(int maxResults, int most);

// The object's last segment.
QString objectName(const QString& path);

} // namespace orvane::platform::firebase::files
