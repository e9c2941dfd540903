// The cloud remote against real git, the local document store and the local
// file store: the push decision, pushes and fetches of bundles with their ref
// documents, a lost race, the checks on what documents name, and deletes.

#include "services/git/git_remote_store.h"

#include "app/remote/firebase/crud_firebase_storage/storage_fixture.h"
#include "infra/app_constant/app_constant.h"
#include "infra/disk_space/disk_space_exception_helper.h"
#include "services/git/git_workflow_helper.h"
#include "support/coro_test.h"
#include "support/start_task.h"
#include "support/temp_git_repository.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using namespace storage_test;

// The bundle paths written out by hand below contain this id, so the two have to change together.
const QString remoteProjectId = QStringLiteral("p1");

// Runs `hook` once, right after the first read of `path` and before that read
// answers: what the hook changes happens between a push's look at the ref
// document and its compare-and-set.
class InterleavingStore final : public DocumentStore {
public:
    explicit InterleavingStore(std::shared_ptr<DocumentStore> inner) : m_inner(std::move(inner)) {}

    // A test sets both just before the call it wants to interrupt. While hook is empty, the store
    // only passes calls through.
    QString path;
    std::function<QCoro::Task<void>()> hook;

    ActingUser actingUser() const override { return m_inner->actingUser(); }
    QCoro::Task<StoreResult<DocumentSnapshot>> getDocument(QString documentPath) override
    {
        auto reading = m_inner->getDocument(documentPath);
        StoreResult<DocumentSnapshot> read = co_await reading;
        if (hook && documentPath == path) {
            // Taken out of the member before it runs, because the hook's own push reads the same
            // document through this store and would otherwise start it again without end. The
            // local copy also keeps the closure alive while its coroutine is suspended.
            const std::function<QCoro::Task<void>()> once = std::exchange(hook, {});
            auto running = once();
            co_await running;
        }
        // Returns the snapshot taken before the hook ran, so the caller goes on with a version
        // that may already be outdated.
        co_return read;
    }
    QCoro::Task<StoreResult<QuerySnapshot>> runQuery(Query query) override { return m_inner->runQuery(query); }
    QCoro::Task<StoreResult<void>> setDocument(QString p, QVariantMap data, bool merge) override
    {
        return m_inner->setDocument(p, data, merge);
    }
    QCoro::Task<StoreResult<void>> updateDocument(QString p, QVariantMap fields) override
    {
        return m_inner->updateDocument(p, fields);
    }
    QCoro::Task<StoreResult<void>> deleteDocument(QString p) override { return m_inner->deleteDocument(p); }
    QCoro::Task<StoreResult<void>> commitBatch(WriteBatch batch) override { return m_inner->commitBatch(batch); }
    QCoro::Task<StoreResult<QVariant>> runTransaction(TransactionFunction function, TransactionOptions options) override
    {
        // Reads inside a transaction are served by the inner store and do not trigger the hook.
        // The compare-and-set therefore sees what the hook has changed.
        return m_inner->runTransaction(std::move(function), options);
    }
    std::unique_ptr<ListenerRegistration> listenDocument(const QString& p, DocumentListener listener,
                                                         QObject* context) override
    {
        return m_inner->listenDocument(p, std::move(listener), context);
    }
    std::unique_ptr<ListenerRegistration> listenQuery(const Query& query, QueryListener listener,
                                                      QObject* context) override
    {
        return m_inner->listenQuery(query, std::move(listener), context);
    }

private:
    std::shared_ptr<DocumentStore> m_inner;
};

