#pragma once
// One state of the Dart format and clean-up run, and how the task progress
// panel shows it.

#include "model/ide/ide_task_progress_snapshot.h"

#include <QString>

enum class DartCleanupPhase { formatting, fixing, syncing, success, error };

struct DartCleanupProgress {
    DartCleanupPhase phase = DartCleanupPhase::formatting;
    double fraction = 0.2;
    int fileCount = 0;      // success only
    QString errorMessage;   // error only

    static DartCleanupProgress formatting() { return {DartCleanupPhase::formatting, 0.2, 0, {}}; }
    static DartCleanupProgress fixing() { return {DartCleanupPhase::fixing, 0.55, 0, {}}; }
    static DartCleanupProgress syncing() { return {DartCleanupPhase::syncing, 0.85, 0, {}}; }
    static DartCleanupProgress success(int fileCount) { return {DartCleanupPhase::success, 1.0, fileCount, {}}; }
    // A first "StateError: " of the text is dropped.
    static DartCleanupProgress error(QString message);

    QString detail() const;
    IdeTaskProgressSnapshot view() const;
    bool operator==(const DartCleanupProgress&) const = default;
};
