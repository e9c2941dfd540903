#pragma once
// The language servers the IDE knows, in the order a file's extension is
// matched against them: which server serves a path and the language id it
// gives the file.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct LspServerConfig {
    QString id;
    QStringList extensions;

    // The language id for the extension, "plaintext" when the server does not list it.
    QString languageIdForExtension(const QString& extension) const;
};

class LspServerRegistry {
public:
    static const QList<LspServerConfig>& servers();
    // The text after the last "." of the trimmed path, lower-cased; empty
    // without a "." or when it is the last character.
    static QString extensionForPath(const QString& path);
    static std::optional<LspServerConfig> configForPath(const QString& path);

    LspServerRegistry() = delete;
};
