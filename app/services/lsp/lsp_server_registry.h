#pragma once
// The six language servers the IDE can run, in a fixed order: the order of
// every filtered list and the one that decides which server wins a shared
// extension. Which servers a project type runs, which server and language id
// serve a file path. How a server is started on this machine is worked out
// by the language server tooling (services/ide).

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct LspServerConfig {
    QString id;
    QString displayName;
    QStringList extensions; // lower case, no dot; the first is the primary one
    QHash<QString, QString> languageIds; // extension -> LSP language id

    // The language id for the extension, "plaintext" when the server does not list it.
    QString languageIdForExtension(const QString& extension) const;
};

class LspServerRegistry {
public:
    static const QList<LspServerConfig>& all();
    // Flutter stacks (and an empty or unknown id): dart, json, yaml; web
    // stacks: typescript, html, css, json.
    static QList<LspServerConfig> serversForProjectType(const std::optional<QString>& projectTypeId);
    // The text after the last "." of the trimmed path, lower-cased; empty
    // without a "." or when it is the last character.
    static QString extensionForPath(const QString& path);
    // The first server of the whole table that lists the path's extension.
    static std::optional<LspServerConfig> configForPath(const QString& path);

    LspServerRegistry() = delete;
};
