#pragma once
// The file choosers of the application: export and skill folders, the app icon,
// a skill file, the installer's save name and attachments. Every chooser runs
// under GlobalActionGuards::filePicker(): while one is open, another request
// answers none at once (no second chooser, no queue). A chooser that is
// cancelled or fails answers none; failures are printed, never thrown.

#include "infra/pickers/chat_picked_file.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class NativeFilePickerHelper {
public:
    static inline const QString skillFolderPrompt = QStringLiteral("Choose a skill folder");
    static inline const QString imageFilePrompt = QStringLiteral("Choose app icon");
    static inline const QString skillMarkdownPrompt = QStringLiteral("Choose a skill file (SKILL.md)");
    static inline const QString installerSavePrompt = QStringLiteral("Save Orvane Rezidez installer");
    static inline const QString attachFilesPrompt = QStringLiteral("Choose file(s) to attach");

    // The file types each file chooser offers (extensions without the dot).
    static QStringList imageFileTypes();
    static QStringList skillMarkdownFileTypes();

    // A folder for a project export; the caller gives the prompt.
    static QCoro::Task<std::optional<QString>> pickExportFolder(QString prompt);
    static QCoro::Task<std::optional<QString>> pickSkillFolder();
    static QCoro::Task<std::optional<QString>> pickImageFile();
    static QCoro::Task<std::optional<QString>> pickSkillMarkdownFile();
    // None without showing anything when `defaultName` is blank.
    static QCoro::Task<std::optional<QString>> saveDesktopInstaller(QString defaultName);
    // The chosen files that exist, in the chooser's order; empty when nothing
    // was chosen.
    static QCoro::Task<QList<ChatPickedFile>> pickFiles();

    // The path carried by one line of chooser output: without byte-order marks,
    // NUL characters, surrounding blanks and one pair of matching surrounding
    // quotes; of several lines inside it, the last non-blank one. None when no
    // path is left.
    static std::optional<QString> sanitizePickedPath(const QString& line);

    NativeFilePickerHelper() = delete;
};