class GitRemote : public StorageFixture {
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function. Without this check
        // the lines below would go on with a fixture that is half set up.
        if (HasFatalFailure())
            return;
        interleaving = std::make_shared<InterleavingStore>(service);
        useStore(interleaving);
    }

    // expected is the cloud commit the caller last saw, nullopt when it saw none. The result is
    // nullopt on success and otherwise the text of the failure.
    std::optional<QString> push(const TempGitRepository& repo, const QString& branch,
                                std::optional<QString> expected = std::nullopt)
    {
        return runTask(GitRemoteStore::pushBranch(git, storage(), branch, std::move(expected), QStringLiteral("u1"),
                                                  remoteProjectId, repo.root()));
    }
    std::optional<QString> fetch(const TempGitRepository& repo, const QString& branch)
    {
        return runTask(GitRemoteStore::fetchBranch(git, storage(), branch, remoteProjectId, repo.root()));
    }
    static QString tracking(const TempGitRepository& repo, const QString& branch)
    {
        // rev-parse ends its output with a line feed, which has to go before the result can equal
        // a commit id.
        return repo.git({QStringLiteral("rev-parse"), GitWorkflowHelper::remoteTrackingRoot + branch}).trimmed();
    }
    static QStringList staged(const TempGitRepository& repo)
    {
        // A staging folder that does not exist also gives an empty list, so the checks hold
        // whether the folder is kept or was never made.
        return QDir(GitRemoteStore::stagingFolder(repo.root())).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    QString refPath(const QString& documentId) const
    {
        // Takes the encoded id, not the branch name: feature/login is stored as feature__login.
        // Names without a slash, such as main, can be passed as they are.
        return GitRemoteStore::refsCollection(remoteProjectId) + QLatin1Char('/') + documentId;
    }
    static QString bundlePath(const QString& branch, const QString& sha)
    {
        // The path contains the commit as well as the branch, so bundles of two different commits
        // do not overwrite each other, even when two pushes race.
        return AppConstant::projectGitBundleStoragePath(branch, remoteProjectId, sha);
    }
    // A bundle made by hand and stored as the cloud version of `branch`.
    void storeBundle(const TempGitRepository& repo, const QString& branch, const QStringList& revisions)
    {
        const QString file = repo.path(QStringLiteral("hand.bundle"));
        repo.git(QStringList{QStringLiteral("bundle"), QStringLiteral("create"), file} + revisions);
        QFile in(file);
        // A fatal assertion can only be used in a function that returns void. It ends this helper
        // alone, not the test that called it.
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        // The document names HEAD whatever revisions say, so the revisions passed in have to
        // include that commit.
        const QString sha = repo.head();
        putObject(bundlePath(branch, sha), in.readAll());
        // Closed before the removal because Windows does not delete a file that is still open.
        // Left in place, the bundle would show up as an untracked file in the repository.
        in.close();
        QFile::remove(file);
        put(refPath(GitRefModel::docIdForBranch(branch)),
            {{"sha", sha}, {"bundlePath", bundlePath(branch, sha)}, {"updatedAt", QDateTime::currentDateTimeUtc()}});
    }

    std::shared_ptr<InterleavingStore> interleaving;
    GitWorkflowHelper git;
};

TEST(GitPushDecisionTable, DecidesFromTheExpectedLocalAndCloudCommits)
{
    const std::optional<QString> none;
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
    struct Row {
        std::optional<QString> expected;
        QString local;
        std::optional<QString> cloud;
        GitPushDecision decision;
    };
    // The order of the checks shows in the rows. A blank local commit is stale even with no cloud
    // version, and a cloud commit equal to the local one is already shared even if b was expected.
    // Only then does the expectation count: b against b may push, b or nothing against c is stale.
    // Outer spaces are ignored, and an empty cloud value counts as none.
    const Row rows[] = {
        {none, a, none, GitPushDecision::canPush},
        {none, a, QString(), GitPushDecision::canPush},
        {none, a, a, GitPushDecision::alreadyShared},
        {b, a, QStringLiteral(" a "), GitPushDecision::alreadyShared},
        {b, a, b, GitPushDecision::canPush},
        {QStringLiteral(" b "), a, b, GitPushDecision::canPush},
        {b, a, c, GitPushDecision::stale},
        {none, a, c, GitPushDecision::stale},
        {QString(), a, c, GitPushDecision::stale},
        {b, QString(), b, GitPushDecision::stale},
        {none, QStringLiteral("  "), none, GitPushDecision::stale},
    };
    for (const Row& row : rows) {
        // Prints "-" for an absent value, so a failing row with nullopt can be told from one with
        // an empty string.
        SCOPED_TRACE((row.expected.value_or("-") + "/" + row.local + "/" + row.cloud.value_or("-")).toStdString());
        EXPECT_EQ(GitRemoteStore::decidePush(row.expected, row.local, row.cloud), row.decision);
    }
}

