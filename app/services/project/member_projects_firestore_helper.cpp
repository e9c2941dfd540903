// The member-scoped queries on "Projects".
#include "services/project/member_projects_firestore_helper.h"

#include "remote/firebase/crud_firestore/crud_firestore.h"

namespace {

QList<ProjectModel> membersOnly(const QList<QVariantMap>& documents, const QString& uid)
{
    QList<ProjectModel> projects;
    for (const QVariantMap& document : documents) {
        ProjectModel project = ProjectModel::fromMap(document);
        if (project.memberUids.contains(uid))
            projects.append(std::move(project));
    }
    return projects;
}

MemberProjectsPageResult pageOf(const std::optional<FirestorePageResult>& page, const QString& uid)
{
    if (!page || page->documents.isEmpty())
        return {};
    return {membersOnly(page->documents, uid), page->hasMore, page->lastDocument};
}

} // namespace

namespace MemberProjectsFirestoreHelper {

QCoro::Task<MemberProjectsPageResult> fetchRecentPage(QString uid, Cursor cursor)
{
    auto read = CRUDFirestore::getMemberProjectsRecentPage(uid, cursor);
    const std::optional<FirestorePageResult> page = co_await read;
    co_return pageOf(page, uid);
}

QCoro::Task<MemberProjectsPageResult> searchByNamePrefix(QString uid, QString query, Cursor startAfter)
{
    const QString normal = normalizeProjectEmail(query);
    if (normal.isEmpty())
        co_return MemberProjectsPageResult{};
    auto read = CRUDFirestore::searchMemberProjectsByNamePage(uid, normal, startAfter);
    const std::optional<FirestorePageResult> page = co_await read;
    MemberProjectsPageResult result = pageOf(page, uid);
    QList<ProjectModel> matching;
    for (const ProjectModel& project : result.projects)
        if (project.name.toLower().contains(normal))
            matching.append(project);
    result.projects = matching;
    co_return result;
}

QCoro::Task<QList<ProjectModel>> fetchProjectsByIds(QString uid, QStringList ids)
{
    if (ids.isEmpty())
        co_return QList<ProjectModel>{};
    auto read = CRUDFirestore::getProjectDocumentsByIds(ids);
    const QList<QVariantMap> documents = co_await read;
    co_return membersOnly(documents, uid);
}

QCoro::Task<std::optional<QSet<QString>>> fetchReachableProjectIds(QString uid, QStringList ids)
{
    if (ids.isEmpty())
        co_return QSet<QString>{};
    auto read = CRUDFirestore::getReadableProjectDocumentsByIds(ids);
    const std::optional<QList<QVariantMap>> documents = co_await read;
    if (!documents)
        co_return std::nullopt;
    QSet<QString> reachable;
    for (const ProjectModel& project : membersOnly(*documents, uid))
        reachable.insert(project.uid);
    co_return reachable;
}

} // namespace MemberProjectsFirestoreHelper
