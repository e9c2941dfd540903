#pragma once
// The project's stack description for the assistant, kept in
// ".orvane/stack-meta.json" of the project folder. The skills issue owns the
// full set (overlays, bridge file, stable-on-disk check); the scaffold needs
// resolve and write.

#include <QByteArray>
#include <QString>

#include <optional>

struct OrvaneStackMetaModel {
    QString projectTypeId;
    QString stack;         // "web", "flutter_game" or "flutter_app"
    QString verifyCommand; // the command that checks the project builds
    std::optional<QString> webFlavor; // "next", "static"; none for Flutter
    std::optional<QString> verifyBridgeUrl;

    // JSON text followed by a line break.
    QByteArray toJson() const;
};

namespace OrvaneStackMetaHelper {

inline constexpr const char* relativePath = ".orvane/stack-meta.json";

OrvaneStackMetaModel resolve(const QString& projectFolder, const QString& projectTypeId,
                             const std::optional<QString>& verifyBridgeUrl = std::nullopt);
// Throws on a write failure.
void write(const OrvaneStackMetaModel& meta, const QString& projectFolder);

inline constexpr const char* bridgeFileRelativePath = ".dart_tool/orvane_verify_bridge.json";
// The file through which the agent finds the IDE's loopback bridge:
// {"verifyBridgeUrl": url} and a line end, its folder created when missing.
// A blank url writes nothing. Throws on a write failure.
void writeLocalBridgeUrl(const QString& projectRoot, const QString& url);

} // namespace OrvaneStackMetaHelper
