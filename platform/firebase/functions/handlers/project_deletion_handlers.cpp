/*
 * Erases a project and what belongs to it when its owner asks. The handler checks the caller, the
 * id and the stores, then reads the stored project to see whether the caller owns it; nothing is
 * removed before that. The sweeps then run one after another, each awaited before the next, with
 * the project document last. A failure is thrown and ends the call, and what was removed so far
 * stays removed. The project document that is then still there lets the owner call again.
 */
#include "firebase/functions/handlers/project_deletion_handlers.h"

#include "firebase/functions/callable_endpoint_server.h"
#include "firebase/functions/callable_error.h"
#include "firebase/rules/project_rules.h"
#include "firebase/store/local_document_backend.h"

#include "orvane/platform/firebase/document_store.h"
#include "orvane/platform/firebase/file_store.h"
#include "orvane/platform/firebase/write_batch.h"

#include <QDebug>
#include <QRegularExpression>

namespace orvane::platform::firebase {

namespace {

const char* const endpointName = "deleteProjectRemote";
// Writes per batch, as the client's batched deletes.
constexpr int batchSize = 100;
constexpr int listPageSize = 1000;

CallableError deletionRefusal(const char* code, const char* message)
{
    return CallableError(QString::fromLatin1(code), QString::fromUtf8(message));
}

// The id becomes a segment of document paths and file paths, so it must not be able to name
// another place: an empty id and one such as "a/b" both fail.
bool isProjectIdSegment(const QString& id)
{
    static const QRegularExpression segment(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return segment.match(id).hasMatch();
}

// Cuts the list into commits of at most batchSize writes: 250 paths give batches of 100, 100 and
// 50, and an empty list commits nothing. The list is taken by value so that the coroutine owns it
// while suspended; the store is a reference and must outlive the task.
QCoro::Task<void> removeInBatches(DocumentStore& store, QStringList paths)
{
    for (qsizetype start = 0; start < paths.size(); start += batchSize) {
        WriteBatch batch;
        for (const QString& path : paths.mid(start, batchSize))
            batch.remove(path);
        auto committing = store.commitBatch(batch);
        const StoreResult<void> committed = co_await committing;
        if (!committed)
            throw storeFailure(endpointName, committed.error());
    }
}

QCoro::Task<void> removeWhereProjectIs(DocumentStore& store, QString collection, QString projectId)
{
    // Each pass asks for the first matches again instead of moving a cursor, because the pass
    // before has deleted what it found. With 250 matches the passes remove 100, 100 and 50, and a
    // fourth, empty result ends the loop.
    for (;;) {
        Query query(collection);
        query.where(QStringLiteral("projectId"), FilterOperator::Equal, projectId).limitTo(batchSize);
        auto querying = store.runQuery(query);
        const StoreResult<QuerySnapshot> found = co_await querying;
        if (!found)
            throw storeFailure(endpointName, found.error());
        if (found.value().documents.isEmpty())
            co_return;
        QStringList paths;
        for (const DocumentSnapshot& document : found.value().documents)
            paths.append(document.path);
        auto removing = removeInBatches(store, paths);
        co_await removing;
    }
}

// Every object below `folder`, depth first, page by page.
QCoro::Task<void> removeFilesBelow(FileStore& files, QString folder)
{
    QString pageToken;
    do {
        auto listing = files.list(folder, listPageSize, pageToken);
        const FileStoreResult<FileListPage> page = co_await listing;
        if (!page) {
            qWarning().noquote() << endpointName << "file store failure:" << page.error().toString();
            throw CallableError(QStringLiteral("UNAVAILABLE"), QStringLiteral("The backend store is unavailable. Try again."));
        }
        // The call recurses into each subfolder and waits for it, so a failure deep down is thrown
        // through the levels above and stops the rest.
        for (const QString& child : page.value().prefixes) {
            auto below = removeFilesBelow(files, child);
            co_await below;
        }
        for (const QString& item : page.value().items) {
            auto deleting = files.deleteObject(item);
            const FileStoreResult<void> deleted = co_await deleting;
            // An object that is gone already counts as deleted, so a repeated call gets past files
            // that an earlier, interrupted one removed.
            if (!deleted && deleted.error().code != FileStoreErrorCode::ObjectNotFound) {
                qWarning().noquote() << endpointName << "file store failure:" << deleted.error().toString();
                throw CallableError(QStringLiteral("UNAVAILABLE"),
                                    QStringLiteral("The backend store is unavailable. Try again."));
            }
        }
        pageToken = page.value().nextPageToken;
    } while (!pageToken.isEmpty());
}

QCoro::Task<QVariant> deleteProjectRemote(EndpointContext context, CallableCall call)
{
    const QString uid = requireCaller(call, QStringLiteral("Sign in to delete a project."));
    const QString projectId = textArgument(call.data, "projectId");
    if (!isProjectIdSegment(projectId))
        throw deletionRefusal("INVALID_ARGUMENT", "Unknown project.");
    // Tested once here, since the steps below dereference all three without looking again.
    if (!context.serviceStore || !context.documentBackend || !context.serviceFiles)
        throw CallableError(QStringLiteral("UNAVAILABLE"), QStringLiteral("The backend store is unavailable. Try again."));
    DocumentStore& store = *context.serviceStore;
    const QString projectPath = documentPathOf(QStringLiteral("Projects"), projectId);
    auto reading = store.getDocument(projectPath);
    const StoreResult<DocumentSnapshot> project = co_await reading;
    if (!project)
        throw storeFailure(endpointName, project.error());
    if (!project.value().exists)
        co_return QVariantMap{{QStringLiteral("ok"), true}};
    if (!rules::isProjectOwner(project.value().data, uid))
        throw deletionRefusal("PERMISSION_DENIED", "Only the project owner can delete this project.");

    auto invitations = removeWhereProjectIs(store, QStringLiteral("Notifications"), projectId);
    co_await invitations;
    auto listings = removeWhereProjectIs(store, QStringLiteral("Marketplace"), projectId);
    co_await listings;
    auto files = removeFilesBelow(*context.serviceFiles, QStringLiteral("Projects/") + projectId);
    co_await files;
    const StoreResult<QStringList> below = context.documentBackend->documentPathsBelow(projectPath);
    if (!below)
        throw storeFailure(endpointName, below.error());
    // The sub-documents first, so a failure never leaves them without their project.
    auto subDocuments = removeInBatches(store, below.value());
    co_await subDocuments;
    auto removing = removeInBatches(store, {projectPath});
    co_await removing;
    co_return QVariantMap{{QStringLiteral("ok"), true}};
}

} // namespace

// The lambda keeps its own copy of the context and hands each call another, so no coroutine
// depends on the argument's lifetime.
void installProjectDeletionHandlers(CallableEndpointServer& server, const EndpointContext& context)
{
    server.setHandler(QStringLiteral("delete-project-remote"),
                      [context](CallableCall call) { return deleteProjectRemote(context, std::move(call)); });
}

} // namespace orvane::platform::firebase
