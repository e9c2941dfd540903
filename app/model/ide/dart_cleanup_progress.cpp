/*
 * Describes a Dart cleanup run for display: the phase picks the title, icon and detail text, while
 * the file count and error message fill in the two end states.
 */
#include "model/ide/dart_cleanup_progress.h"

using namespace Qt::StringLiterals;

// Cuts the first "StateError: " wherever it stands, so "StateError: No SDK" is shown as "No SDK".
// Fraction and file count go back to zero.
DartCleanupProgress DartCleanupProgress::error(QString message)
{
    const QString prefix = u"StateError: "_s;
    const qsizetype at = message.indexOf(prefix);
    if (at >= 0)
        message.remove(at, prefix.size());
    return {DartCleanupPhase::error, 0.0, 0, std::move(message)};
}

QString DartCleanupProgress::detail() const
{
    switch (phase) {
    case DartCleanupPhase::formatting:
        return u"Running dart format on all project .dart files"_s;
    case DartCleanupPhase::fixing:
        return u"Organizing imports and applying analyzer fixes"_s;
    case DartCleanupPhase::syncing:
        return u"Refreshing open files in the editor"_s;
    case DartCleanupPhase::success:
        // A finished run that changed nothing gets its own sentence instead of a count of 0.
        return fileCount == 0 ? u"No Dart files needed changes."_s
                              : u"Formatted and cleaned up %1 Dart file(s)."_s.arg(fileCount);
    case DartCleanupPhase::error:
        return errorMessage.isEmpty() ? u"Dart cleanup failed."_s : errorMessage;
    }
    // Reached by a phase without a case above, which then has an empty detail.
    return {};
}

// Only a failure sets `percentLabel`; the other phases leave it as the snapshot's default. A new
// phase needs a case both here and in detail(), or it shows without title, icon and text.
IdeTaskProgressSnapshot DartCleanupProgress::view() const
{
    IdeTaskProgressSnapshot snapshot;
    snapshot.detail = detail();
    snapshot.fraction = fraction;
    switch (phase) {
    case DartCleanupPhase::formatting:
        snapshot.title = u"Formatting Dart files…"_s;
        snapshot.icon = u"auto_fix_high"_s;
        break;
    case DartCleanupPhase::fixing:
        snapshot.title = u"Applying Dart fixes…"_s;
        snapshot.icon = u"build"_s;
        break;
    case DartCleanupPhase::syncing:
        snapshot.title = u"Syncing editor…"_s;
        snapshot.icon = u"sync"_s;
        break;
    case DartCleanupPhase::success:
        snapshot.title = u"Cleanup complete"_s;
        snapshot.icon = u"check_circle"_s;
        break;
    case DartCleanupPhase::error:
        snapshot.title = u"Cleanup failed"_s;
        snapshot.icon = u"error_outline"_s;
        snapshot.percentLabel = u"Failed"_s;
        break;
    }
    return snapshot;
}