TEST(GitRemoteTexts, DiskTextRuleAndTheChecksOnWhatDocumentsName)
{
    EXPECT_EQ(GitRemoteStore::diskTextRule(" fatal: write error: No space left on device \n"),
              QString::fromLatin1(DiskSpaceExceptionHelper::diskFullMessage));
    // Text that is not about a full disk comes back as git wrote it, only trimmed. If nothing is
    // left after trimming, a general message takes its place.
    EXPECT_EQ(GitRemoteStore::diskTextRule("  fatal: bad object  "), QStringLiteral("fatal: bad object"));
    EXPECT_EQ(GitRemoteStore::diskTextRule(" \n"), GitRemoteStore::loadFailedMessage);

    const QString sha40 = QString(40, QLatin1Char('a'));
    // Accepted are 40 or 64 lower-case hex digits, the lengths of SHA-1 and SHA-256 ids. One digit
    // more or less, upper case or a path in front is refused, so an accepted id cannot alter a
    // path built from it.
    for (const auto& [sha, valid] : std::initializer_list<std::pair<QString, bool>>{
             {sha40, true}, {QString(64, QLatin1Char('0')), true}, {QString(39, QLatin1Char('a')), false},
             {QString(41, QLatin1Char('a')), false}, {QString(40, QLatin1Char('A')), false},
             {QStringLiteral("../") + sha40, false}, {QString(), false}}) {
        SCOPED_TRACE(sha.toStdString());
        EXPECT_EQ(GitRemoteStore::isValidSha(sha), valid);
    }
    // The path must lie below this project's bundle folder, name something there, and contain
    // neither a ".." nor an empty part. The file name need not be a commit id, as y.bundle shows.
    for (const auto& [path, valid] : std::initializer_list<std::pair<QString, bool>>{
             {"Projects/p1/git/bundles/main/" + sha40 + ".bundle", true},
             {"Projects/p1/git/bundles/feature__x/y.bundle", true},
             {"Projects/p2/git/bundles/main/y.bundle", false},
             {"Projects/p1/git/bundles/../../p2/y.bundle", false},
             {"Projects/p1/git/bundles/main//y.bundle", false},
             {"Projects/p1/git/bundles/", false},
             {"Projects/p1/files/y.bundle", false},
             {"/etc/passwd", false}}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(GitRemoteStore::isBundlePathOf(path, remoteProjectId), valid);
    }
}

TEST_F(GitRemote, PushWritesTheBranchDocumentAndItsBundleAndAFetchBringsItBack)
{
    TempGitRepository mine;
    mine.write("a.txt", "one\n");
    const QString sha = mine.commit();
    // The slash in the name is deliberate: it cannot stay in a document id, so the test follows it
    // through the encoding and back.
    mine.git({"switch", "-q", "-c", "feature/login"});

    EXPECT_EQ(push(mine, "feature/login"), std::nullopt);
    const QVariantMap document = read(refPath("feature__login"));
    EXPECT_EQ(document.value("sha"), QVariant(sha));
    EXPECT_EQ(document.value("bundlePath"), QVariant("Projects/p1/git/bundles/feature__login/" + sha + ".bundle"));
    EXPECT_EQ(document.value("pushedBy"), QVariant("u1"));
    EXPECT_EQ(document.value("updatedAt").toDateTime(), clock.nowUtc());
    EXPECT_TRUE(objectExists(document.value("bundlePath").toString()));
    EXPECT_TRUE(staged(mine).isEmpty());
    // The pushed version is the cloud's as this repository knows it: nothing left to share.
    EXPECT_EQ(tracking(mine, "feature/login"), sha);

    // The same HEAD again uploads nothing.
    const qsizetype uploads = recordingFiles->putFiles.size();
    EXPECT_EQ(push(mine, "feature/login"), std::nullopt);
    EXPECT_EQ(recordingFiles->putFiles.size(), uploads);

    const QList<GitRefModel> refs = runTask(GitRemoteStore::listRefs(git, remoteProjectId));
    ASSERT_EQ(refs.size(), 1);
    // The document lies under feature__login, and the listing turns its id back into the branch
    // name.
    EXPECT_EQ(refs.first().branch, QStringLiteral("feature/login"));
    EXPECT_EQ(refs.first().pushedBy, QStringLiteral("u1"));

    TempGitRepository theirs;
    // A history unrelated to the pushed one. The fetch can only succeed if the bundle carries all
    // the commits it needs, because git refuses a bundle whose prerequisites are absent.
    theirs.write("b.txt", "own work\n");
    const QString own = theirs.commit();
    EXPECT_EQ(fetch(theirs, "feature/login"), std::nullopt);
    EXPECT_EQ(tracking(theirs, "feature/login"), sha);
    EXPECT_EQ(theirs.head(), own) << "a fetch never moves the local branch";
    EXPECT_TRUE(staged(theirs).isEmpty());

    // A branch the cloud does not know has nothing to fetch.
    EXPECT_EQ(fetch(theirs, "nothing-here"), std::nullopt);
}

