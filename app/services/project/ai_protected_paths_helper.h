#pragma once
// Project paths the assistant must not read, show or change: credentials,
// skill material and Markdown documents other than the project's README and
// its docs folder.

#include "model/message/message_model.h"

#include <QString>
#include <QStringView>

class AiProtectedPathsHelper {
public:
    static bool isProtectedFromAi(QStringView path);
    static bool isAllowedInAiContext(QStringView path) { return !isProtectedFromAi(path); }
    // "docs/" + a folder + a file, letter case ignored.
    static bool isProjectDocsPath(QStringView path);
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
