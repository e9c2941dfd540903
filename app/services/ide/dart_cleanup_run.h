#pragma once
// The Dart format and clean-up of a project on disk: dart format over the
// source folders, then dart fix --apply, each stopped with its child
// processes past its limit; then the formatted files reach the assistant's
// copy, the open editors and the explorer. One run at a time.

#include "model/ide/dart_cleanup_progress.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

struct ProcessResult;

// What the run needs of the screens and the session around it.
class DartCleanupSteps {
public:
    virtual ~DartCleanupSteps() = default;
    // Shows `progress` and returns once it has been drawn.
    virtual QCoro::Task<void> reportProgress(DartCleanupProgress progress) = 0;
    // Hands the tracked Dart files' new text to the assistant's copy.
    virtual QCoro::Task<void> syncFilesToSession(QString root, QStringList dartFiles) = 0;
    // Clean open files reload; files with unsaved edits keep them.
    virtual QCoro::Task<void> refreshFromDisk() = 0;
    virtual void projectChanged() = 0;
};

namespace DartCleanupRun {

inline constexpr std::chrono::milliseconds commandLimit{120000};
inline constexpr qsizetype maxOutput = 240;
inline const QStringList targetFolders{QStringLiteral("lib"), QStringLiteral("test"), QStringLiteral("bin"),
                                       QStringLiteral("tool"), QStringLiteral("integration_test")};

bool isRunning();
// The progress the run ended on (success or error); none when another run
// was still going and this one did nothing.
QCoro::Task<std::optional<DartCleanupProgress>> run(QString root, DartCleanupSteps& steps,
                                                    std::chrono::milliseconds limit = commandLimit);

// The source folders that exist, in their fixed order; else every Dart file.
QCoro::Task<QStringList> formatTargets(QString root);
QString commandOutput(const ProcessResult& result);

} // namespace DartCleanupRun
