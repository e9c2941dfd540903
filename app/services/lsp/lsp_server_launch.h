#pragma once
// How to start one language server process and what to tell it at start.

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct LspServerLaunch {
    QString executable;
    QStringList arguments;
    QMap<QString, QString> environment; // laid over the application's own
    QVariantMap initializationOptions;
    QString languageId;
    // A document's language id by its file's extension (one server serves
    // .ts and .tsx, .css and .scss); languageId for the others.
    QHash<QString, QString> languageIds;
    QString workspacePath; // also the server's working directory
};