TEST_F(GitRemote, OfTwoInstallationsPushingFromTheSameVersionExactlyOneWins)
{
    TempGitRepository first;
    first.write("a.txt", "base\n");
    const QString base = first.commit();
    ASSERT_EQ(push(first, "main"), std::nullopt);

    TempGitRepository second;
    ASSERT_EQ(fetch(second, "main"), std::nullopt);
    // The fetch sets only the tracking ref, so the still empty repository is moved onto it by
    // hand. From here both installations build on the same base commit.
    second.git({"reset", "-q", "--hard", GitWorkflowHelper::remoteTrackingRoot + "main"});
    first.write("a.txt", "first\n");
    const QString firstSha = first.commit();
    second.write("a.txt", "second\n");
    const QString secondSha = second.commit();

    // Both look at the cloud while it still holds the base version; the
    // first completes its push before the second writes the document.
    std::optional<std::optional<QString>> firstOutcome;
    interleaving->path = refPath("main");
    // Runs inside the second push, after it has read base from the cloud. The first push then
    // completes in full, so the cloud holds firstSha by the time the second one goes on.
    interleaving->hook = [&]() -> QCoro::Task<void> {
        auto pushing =
            GitRemoteStore::pushBranch(git, storage(), "main", base, QStringLiteral("u1"), remoteProjectId, first.root());
        firstOutcome = co_await pushing;
    };
    // The early decision lets this push through, because it expects base and has read base. What
    // stops it is the compare-and-set, which finds firstSha, and by then its bundle has to be
    // cleaned up.
    const std::optional<QString> secondOutcome = push(second, "main", base);

    // The outer optional tells whether the hook ran at all, the inner one is the push's result.
    // Without this check a hook that never fired would go unnoticed.
    ASSERT_TRUE(firstOutcome.has_value());
    EXPECT_EQ(*firstOutcome, std::nullopt);
    EXPECT_EQ(secondOutcome, GitRemoteStore::staleMessage);
    EXPECT_EQ(read(refPath("main")).value("sha"), QVariant(firstSha));
    EXPECT_TRUE(objectExists(bundlePath("main", firstSha)));
    EXPECT_FALSE(objectExists(bundlePath("main", secondSha))) << "the losing bundle is removed";
    EXPECT_TRUE(staged(second).isEmpty());

    // The loser, without a fresh look, stays stale; after a fetch it may move on.
    EXPECT_EQ(push(second, "main", base), GitRemoteStore::staleMessage);
    ASSERT_EQ(fetch(second, "main"), std::nullopt);
    // Both sides changed the same line, and -X ours settles that without an editor. The merge
    // commit contains firstSha, so the next push builds on the cloud's version and can name it as
    // expected.
    second.git({"merge", "-q", "-X", "ours", "-m", "merge", GitWorkflowHelper::remoteTrackingRoot + "main"});
    EXPECT_EQ(push(second, "main", firstSha), std::nullopt);
}

