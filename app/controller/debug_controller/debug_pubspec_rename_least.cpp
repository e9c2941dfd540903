/*
 * Writes one log line naming the folder and the project, and changes neither the pubspec nor any
 * other file.
 */
#include "controller/debug_controller/debug_pubspec_rename_least.h"

#include "infra/logging/log_categories.h"

void debugRepairPubspecNameLeast(const QString& folder, const QString& projectName)
{
    qCInfo(lcPreview).noquote() << "The pubspec of" << folder << "keeps its package name; the rename from"
                                << projectName << "comes with the project export's repair.";
}
