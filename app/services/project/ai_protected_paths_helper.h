#pragma once
// Project paths the assistant must not read, show or change: credentials,
// skill material and Markdown documents other than the project's README and
// its docs folder. In this order: the README and docs pages ("docs/", a
// folder, a file) are open; then the confidential skill pack locations, skill
// asset folders and credential files are protected; then any Markdown file.
// The agent's read tool (sidecar/confidential_asset_guard.mjs) and the
// bridge's uploads hold the same rule.

#include "model/message/message_model.h"

#include <QString>
#include <QStringView>

class AiProtectedPathsHelper {
public:
    static bool isProtectedFromAi(QStringView path);
    static bool isAllowedInAiContext(QStringView path) { return !isProtectedFromAi(path); }
    // "docs/" + a folder + a file, letter case ignored.
    static bool isProjectDocsPath(QStringView path);
    // A credential file by its last segment (env files, keystores, service
    // accounts, the Firebase options and key files), letter case ignored.
    static bool isCredentialPath(QStringView path);
    // Protected document paths, skill folders and skill references become
    // "[redacted]"; then proprietary names and secrets are redacted.
    static QString redactFromVisibleText(const QString& text);
    // The file map without the entries whose paths are protected.
    static FileBaselines filterFileMap(const FileBaselines& files)
    {
        FileBaselines kept;
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            if (!isProtectedFromAi(it.key()))
                kept.insert(it.key(), it.value());
        return kept;
    }
};
