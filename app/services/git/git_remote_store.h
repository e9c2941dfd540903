#pragma once
// The cloud as the git remote of a project: each shared version of a branch is
// a git bundle in the cloud file store ("Projects/<projectId>/git/bundles/
// <branch key>/<sha>.bundle"), and one ref document per branch
// ("Projects/<projectId>/GitRefs/<branch key>") names the branch's commit and
// its bundle. The document is written last and only by compare-and-set, so a
// failed push never leaves it pointing at a half-written version; a push that
// loses the compare-and-set removes the bundle it uploaded.
//
// Every operation answers a user-readable failure text, or none on success,
// and never throws. Values read from documents are checked before they reach a
// path or an argument list: a commit id must be 40 (or 64) lower-case hex
// digits, a bundle path must lie below the project's bundle folder, and branch
// names pass GitWorkflowHelper::isValidBranchName. Bundles are staged in
// "<root>/.orvane/git-bundles" and removed again after every push or fetch.

#include "model/git/git_ref_model.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class CRUDFirebaseStorage;
class GitWorkflowHelper;

enum class GitPushDecision { canPush, alreadyShared, stale };

class GitRemoteStore {
public:
    static inline const QString staleMessage = QStringLiteral("Fetch the newer version first");
    static inline const QString readVersionFailedMessage = QStringLiteral("Could not read version");
    static inline const QString uploadFailedMessage = QStringLiteral("Could not save this version");
    static inline const QString recordFailedMessage = QStringLiteral("Could not record this version");
    static inline const QString downloadFailedMessage = QStringLiteral("Could not download the newer version");
    static inline const QString fetchWriteFailedMessage =
        QStringLiteral("Could not save the newer version on this computer");
    static inline const QString loadFailedMessage = QStringLiteral("Could not load the newer version");
    static inline const QString chooseBranchMessage = QStringLiteral("Choose a branch");
    static inline const QString deleteFailedMessage = QStringLiteral("Could not delete that branch");
    static inline const QString invalidBranchMessage = QStringLiteral("That branch name is not valid");
    static inline const QString invalidRefMessage = QStringLiteral("The cloud version of this branch is not valid");
    static inline const QString invalidProjectMessage = QStringLiteral("This project cannot be shared");
    static inline const QString bundleContentType = QStringLiteral("application/octet-stream");

    GitRemoteStore() = delete;

    // Every ref document of the project whose branch and commit id are valid;
    // empty when the collection cannot be read.
    static QCoro::Task<QList<GitRefModel>> listRefs(GitWorkflowHelper& git, QString projectId);
    // The branch's document, or none when it is missing or cannot be read.
    static QCoro::Task<std::optional<GitRefModel>> getRef(QString branch, QString projectId);

    // Whether HEAD may replace the cloud's version. Pure; looks at no ancestry.
    static GitPushDecision decidePush(const std::optional<QString>& expectedRemoteSha, const QString& localSha,
                                      const std::optional<QString>& remoteSha);

    // The bundles move through `storage` and git runs through `git`; both must
    // outlive the tasks.

    // Shares the repository's HEAD as the cloud version of `branch`.
    // `expectedRemoteSha` is the commit the caller last saw in the cloud.
    static QCoro::Task<std::optional<QString>> pushBranch(GitWorkflowHelper& git, CRUDFirebaseStorage& storage,
                                                          QString branch,
                                                          std::optional<QString> expectedRemoteSha,
                                                          std::optional<QString> pushedBy, QString projectId,
                                                          QString root);
    // Brings the cloud version of `branch` into "refs/remotes/orvane/<branch>";
    // the local branch and work tree are never touched. None also when the
    // branch has no cloud document. A ref moved while the fetch ran (a push
    // that completed meanwhile) is replaced only by a descendant of it.
    static QCoro::Task<std::optional<QString>> fetchBranch(GitWorkflowHelper& git, CRUDFirebaseStorage& storage,
                                                           QString branch,
                                                           QString projectId, QString root);
    // Removes the branch's bundles and document from the cloud.
    static QCoro::Task<std::optional<QString>> deleteBranch(GitWorkflowHelper& git, CRUDFirebaseStorage& storage,
                                                            QString branch,
                                                            QString projectId);

    // The text of a failed bundle run: the full-disk text when it says so,
    // else the trimmed text, else "Could not load the newer version".
    static QString diskTextRule(const QString& text);
    // 40 or 64 lower-case hexadecimal digits.
    static bool isValidSha(const QString& sha);
    // Whether `bundlePath` names an object below "Projects/<projectId>/git/bundles/".
    static bool isBundlePathOf(const QString& bundlePath, const QString& projectId);
    static QString refsCollection(const QString& projectId);
    static QString stagingFolder(const QString& root);

private:
    // Why a project id or branch name may not reach a path or git, or none.
    static QCoro::Task<std::optional<QString>> targetProblem(GitWorkflowHelper& git, QString branch,
                                                             QString projectId);
};
