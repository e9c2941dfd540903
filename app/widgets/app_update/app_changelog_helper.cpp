// Finds the changelog entry of a version and shows it.
#include "widgets/app_update/app_changelog_helper.h"

#include "remote/firebase/crud_firestore/crud_firestore.h"

// An empty outer optional (failed query) and an empty list (no match) both end as nullopt, so a
// caller cannot tell them apart.
QCoro::Task<std::optional<ChangelogEntryModel>> AppChangelogHelper::fetchChangelogForVersion(QString version)
{
    const QString trimmed = version.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    CRUDFirestore::WhereOptions options;
    // Only the first document is read, so one is enough; if several share the version, the query
    // decides which one comes.
    options.limit = 1;
    auto querying = CRUDFirestore::getDocumentsWhere(collectionPath, QStringLiteral("version"), trimmed,
                                                     options);
    const std::optional<QList<QVariantMap>> documents = co_await querying;
    if (!documents || documents->isEmpty())
        co_return std::nullopt;
    co_return ChangelogEntryModel::fromMap(documents->first());
}

QCoro::Task<void> AppChangelogHelper::showChangelogIfNeeded(QWidget* context, ChangelogEntryModel entry,
                                                            ChangelogContinue onContinue)
{
    // Despite the name nothing is tested here: the caller decides whether the popup is due, as
    // AppUpdateGate::maybeShowChangelog() does.
    auto showing = showAppChangelogDialog(context, std::move(entry), std::move(onContinue));
    co_await showing;
}
