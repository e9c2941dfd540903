/*
 * Shares branches without a git server: bundles in a file store carry the commits, and one
 * document per branch names the current one. A push goes from HEAD through a staged bundle and an
 * upload to the document, then to the tracking ref. A fetch runs the other way, from the document
 * through a download to a landing ref and then to the tracking ref. Nothing is kept in memory
 * between calls; what they share is the documents, the stored bundles and the repository's refs,
 * so runs that overlap are settled by comparing commit ids.
 */
#include "services/git/git_remote_store.h"

#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_clock.h"
#include "infra/disk_space/disk_space_exception_helper.h"
#include "infra/file_system/safe_join.h"
#include "infra/logging/log_categories.h"
#include "remote/firebase/crud_firebase_storage/crud_firebase_storage.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "services/git/git_bundle_file.h"
#include "services/git/git_workflow_helper.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <filesystem>
#include <system_error>

namespace {

// A missing value and a blank one both become the empty text, which decidePush reads as "no
// version known".
QString trimmedOrEmpty(const std::optional<QString>& value)
{
    return value ? value->trimmed() : QString();
}

// Creates the staging folder with its parents; the failure as the error the
// disk texts are decided from.
std::optional<std::filesystem::filesystem_error> makeStagingFolder(const QString& folder)
{
    // The overloads that take an error code do not throw, so a failure can travel back as a value
    // through the coroutines.
    std::error_code code;
    const std::filesystem::path path(QFile::encodeName(folder).toStdString());
    std::filesystem::create_directories(path, code);
    // Creating the folders can end without an error code although the path is no folder; that case
    // is turned into an error here.
    if (!code && !std::filesystem::is_directory(path, code))
        code = std::make_error_code(std::errc::not_a_directory);
    if (code)
        return std::filesystem::filesystem_error("Cannot create the folder", path, code);
    return std::nullopt;
}

QString randomSuffix()
{
    // 64 random bits in base 16, without leading zeros: the value 255 gives "ff", so the length
    // varies up to 16 digits.
    return QString::number(QRandomGenerator::system()->generate64(), 16);
}

// Each push and fetch stages a file of its own: two fetches of the same
// version never read or remove each other's bundle.
QString bundleFileIn(const QString& folder, const QString& sha)
{
    return folder + QLatin1Char('/') + sha + QLatin1Char('-') + randomSuffix() + QStringLiteral(".bundle");
}

// Where a fetch puts the bundle's commit before the tracking ref follows.
const QString landingRefRoot = QStringLiteral("refs/orvane-fetching/");

QString trackingRefOf(const QString& branch)
{
    return GitWorkflowHelper::remoteTrackingRoot + branch;
}

// The commit `ref` names, or an empty text when it names none.
QCoro::Task<QString> refValue(GitWorkflowHelper& git, QString ref, QString root)
{
    // A git run that fails and a ref that does not exist both end as the empty text; callers
    // cannot tell them apart.
    auto verifying = git.verifyRef(ref, root);
    const GitCommandResult known = co_await verifying;
    co_return known.ok ? known.stdoutText.trimmed() : QString();
}

// Moves the tracking ref to what a fetch brought, unless it was moved since
// the fetch looked at it (`before`): a push or fetch that completed meanwhile
// holds a version at least as new, and only a descendant of it replaces it.
// The failure text, or none also when the fetched version is left aside.
QCoro::Task<std::optional<QString>> moveTracking(GitWorkflowHelper& git, QString branch, QString fetched, QString before,
                                                 QString root)
{
    const QString ref = trackingRefOf(branch);
    auto setting = git.setRef(root, ref, fetched, before);
    const GitCommandResult set = co_await setting;
    if (set.ok)
        co_return std::nullopt;
    // The failed set alone does not tell why, so the ref is read again. Still at `before`, nobody
    // moved it and the write itself failed, which is the one case reported. Already at `fetched`,
    // another run brought the same version and nothing is left to do.
    auto reading = refValue(git, ref, root);
    const QString now = co_await reading;
    if (now == before)
        co_return GitRemoteStore::diskTextRule(set.error.value_or(QString()));
    if (now == fetched)
        co_return std::nullopt;
    // Take `before` = A. If the ref is now at B and C was fetched, B being an ancestor of C, the
    // ref goes on to C. If it is at C and B was fetched, C is no ancestor of B and stays. An empty
    // `now` means the ref was deleted during the fetch; it is not created again.
    if (!now.isEmpty()) {
        auto comparing = git.isAncestor(now, fetched, root);
        if (co_await comparing) {
            // The expected value is now the commit just compared, not `before`, so the answer of
            // the ancestor check still holds for the value being replaced.
            auto moving = git.setRef(root, ref, fetched, now);
            co_await moving;
            co_return std::nullopt;
        }
    }
    qCInfo(lcProject).noquote() << QStringLiteral("GitRemoteStore.fetchBranch: %1 moved on while fetching; the fetched "
                                                  "version is left aside")
                                       .arg(branch);
    co_return std::nullopt;
}

QString bundleFolderOf(const QString& projectId)
{
    // The closing slash matters to isBundlePathOf: with it, a sibling such as "bundles-old/x" does
    // not pass as lying in this folder.
    return AppConstant::projectCloudStoragePrefix(projectId) + QStringLiteral("/git/bundles/");
}

// The cloud's version as the repository knows it follows a push, as a fetch
// would leave it: nothing shows as still to share.
QCoro::Task<void> trackPushed(GitWorkflowHelper& git, QString branch, QString sha, QString root)
{
    // The result is not looked at: the cloud already holds the version by now, so the push counts
    // as done whatever becomes of this ref.
    auto setting = git.setRef(root, trackingRefOf(branch), sha);
    co_await setting;
}

} // namespace

