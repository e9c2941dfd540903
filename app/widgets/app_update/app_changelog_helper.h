#pragma once
// Finds the changelog entry of a version and shows it.

#include "model/support/changelog_entry_model.h"
#include "widgets/app_update/app_changelog_dialog_widget.h"

#include <QCoro/QCoroTask>

#include <optional>

class AppChangelogHelper {
public:
    static inline const QString collectionPath = QStringLiteral("Product/roadmap/changelog");

    // The first entry whose "version" is the trimmed version; none for an
    // empty version, a failed query or no match.
    static QCoro::Task<std::optional<ChangelogEntryModel>> fetchChangelogForVersion(QString version);
    static QCoro::Task<void> showChangelogIfNeeded(QWidget* context, ChangelogEntryModel entry,
                                                   ChangelogContinue onContinue);
};
