#pragma once
// The member-scoped queries on "Projects". Every result keeps only projects
// whose members include the given uid; `hasMore` counts the page before
// that filter.

#include "model/project/project_model.h"

#include <orvane/platform/firebase/document_snapshot.h>

#include <QCoro/QCoroTask>

#include <QList>
#include <QSet>
#include <QStringList>

#include <optional>

struct MemberProjectsPageResult {
    QList<ProjectModel> projects;
    bool hasMore = false;
    std::optional<orvane::platform::firebase::DocumentSnapshot> lastDocument;
};

namespace MemberProjectsFirestoreHelper {

using Cursor = std::optional<orvane::platform::firebase::DocumentSnapshot>;

QCoro::Task<MemberProjectsPageResult> fetchRecentPage(QString uid, Cursor cursor);
QCoro::Task<MemberProjectsPageResult> searchByNamePrefix(QString uid, QString query, Cursor startAfter);
QCoro::Task<QList<ProjectModel>> fetchProjectsByIds(QString uid, QStringList ids);
QCoro::Task<std::optional<QSet<QString>>> fetchReachableProjectIds(QString uid, QStringList ids);

} // namespace MemberProjectsFirestoreHelper
