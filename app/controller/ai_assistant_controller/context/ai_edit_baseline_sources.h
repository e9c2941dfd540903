#pragma once
// Where the edit baselines of a turn come from besides the turn itself: the
// workbench (its project folder, the editor's review baselines, the last
// synced texts), the assistant's in-memory project files and their catalog,
// the file on disk and its text at git HEAD. Each answers none or the empty
// text when it knows nothing; none of them fails.

#include "model/message/message_model.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

#include <optional>

class AiEditBaselineSources {
public:
    virtual ~AiEditBaselineSources() = default;
    // The workbench's project folder; none when unset or blank.
    virtual std::optional<QString> projectRoot() = 0;
    // A copy of the editor's review baselines.
    virtual FileBaselines reviewBaselines() = 0;
    // The workbench's last synced text of the path.
    virtual std::optional<QString> syncedCleanContent(const QString& path) = 0;
    // The in-memory text of exactly this project path; empty when none.
    virtual QString contentForPath(const QString& path) = 0;
    // The paths of the in-memory project files.
    virtual QStringList projectFilePaths() = 0;
    // The file's text on disk; none when missing or not an editable text file.
    virtual std::optional<QString> diskText(const QString& root, const QString& path) = 0;
    // The file's text at git HEAD when known (empty for an untracked file).
    virtual std::optional<QString> gitHeadText(const QString& root, const QString& path) = 0;
    // Writes a user message's baselines to its stored document.
    virtual QCoro::Task<void> persistUserMessageFileBaselines(QString messageId, FileBaselines baselines) = 0;
};
