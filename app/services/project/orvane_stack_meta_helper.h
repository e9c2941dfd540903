#pragma once
// The project's stack description for the coding agent (type, stack, verify
// command, web flavour), kept in ".orvane/stack-meta.json" of the project
// folder, and the file through which the agent finds the IDE's loopback bridge.
//
// The stack-meta file is one compact JSON object in a fixed member order
// followed by a line end; it is rewritten only when a stable field changes,
// so an unchanged project keeps its file untouched across turns; ".orvane"
// stays out of commits and the cloud copy (the scaffold's .gitignore,
// ProjectDiskSyncHelper::shouldIgnorePath). The bridge address carries the
// bridge's token, so it is kept out of the project, where the agent's
// commands and a commit of everything would reach it: one private file
// (0600) per project in a private folder (0700) of the program's data
// folder, named by the SHA-256 of the project's canonical path. The agent's
// sidecar is told that folder (ORVANE_AGENT_BRIDGE_FOLDER) and its commands
// never see it.
//
// The prompt overlays built from the model are in
// services/ai/orvane_stack_meta_overlays.h.

#include <QByteArray>
#include <QString>

#include <optional>

#include <nlohmann/json_fwd.hpp>

struct OrvaneStackMetaModel {
    QString projectTypeId;
    QString stack = QStringLiteral("flutter_app"); // "web", "flutter_game" or "flutter_app"
    QString verifyCommand = QStringLiteral("dart analyze");
    std::optional<QString> webFlavor; // "next", "static"; none for Flutter
    std::optional<QString> verifyBridgeUrl;

    bool isWeb() const { return stack == QLatin1String("web"); }

    // The members of the stack-meta file, in their order.
    nlohmann::ordered_json toStableJson() const;
    // The same and "verifyBridgeUrl" when set.
    nlohmann::ordered_json toJson() const;
    // Missing (or null) members take their defaults; every value is read
    // through its text form (a number as its digits, a boolean as true/false).
    static OrvaneStackMetaModel fromJson(const nlohmann::ordered_json& json);
    // Equal projectTypeId, stack, verifyCommand and webFlavor.
    bool sameStableFields(const OrvaneStackMetaModel& other) const;

    // The text of the stack-meta file: compact JSON and one line end.
    QByteArray stableFileText() const;
};

namespace OrvaneStackMetaHelper {

inline constexpr const char* relativePath = ".orvane/stack-meta.json";
// Where earlier versions kept the bridge address, inside the project.
inline constexpr const char* oldBridgeFileRelativePath = ".dart_tool/orvane_verify_bridge.json";

// Reads the file system (the Next.js test) and writes nothing.
OrvaneStackMetaModel resolve(const QString& projectRoot, const QString& projectTypeId,
                             const std::optional<QString>& verifyBridgeUrl = std::nullopt);
// Writes the stack-meta file, creating ".orvane" when missing. Throws on a
// write failure.
void write(const OrvaneStackMetaModel& meta, const QString& projectRoot);
// None when the file is missing, unreadable, not JSON or not an object.
std::optional<OrvaneStackMetaModel> read(const QString& projectRoot);
// Writes the file only when it is missing, unreadable or differs in a stable
// field; answers whether it wrote. Throws on a write failure.
bool ensureStableOnDisk(const OrvaneStackMetaModel& meta, const QString& projectRoot);
// The folder of the bridge files: "agent-bridge" in the program's data folder.
QString bridgeFolder();
// The bridge file of a project: bridgeFolder()/<SHA-256 of the canonical
// path of the root, in lowercase hex>.json (the cleaned path where the folder
// does not exist).
QString bridgeFilePath(const QString& projectRoot);
// {"verifyBridgeUrl": url} and a line end in bridgeFilePath, replacing
// earlier content; the folder is created when missing. A bridge file an
// earlier version left in the project is removed. A blank url writes
// nothing. Throws on a write failure.
void writeLocalBridgeUrl(const QString& projectRoot, const QString& url);

} // namespace OrvaneStackMetaHelper