TEST_F(GitRemote, AFetchThatReadTheCloudBeforeAPushNeverSetsTheTrackingRefBack)
{
    TempGitRepository mine;
    mine.write("a.txt", "one\n");
    const QString older = mine.commit();
    ASSERT_EQ(push(mine, "main"), std::nullopt);
    mine.write("a.txt", "two\n");
    const QString newer = mine.commit();

    // The fetch reads the older version's document; the save's push
    // completes before the fetch's bundle lands.
    std::optional<std::optional<QString>> pushed;
    interleaving->path = refPath("main");
    // The fetch already holds the document that names older. This push moves the cloud and the
    // tracking ref to newer, and after it the fetch continues with the older bundle.
    interleaving->hook = [&]() -> QCoro::Task<void> {
        auto pushing =
            GitRemoteStore::pushBranch(git, storage(), "main", older, QStringLiteral("u1"), remoteProjectId, mine.root());
        pushed = co_await pushing;
    };
    EXPECT_EQ(fetch(mine, "main"), std::nullopt);
    ASSERT_TRUE(pushed.has_value());
    ASSERT_EQ(*pushed, std::nullopt);
    // older is an ancestor of newer, so the late fetch must leave the tracking ref alone and still
    // report success.
    EXPECT_EQ(tracking(mine, "main"), newer);
    EXPECT_TRUE(staged(mine).isEmpty());
    // for-each-ref prints nothing when no ref lies under the prefix, so an empty answer means that
    // the fetch left no temporary ref behind.
    EXPECT_EQ(mine.git({"for-each-ref", "refs/orvane-fetching"}).trimmed(), QString());

    // The next save is measured against its own pushed version.
    mine.write("a.txt", "three\n");
    const QString third = mine.commit();
    // The expected commit is read from the tracking ref. Had the fetch set it back to older, the
    // cloud's newer would not match and this push would be refused as stale.
    EXPECT_EQ(push(mine, "main", tracking(mine, "main")), std::nullopt);
    EXPECT_EQ(read(refPath("main")).value("sha"), QVariant(third));

    // An older version that landed meanwhile gives way to the newer one fetched.
    mine.git({"update-ref", "-d", GitWorkflowHelper::remoteTrackingRoot + "main"});
    interleaving->path = refPath("main");
    // The opposite case: the ref is absent when the fetch starts and appears at older while it
    // runs. The cloud holds third, a descendant of older, so here the ref must move forward.
    interleaving->hook = [&]() -> QCoro::Task<void> {
        mine.git({"update-ref", GitWorkflowHelper::remoteTrackingRoot + "main", older});
        // Makes the lambda a coroutine; without it the body would have no Task to return.
        co_return;
    };
    EXPECT_EQ(fetch(mine, "main"), std::nullopt);
    EXPECT_EQ(tracking(mine, "main"), third);
}

TEST_F(GitRemote, TwoFetchesOfTheSameVersionInOneRepositoryBothSucceed)
{
    TempGitRepository mine;
    mine.write("a.txt", "one\n");
    const QString sha = mine.commit();
    ASSERT_EQ(push(mine, "main"), std::nullopt);

    TempGitRepository theirs;
    // Both tasks are started before either is awaited, so they fetch the same bundle into the same
    // repository side by side. Neither may trip over the staged file or the refs of the other.
    const auto first = startTask(GitRemoteStore::fetchBranch(git, storage(), "main", remoteProjectId, theirs.root()));
    const auto second = startTask(GitRemoteStore::fetchBranch(git, storage(), "main", remoteProjectId, theirs.root()));
    ASSERT_TRUE(processEventsWhile([&] { return !first->has_value() || !second->has_value(); }));
    // The first star reaches the task's slot, the second its result, which is itself an optional:
    // nullopt for success.
    EXPECT_EQ(**first, std::nullopt);
    EXPECT_EQ(**second, std::nullopt);
    EXPECT_EQ(tracking(theirs, "main"), sha);
    EXPECT_TRUE(staged(theirs).isEmpty());
}

