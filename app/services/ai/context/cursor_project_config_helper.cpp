// The project's MCP server configuration.
#include "services/ai/context/cursor_project_config_helper.h"

#include "services/ai/context/project_trust_store.h"
#include "infra/json/json_variant.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

namespace {
constexpr qint64 maxConfigBytes = 4 * 1024 * 1024;

QStringList candidates(const QString& root)
{
    return {root + QStringLiteral("/.cursor/mcp.json"), root + QStringLiteral("/mcp.json")};
}

// Gives nothing for a missing path, a folder, an unreadable file or one above the limit. An empty
// file still yields empty bytes, so configFiles lists it.
std::optional<QByteArray> readSmall(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > maxConfigBytes)
        return std::nullopt;
    return file.readAll();
}
} // namespace

// Resolving links and relative parts gives one folder one key however it is spelled.
// canonicalFilePath() is empty for a path that does not exist, hence the fallback to the trimmed
// text.
QString CursorProjectConfigHelper::trustKey(const QString& projectRoot)
{
    const QString canonical = QFileInfo(projectRoot.trimmed()).canonicalFilePath();
    return canonical.isEmpty() ? projectRoot.trimmed() : canonical;
}

// Lists files whether or not they are trusted or parse. Reading and digesting must stay the same
// as in loadSync, or a consent recorded for these digests would not match there.
QList<CursorProjectConfigFile> CursorProjectConfigHelper::configFiles(const QString& projectRoot)
{
    const QString root = projectRoot.trimmed();
    QList<CursorProjectConfigFile> files;
    if (root.isEmpty())
        return files;
    for (const QString& path : candidates(root))
        if (const auto bytes = readSmall(path))
            files.append({path, ProjectTrustStore::digestOf(*bytes)});
    return files;
}

CursorProjectConfig CursorProjectConfigHelper::loadSync(GetStorageHelper& storage, const QString& projectRoot)
{
    const QString root = projectRoot.trimmed();
    CursorProjectConfig config;
    if (root.isEmpty())
        return config;
    const QString key = trustKey(root);
    for (const QString& path : candidates(root)) {
        const auto bytes = readSmall(path);
        if (!bytes)
            continue;
        // The digest comes from the very bytes parsed below, not from a second read, so the
        // content checked is the content used. Any edit changes the digest and needs a new
        // consent.
        if (!ProjectTrustStore::isTrusted(storage, key, ProjectTrustStore::mcpServersKind, ProjectTrustStore::digestOf(*bytes)))
            continue;
        try {
            const nlohmann::ordered_json json = nlohmann::ordered_json::parse(bytes->constBegin(), bytes->constEnd());
            // The contains() test must come first: operator[] on a const json object requires the
            // key to exist.
            if (!json.is_object() || !json.contains("mcpServers") || !json["mcpServers"].is_object())
                continue;
            const QVariantMap servers = JsonVariant::fromJson(json["mcpServers"]).toMap();
            for (auto it = servers.begin(); it != servers.end(); ++it)
                config.mcpServers.insert(it.key(), it.value());
        } catch (...) {
            // Malformed JSON skips this file alone; the other candidate is still read.
            continue;
        }
    }
    // Set for any non-blank root, even when no file contributed a server; a blank root returned
    // earlier with an empty list.
    config.settingSources = {QStringLiteral("project")};
    return config;
}

// Awaits nothing: the file reads run in the calling thread.
QCoro::Task<CursorProjectConfig> CursorProjectConfigHelper::load(GetStorageHelper& storage, QString projectRoot)
{
    co_return loadSync(storage, projectRoot);
}