QString GitRemoteStore::refsCollection(const QString& projectId)
{
    return AppConstant::projectSubcollectionPath(projectId, AppConstant::gitRefsCollection);
}

QString GitRemoteStore::stagingFolder(const QString& root)
{
    return GitBundleFile::stagingFolder(root);
}

bool GitRemoteStore::isValidSha(const QString& sha)
{
    // The optional group adds 24 digits to the 40, so lengths between 40 and 64 fail, as do
    // upper-case digits and shortened ids.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{40}([0-9a-f]{24})?$"));
    return pattern.match(sha).hasMatch();
}

bool GitRemoteStore::isBundlePathOf(const QString& bundlePath, const QString& projectId)
{
    const QString folder = bundleFolderOf(projectId);
    // The folder text is built from the project id, so the prefix comparison means something only
    // when the id is a single plain segment. Backslashes are refused because some systems read
    // them as separators, which the split at "/" would not see.
    if (!SafeJoin::isSafeSegment(projectId) || !bundlePath.startsWith(folder) || bundlePath.contains(QLatin1Char('\\')))
        return false;
    // Empty parts are kept by the split, so "main//x" and the bare folder, whose rest is empty,
    // are refused along with "main/../x". A path like "main/abc.bundle" passes.
    const QStringList segments = bundlePath.mid(folder.size()).split(QLatin1Char('/'));
    for (const QString& segment : segments)
        if (segment.isEmpty() || segment == QStringLiteral(".") || segment == QStringLiteral(".."))
            return false;
    return true;
}

QString GitRemoteStore::diskTextRule(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (DiskSpaceExceptionHelper::isDiskFullText(trimmed))
        return QString::fromLatin1(DiskSpaceExceptionHelper::diskFullMessage);
    return trimmed.isEmpty() ? loadFailedMessage : trimmed;
}

GitPushDecision GitRemoteStore::decidePush(const std::optional<QString>& expectedRemoteSha, const QString& localSha,
                                           const std::optional<QString>& remoteSha)
{
    // With A expected: remote A and local B can push, remote C and local B is stale, and remote B
    // with local B is already shared whatever was expected. No remote version can be pushed to
    // even when one was expected.
    const QString expected = trimmedOrEmpty(expectedRemoteSha);
    const QString local = localSha.trimmed();
    const QString remote = trimmedOrEmpty(remoteSha);
    // This has to come first: an empty local id would equal an empty remote one below and be taken
    // for a version already shared.
    if (local.isEmpty())
        return GitPushDecision::stale;
    if (remote == local)
        return GitPushDecision::alreadyShared;
    if (remote.isEmpty())
        return GitPushDecision::canPush;
    if (!expected.isEmpty() && expected == remote)
        return GitPushDecision::canPush;
    return GitPushDecision::stale;
}

