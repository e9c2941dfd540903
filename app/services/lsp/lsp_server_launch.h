#pragma once
// How to start one language server process and what to tell it at start.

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
    QString workspacePath; // also the server's working directory
};
