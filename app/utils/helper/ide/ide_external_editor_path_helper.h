#pragma once
// Tab paths of files outside the project: "@external:" followed by the
// normalised absolute path.

#include <QString>

#include <optional>

class IdeExternalEditorPathHelper {
public:
    static constexpr const char* prefix = "@external:";
    // The absolute path an external tab path carries; none for other paths
    // or an empty rest.
    static std::optional<QString> decodeAbsolute(const QString& path);

    IdeExternalEditorPathHelper() = delete;
};