QCoro::Task<std::optional<QString>> GitRemoteStore::targetProblem(GitWorkflowHelper& git, QString branch,
                                                                  QString projectId)
{
    // The project id is tested first because that needs no git run.
    if (!SafeJoin::isSafeSegment(projectId))
        co_return invalidProjectMessage;
    auto checking = git.isValidBranchName(branch);
    if (!co_await checking)
        co_return invalidBranchMessage;
    co_return std::nullopt;
}

QCoro::Task<QList<GitRefModel>> GitRemoteStore::listRefs(GitWorkflowHelper& git, QString projectId)
{
    QList<GitRefModel> refs;
    if (!SafeJoin::isSafeSegment(projectId))
        co_return refs;
    auto reading = CRUDFirestore::getDocuments(refsCollection(projectId));
    const std::optional<QList<QVariantMap>> documents = co_await reading;
    if (!documents)
        co_return refs;
    for (const QVariantMap& document : *documents) {
        // The branch name is decoded from the document's "uid", the reverse of docIdForBranch. An
        // entry that fails a check below is skipped by itself, so one bad document does not hide
        // the other branches.
        GitRefModel ref = GitRefModel::fromMap(GitRefModel::branchForDocId(document.value(QStringLiteral("uid")).toString()),
                                               document);
        if (ref.branch.isEmpty() || ref.sha.isEmpty())
            continue;
        // What reaches file names and git's argument lists is checked here.
        if (!isValidSha(ref.sha)) {
            qCWarning(lcProject).noquote() << QStringLiteral("GitRemoteStore.listRefs: skipped %1, its commit id is not valid")
                                                  .arg(ref.branch);
            continue;
        }
        auto checking = git.isValidBranchName(ref.branch);
        if (!co_await checking) {
            qCWarning(lcProject).noquote() << QStringLiteral("GitRemoteStore.listRefs: skipped a branch whose name is not valid");
            continue;
        }
        refs.append(ref);
    }
    co_return refs;
}

QCoro::Task<std::optional<GitRefModel>> GitRemoteStore::getRef(QString branch, QString projectId)
{
    if (!SafeJoin::isSafeSegment(projectId) || branch.isEmpty())
        co_return std::nullopt;
    auto reading = CRUDFirestore::getDocument(refsCollection(projectId), GitRefModel::docIdForBranch(branch));
    const std::optional<QVariantMap> document = co_await reading;
    if (!document)
        co_return std::nullopt;
    // The commit id and bundle path come back unchecked. A caller that uses them for more than a
    // comparison has to check them first, as fetchBranch and deleteBranch do.
    co_return GitRefModel::fromMap(branch, *document);
}