TEST_F(GitRemote, FetchFallsBackToTheBundlesHeadAndAlwaysRemovesTheStagedBundle)
{
    TempGitRepository source;
    source.write("a.txt", "x\n");
    source.commit();
    // A bundle that holds HEAD but no refs/heads/dev.
    storeBundle(source, "dev", {"HEAD"});
    TempGitRepository target;
    EXPECT_EQ(fetch(target, "dev"), std::nullopt);
    // The fetch asked for branch dev, which this bundle does not contain, and took the bundle's
    // HEAD in its place.
    EXPECT_EQ(tracking(target, "dev"), source.head());
    EXPECT_TRUE(staged(target).isEmpty());

    // A damaged bundle: git's own text comes back, nothing is left staged.
    const QString sha = source.head();
    // The document keeps naming this path and a valid commit, so every check on it passes and the
    // failure comes from git as it reads the bundle. That is why the message must differ from the
    // one for a failed download.
    putObject(bundlePath("dev", sha), "not a bundle");
    TempGitRepository other;
    const std::optional<QString> failure = fetch(other, "dev");
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_NE(*failure, GitRemoteStore::downloadFailedMessage);
    EXPECT_TRUE(staged(other).isEmpty());

    // A missing bundle object.
    put(refPath("gone"), {{"sha", sha}, {"bundlePath", bundlePath("gone", sha)}});
    // Here the document is valid but its object does not exist, so the fetch ends at the download,
    // before git is given a bundle.
    EXPECT_EQ(fetch(other, "gone"), GitRemoteStore::downloadFailedMessage);
    EXPECT_TRUE(staged(other).isEmpty());
}

