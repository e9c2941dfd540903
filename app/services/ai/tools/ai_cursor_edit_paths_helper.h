#pragma once
// File-edit tool calls of the agent: which tools edit files, which statuses
// mean a finished edit, and which project files a call touched.

#include <QStringList>
#include <QVariant>

class AiCursorEditPathsHelper {
public:
    static bool isFileEditTool(QStringView toolName);
    static bool shouldRecordToolStatus(QStringView status);
    // Project-relative paths in first-seen order, without duplicates.
    static QStringList pathsFromToolCall(const QVariant& args, const QVariant& result, const QString& toolName);
    // A file path, not a folder: no trailing "/", a name that is not "(…)" and
    // does not end in ".". Names without an inner dot (Makefile, .env) are
    // files too; protected-path rules are applied by the callers.
    static bool isEditableFilePath(QStringView path);
};
