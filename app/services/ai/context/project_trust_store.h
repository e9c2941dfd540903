#pragma once
// The user's answers to "may this project's own code run here?": project MCP
// servers, worktree setup hooks, local extensions, automatic installs and
// licence acceptance. An answer is kept per project and per item kind, for the
// exact content it was given for (the SHA-256 of the file or command list):
// changed content is a new question. Until an item is trusted it counts as
// absent. Answers live in the local key-value store.

#include <QByteArray>
#include <QString>

#include <optional>

class GetStorageHelper;

class ProjectTrustStore {
public:
    static constexpr const char* storageKey = "project_trust_v1";
    static inline const QString mcpServersKind = QStringLiteral("mcpServers");


    // Lower-case hex SHA-256.
    static QString digestOf(const QByteArray& content);

    // The recorded answer; none when the user was not asked yet.
    static std::optional<bool> answer(GetStorageHelper& storage, const QString& projectKey, const QString& kind, const QString& digest);
    static bool isTrusted(GetStorageHelper& storage, const QString& projectKey, const QString& kind, const QString& digest);
    static void record(GetStorageHelper& storage, const QString& projectKey, const QString& kind, const QString& digest, bool trusted);
    // Forgets every answer of the project (a deleted project).
    static void forgetProject(GetStorageHelper& storage, const QString& projectKey);

private:
    ProjectTrustStore() = default;
};
