#pragma once
// The Firebase command line's MCP server as the agent gets it for a project
// linked to Firebase, and the binding's identity after a sign-in.
//
// The server is the Firebase command line this program runs everywhere else
// (an installed `firebase`, else the managed copy of the pinned version),
// started as `firebase mcp --dir <project folder>` with FIREBASE_PROJECT set
// to the linked project; nothing is fetched at send time.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

class FirebaseIntegrationAdapter {
public:
    // The project folder as an absolute path; empty for an empty text.
    static QString mcpWorkingDirectory(const QString& projectRoot);
    // {"command", "args", "env"} of a server started with `argv`; `env` with
    // FIREBASE_PROJECT set. None for an empty command or project id.
    static std::optional<QVariantMap> mcpStdioPayload(const QStringList& argv, const QVariantMap& env,
                                                      const QString& firebaseProjectId);
    // The entry as estimates and previews count it: nothing is started, read
    // or written.
    static std::optional<QVariantMap> buildMcpServerConfigStub(const QString& firebaseProjectId,
                                                               const QString& projectRoot);
    // The entry of a real send: the vault's active identity becomes the command
    // line's credential and the project is pinned for the folder first. None
    // for an empty folder or project id, or when no Firebase command line is
    // there to start. A failing credential or pin write throws.
    static QCoro::Task<std::optional<QVariantMap>> buildMcpServerConfig(QString firebaseProjectId, QString projectRoot);

    // After a sign-in: the command line's credential file goes into the vault
    // and, when the project at `localFolderPath` has a Firebase binding, the
    // binding is stored again under the saved identity.
    static QCoro::Task<void> persistLoginToVault(QString projectId, QString localFolderPath);

    FirebaseIntegrationAdapter() = delete;
};