QCoro::Task<std::optional<QString>> GitRemoteStore::pushBranch(GitWorkflowHelper& git, CRUDFirebaseStorage& storage,
                                                               QString branch, std::optional<QString> expectedRemoteSha,
                                                               std::optional<QString> pushedBy, QString projectId,
                                                               QString root)
{
    // The steps run in a fixed order: decide, bundle, upload, record, track. The decision ahead of
    // the bundle spares a useless upload; the compare-and-set when recording repeats the question,
    // since another push may finish during the upload.
    auto checking = targetProblem(git, branch, projectId);
    if (const std::optional<QString> problem = co_await checking)
        co_return problem;

    auto reading = git.currentSha(root);
    const GitCommandResult head = co_await reading;
    if (!head.ok)
        co_return head.error.value_or(QString()).isEmpty() ? readVersionFailedMessage : *head.error;
    // Read once and used throughout: this id names the staged file, the stored object, the
    // document's commit and the tracking ref's new value.
    const QString localSha = head.stdoutText.trimmed();
    if (!isValidSha(localSha))
        co_return readVersionFailedMessage;

    auto refRead = getRef(branch, projectId);
    const std::optional<GitRefModel> remote = co_await refRead;
    const std::optional<QString> remoteSha = remote ? std::optional(remote->sha) : std::nullopt;
    switch (decidePush(expectedRemoteSha, localSha, remoteSha)) {
    // The tracking ref is set here too, as the repository may not know yet that the cloud holds
    // this commit, for example when it was shared from another computer.
    case GitPushDecision::alreadyShared: {
        auto tracking = trackPushed(git, branch, localSha, root);
        co_await tracking;
        co_return std::nullopt;
    }
    case GitPushDecision::stale:
        co_return staleMessage;
    case GitPushDecision::canPush:
        break;
    }

    const QString folder = stagingFolder(root);
    if (const auto failure = makeStagingFolder(folder))
        co_return DiskSpaceExceptionHelper::messageFor(*failure);
    const QString file = bundleFileIn(folder, localSha);
    auto bundling = git.bundleCreate(file, root, branch);
    const GitCommandResult bundled = co_await bundling;
    if (!bundled.ok) {
        // A failed run may leave part of a bundle behind, so the file is removed on this path as
        // well.
        QFile::remove(file);
        const QString error = bundled.error.value_or(QString());
        // When git gives no error text its standard output is used instead; if both are blank,
        // diskTextRule supplies the general message.
        co_return diskTextRule(error.isEmpty() ? bundled.stdoutText : error);
    }

    // The path depends on branch, project and commit id alone, so two pushes of the same commit
    // write the same object. That is why the loser of a race compares paths below before deleting:
    // the object may be the very one the winner's document names.
    const QString bundlePath = AppConstant::projectGitBundleStoragePath(branch, projectId, localSha);
    // The store reads the staged file in chunks: a large history is never held whole.
    auto uploading = storage.uploadFile(file, bundleContentType, bundlePath);
    const std::optional<QString> uploaded = co_await uploading;
    // Removed before the result is looked at, so neither a finished nor a failed upload leaves the
    // staged copy.
    QFile::remove(file);
    if (!uploaded)
        co_return uploadFailedMessage;

    GitRefModel ref;
    ref.branch = branch;
    ref.sha = localSha;
    ref.bundlePath = bundlePath;
    ref.updatedAt = AppClock::instance().nowUtc();
    ref.pushedBy = pushedBy;
    // Compared as the decision compared it.
    const std::optional<QString> expected =
        expectedRemoteSha ? std::optional(expectedRemoteSha->trimmed()) : std::nullopt;
    // What is compared is the commit the caller last saw, not the one read above, so the document
    // is replaced only on the grounds the caller knew.
    auto recording = CRUDFirestore::setDocumentIfShaMatches(
        refsCollection(projectId), ref.toMap(), GitRefModel::docIdForBranch(branch), expected);
    const FirestoreCasOutcome outcome = co_await recording;
    switch (outcome) {
    case FirestoreCasOutcome::saved: {
        auto tracking = trackPushed(git, branch, localSha, root);
        co_await tracking;
        co_return std::nullopt;
    }
    case FirestoreCasOutcome::conflict: {
        // The race is lost: the uploaded bundle would stay unreferenced. It is
        // removed unless the document that won names that very object.
        auto winnerRead = getRef(branch, projectId);
        const std::optional<GitRefModel> winner = co_await winnerRead;
        if (!winner || winner->bundlePath != bundlePath) {
            auto removing = storage.deleteFile(bundlePath);
            co_await removing;
        }
        co_return staleMessage;
    }
    // The uploaded bundle stays in the store here; pushing the same commit again uploads to the
    // same path.
    case FirestoreCasOutcome::failed:
        break;
    }
    co_return recordFailedMessage;
}