TEST_F(GitRemote, BundlesAboveTheDefaultDownloadCapAreFetched)
{
    TempGitRepository mine;
    // Random bytes hardly compress, so the bundle stays near 11 MiB. A file of repeated text would
    // shrink far below the cap.
    QByteArray noise(11 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    // fillRange counts 32-bit words, not bytes: 11,534,336 / 4 = 2,883,584. The size divides
    // evenly by 4, so no byte stays uninitialized. The fixed seed gives the same content on each
    // run.
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    mine.write("noise.bin", noise);
    const QString sha = mine.commit();
    ASSERT_EQ(push(mine, "main"), std::nullopt);
    // Guards the premise. If the default cap were raised above this size, the fetch below would
    // succeed without showing anything.
    ASSERT_GT(runTask(serviceFiles->getMetadata(bundlePath("main", sha))).value().size,
              CRUDFirebaseStorage::defaultMaxDownloadBytes);

    TempGitRepository theirs;
    EXPECT_EQ(fetch(theirs, "main"), std::nullopt);
    EXPECT_EQ(tracking(theirs, "main"), sha);
    EXPECT_TRUE(staged(theirs).isEmpty());
}

TEST_F(GitRemote, StagingFolderThatCannotBeMadeGivesTheWriteTexts)
{
    TempGitRepository mine;
    mine.write("a.txt");
    mine.commit();
    // A plain file under this name keeps the folder from being created, which makes the failure
    // the same on any machine without filling a disk or changing permissions.
    mine.write(".orvane", "a file where the folder belongs");
    EXPECT_EQ(push(mine, "main"), QString::fromLatin1(DiskSpaceExceptionHelper::writeFailedMessage));
    EXPECT_FALSE(objectExists(bundlePath("main", mine.head())));

    // The push above stored nothing, so the cloud version is made by hand. The fetch then has a
    // valid document and bundle, and what fails is staging it locally.
    storeBundle(mine, "main", {"main", "HEAD"});
    EXPECT_EQ(fetch(mine, "main"), GitRemoteStore::fetchWriteFailedMessage);
}

TEST_F(GitRemote, WhatDocumentsAndCallersNameIsCheckedBeforeItReachesGitOrAPath)
{
    TempGitRepository mine;
    mine.write("a.txt");
    const QString sha = mine.commit();
    // Git would read "-x" as an option, "a..b" as a range and "@{-1}" as the branch checked out
    // before. Such names have to be refused before they reach a command line, by push and fetch
    // alike.
    for (const QString& branch : {QStringLiteral("-x"), QStringLiteral("a..b"), QStringLiteral("@{-1}"),
                                  QStringLiteral("x y"), QStringLiteral("")}) {
        SCOPED_TRACE(branch.toStdString());
        EXPECT_EQ(push(mine, branch), GitRemoteStore::invalidBranchMessage);
        EXPECT_EQ(fetch(mine, branch), GitRemoteStore::invalidBranchMessage);
    }
    // The project id becomes part of storage paths, so "../p2" would lead into another project's
    // folder.
    EXPECT_EQ(runTask(GitRemoteStore::pushBranch(git, storage(), "main", {}, {}, "../p2", mine.root())),
              GitRemoteStore::invalidProjectMessage);

    const QString outside = QStringLiteral("Projects/p2/git/bundles/main/") + sha + ".bundle";
    // The object really exists, so the "outside" row is refused for its path and not because the
    // download finds nothing.
    putObject(outside, "theirs");
    struct Row {
        const char* branch;
        QVariantMap document;
    };
    // Each row has one bad field and a good one beside it, so a refusal can be traced to the check
    // on the bad field.
    const Row rows[] = {
        {"bad-sha", {{"sha", "../../../../tmp/x"}, {"bundlePath", bundlePath("bad-sha", sha)}}},
        {"upper-sha", {{"sha", sha.toUpper()}, {"bundlePath", bundlePath("upper-sha", sha)}}},
        {"outside", {{"sha", sha}, {"bundlePath", outside}}},
        {"climbing", {{"sha", sha}, {"bundlePath", "Projects/p1/git/bundles/../../p2/git/bundles/main/x"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.branch);
        put(refPath(row.branch), row.document);
        EXPECT_EQ(fetch(mine, row.branch), GitRemoteStore::invalidRefMessage);
    }
    EXPECT_TRUE(staged(mine).isEmpty());

    // Listing leaves out what cannot be used.
    put(refPath("empty-sha"), {{"sha", ""}});
    // The sha is fine here. The entry is dropped because the id gives a branch name that begins
    // with a dash.
    put(refPath("-dash"), {{"sha", sha}});
    put(refPath("good"), {{"sha", sha}, {"bundlePath", bundlePath("good", sha)}});
    QStringList listed;
    for (const GitRefModel& ref : runTask(GitRemoteStore::listRefs(git, remoteProjectId)))
        listed << ref.branch;
    // Listing judges the branch name and the commit id but not the bundle path, so "climbing" and
    // "outside" still appear although a fetch refuses both. The rows with a bad, an upper-case or
    // an empty sha are gone.
    EXPECT_EQ(listed, (QStringList{"climbing", "good", "outside"}));

    // Deleting a branch never deletes an object outside its project's bundles.
    EXPECT_EQ(runTask(GitRemoteStore::deleteBranch(git, storage(), "outside", remoteProjectId)), std::nullopt);
    EXPECT_TRUE(objectExists(outside));
    EXPECT_FALSE(exists(refPath("outside")));
}

TEST_F(GitRemote, DeletingABranchRemovesItsBundlesAndDocumentOnly)
{
    TempGitRepository mine;
    mine.write("a.txt", "1\n");
    const QString one = mine.commit();
    mine.git({"switch", "-q", "-c", "feat"});
    ASSERT_EQ(push(mine, "feat"), std::nullopt);
    mine.write("a.txt", "2\n");
    const QString two = mine.commit();
    // The commit the caller saw may come with git's line feed.
    ASSERT_EQ(push(mine, "feat", one + "\n"), std::nullopt);
    // Starts with the letters of "feat" and points to the same commit two, so a deletion that
    // matched names only by their beginning would take its bundle as well.
    mine.git({"switch", "-q", "-c", "feature"});
    ASSERT_EQ(push(mine, "feature"), std::nullopt);

    EXPECT_EQ(runTask(GitRemoteStore::deleteBranch(git, storage(), " ", remoteProjectId)),
              GitRemoteStore::chooseBranchMessage);
    // Deleting a branch the cloud does not know counts as success, so repeating a deletion does no
    // harm.
    EXPECT_EQ(runTask(GitRemoteStore::deleteBranch(git, storage(), "never-pushed", remoteProjectId)), std::nullopt);

    EXPECT_EQ(runTask(GitRemoteStore::deleteBranch(git, storage(), " feat ", remoteProjectId)), std::nullopt);
    EXPECT_FALSE(exists(refPath("feat")));
    // The document named only the newer bundle since the second push. That the older one is gone
    // too shows that the deletion covers the branch's whole folder, not just the object the
    // document names.
    EXPECT_FALSE(objectExists(bundlePath("feat", one)));
    EXPECT_FALSE(objectExists(bundlePath("feat", two)));
    EXPECT_TRUE(exists(refPath("feature")));
    EXPECT_TRUE(objectExists(bundlePath("feature", two))) << "a branch whose name starts alike keeps its bundles";
}

} // namespace