QCoro::Task<std::optional<QString>> GitRemoteStore::fetchBranch(GitWorkflowHelper& git, CRUDFirebaseStorage& storage,
                                                                QString branch, QString projectId, QString root)
{
    auto checking = targetProblem(git, branch, projectId);
    if (const std::optional<QString> problem = co_await checking)
        co_return problem;
    // What the repository knew of the cloud before this fetch looked at it.
    auto knowing = refValue(git, trackingRefOf(branch), root);
    // This must be read ahead of the document. Suppose the document gives A and a push of B then
    // finishes and moves the ref: read afterwards, `before` would be B and the older A would
    // replace it. Read first, it is out of date, and moveTracking compares ancestry instead.
    const QString before = co_await knowing;
    auto refRead = getRef(branch, projectId);
    const std::optional<GitRefModel> ref = co_await refRead;
    if (!ref)
        co_return std::nullopt;
    // The commit id becomes part of a file name and the path chooses the object to download, so
    // both are checked before either is used.
    if (!isValidSha(ref->sha) || !isBundlePathOf(ref->bundlePath, projectId)) {
        qCWarning(lcProject).noquote() << QStringLiteral("GitRemoteStore.fetchBranch: the document of %1 names no valid version")
                                              .arg(branch);
        co_return invalidRefMessage;
    }

    const QString folder = stagingFolder(root);
    if (const auto failure = makeStagingFolder(folder)) {
        qCWarning(lcProject).noquote() << QStringLiteral("GitRemoteStore.fetchBranch write failed: ") +
                                              QString::fromLocal8Bit(failure->what());
        co_return DiskSpaceExceptionHelper::isDiskFull(*failure)
            ? QString::fromLatin1(DiskSpaceExceptionHelper::diskFullMessage)
            : fetchWriteFailedMessage;
    }
    const QString file = bundleFileIn(folder, ref->sha);
    // Bundles hold the whole history: they pass their own size cap and stream
    // to the staged file instead of being held in memory.
    CloudDownloadOptions options;
    options.maxBytes = CRUDFirebaseStorage::gitBundleMaxDownloadBytes;
    // The time limit is worked out from the largest size allowed, not from this bundle's own size,
    // so it leaves room for a bundle just under the cap.
    options.timeout = AppConstant::projectCloudUploadTimeoutForBytes(options.maxBytes);
    auto downloading = storage.downloadToFile(ref->bundlePath, file, options);
    const std::optional<qint64> received = co_await downloading;
    if (!received) {
        // An interrupted download can leave a partial file, which must not stay in the staging
        // folder.
        QFile::remove(file);
        co_return downloadFailedMessage;
    }

    // The bundle lands in a ref of this fetch's own; the tracking ref follows
    // only by compare-and-set.
    const QString landing = landingRefRoot + randomSuffix();
    auto fetching = git.fetchBundle(branch, file, landing, root);
    const GitCommandResult fetched = co_await fetching;
    QFile::remove(file);
    if (!fetched.ok) {
        const QString error = fetched.error.value_or(QString());
        qCWarning(lcProject).noquote() << QStringLiteral("GitRemoteStore.fetchBranch: %1 %2").arg(error, fetched.stdoutText);
        co_return diskTextRule(error);
    }
    // The commit is read from the landing ref, so the tracking ref is given what git unpacked from
    // the bundle. The landing ref is then deleted before the value is tested, so an empty one
    // leaves nothing behind either.
    auto landed = refValue(git, landing, root);
    const QString fetchedSha = co_await landed;
    auto clearing = git.deleteRef(root, landing);
    co_await clearing;
    if (fetchedSha.isEmpty())
        co_return loadFailedMessage;
    auto tracking = moveTracking(git, branch, fetchedSha, before, root);
    co_return co_await tracking;
}

QCoro::Task<std::optional<QString>> GitRemoteStore::deleteBranch(GitWorkflowHelper& git, CRUDFirebaseStorage& storage,
                                                                 QString branch, QString projectId)
{
    // Trimmed ahead of the checks, so git, the document id and the storage prefix all see the same
    // name.
    branch = branch.trimmed();
    if (branch.isEmpty())
        co_return chooseBranchMessage;
    auto checking = targetProblem(git, branch, projectId);
    if (const std::optional<QString> problem = co_await checking)
        co_return problem;
    auto refRead = getRef(branch, projectId);
    const std::optional<GitRefModel> ref = co_await refRead;
    if (!ref)
        co_return std::nullopt;
    // A bundle path outside the project's bundle folder is never deleted.
    if (!ref->bundlePath.trimmed().isEmpty() && isBundlePathOf(ref->bundlePath, projectId)) {
        auto removing = storage.deleteFile(ref->bundlePath);
        co_await removing;
    }
    // The document names one bundle only; clearing the prefix also takes those that earlier pushes
    // of the branch left.
    auto clearing = storage.deletePrefix(AppConstant::projectGitBundleBranchPrefix(branch, projectId));
    co_await clearing;
    // The document goes last: as long as it exists, a repeated delete finds the branch again,
    // whereas a missing one ends this method early. Only a failure of this step is reported.
    auto deleting = CRUDFirestore::deleteDocument(refsCollection(projectId), GitRefModel::docIdForBranch(branch));
    if (!co_await deleting)
        co_return deleteFailedMessage;
    co_return std::nullopt;
}
