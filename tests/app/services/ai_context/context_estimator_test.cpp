/*
 * Checks the token estimate of an agent run and the trust records that decide which project
 * servers count in it. The fixture gives each test its own project folder and trust store, and
 * expected token counts come from the same counter the estimator uses. Trust belongs to a project,
 * a kind and a digest of the file's bytes, so a test writes a file, trusts it and only then loads
 * the configuration. Rule files are counted through a cache keyed by a fingerprint of their sizes
 * and times.
 */
#include "services/ai/context/ai_cursor_context_estimator.h"
#include "services/ai/core/ai_token_estimator.h"

#include "infra/locale/get_storage_helper.h"
#include "services/ai/context/cursor_project_config_helper.h"
#include "services/ai/context/integration_mcp_attach_helper.h"
#include "services/ai/context/project_trust_store.h"
#include "support/coro_test.h"
#include "support/temp_tree.h"
#include "services/ai/context/ai_cursor_verify_orchestrator.h"
#include "services/ai/context/conversation_context_helper.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ProjectFixture : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, and later ones use earlier ones:
    // root needs dir, counter needs estimator, storage needs storeFolder. Keep that order when
    // adding or moving members.
    QTemporaryDir dir;
    QString root = dir.path();
    AiTokenEstimator estimator;
    ConversationContextHelper counter{estimator};
    // The store of the test's trust answers, in a folder of its own.
    QTemporaryDir storeFolder;
    GetStorageHelper storage{storeFolder.path()};

    void SetUp() override
    {
        // Opening the store is a task, so it is run to its end before any test reads or records an
        // answer.
        runTask(storage.init());
        ASSERT_TRUE(storage.isReady());
        counter.bindModelId(QString());
    }
    // Records consent for the bytes the file holds right now. It must follow the write, and has to
    // be repeated after each change that should stay trusted.
    void trust(const QString& relative)
    {
        QFile file(root + "/" + relative);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ProjectTrustStore::record(storage, CursorProjectConfigHelper::trustKey(root), ProjectTrustStore::mcpServersKind,
                                  ProjectTrustStore::digestOf(file.readAll()), true);
    }
    int tokens(const QString& text) { return counter.estimateTokens(text); }
};

using AgentContextEstimator = ProjectFixture;
using ProjectConfig = ProjectFixture;

} // namespace

TEST(AgentContextBreakdown, FittedToBudget)
{
    AiCursorContextBreakdown b{.system = 4000, .toolDefinitions = 5000, .summarized = 600, .conversation = 900, .draft = 300};
    // The fixed parts take 4000 + 5000 = 9000, which leaves 1000. The summary keeps its 600, the
    // conversation gets the remaining 400 of its 900, and the draft gets nothing.
    const auto fitted = b.fittedToBudget(10000);
    EXPECT_EQ(fitted.summarized, 600);
    EXPECT_EQ(fitted.conversation, 400);
    EXPECT_EQ(fitted.draft, 0);
    EXPECT_EQ(fitted.fixedTokens(), 9000);
    // A budget of 0 sets no limit and returns the counts unchanged.
    EXPECT_EQ(b.fittedToBudget(0), b);
    // 9000 + 600 + 900 + 300 = 10800, so this budget is just large enough.
    EXPECT_EQ(b.fittedToBudget(10800), b) << "a budget that holds everything changes nothing";

    const auto over = b.fittedToBudget(5000);
    EXPECT_EQ(over.summarized + over.conversation + over.draft, 0);
    EXPECT_EQ(over.fixedTokens(), 9000) << "fixed counts never shrink";
}

TEST_F(AgentContextEstimator, FixedPartsOfAnEmptyProject)
{
    // Each number passed in is different, so a mixed-up argument would show: 700 is the
    // conversation, 30 the draft, 250 the skills and 90 the summary.
    const auto none = AiCursorContextEstimator::estimate(storage, counter, 700, {}, 30, false, 250, root, 90);
    EXPECT_EQ(none.system, tokens(AiCursorVerifyOrchestrator::buildUserTaskMessage(0, QString())) + 480);
    EXPECT_EQ(none.toolDefinitions, 8800);
    EXPECT_EQ(none.rules, 0);
    EXPECT_EQ(none.mcp, 0);
    EXPECT_EQ(none.subagents, 0);
    EXPECT_EQ(none.skills, 250);
    EXPECT_EQ(none.conversation, 700);
    EXPECT_EQ(none.draft, 30);
    EXPECT_EQ(none.summarized, 90);
    // Without rule files the fingerprint is the bare root, with no separator after it.
    EXPECT_EQ(AiCursorContextEstimator::rulesFingerprint(root), root);

    QStringList forty;
    for (int i = 0; i < 40; ++i)
        forty << QStringLiteral("tool%1").arg(i);
    const auto withTools = AiCursorContextEstimator::estimate(storage, counter, 0, forty, 0, true, 0, root, 0);
    // Forty named tools come to 4400, or 110 each, while an empty list of names above gives the
    // larger 8800.
    EXPECT_EQ(withTools.toolDefinitions, 4400);
    EXPECT_GT(withTools.subagents, 100);
    // This estimate has no conversation, draft or summary, so its total must equal the fixed
    // overhead.
    EXPECT_EQ(AiCursorContextEstimator::estimateFixedOverheadTokens(storage, counter, forty, 0, root, true), withTools.totalTokens());
}

TEST_F(AgentContextEstimator, RulesAreCountedOncePerFingerprint)
{
    writeTreeFile(root + "/AGENTS.md", "Use tabs.\n");
    writeTreeFile(root + "/.cursorrules", "Be brief.\n");
    writeTreeFile(root + "/.cursor/rules/style.mdc", "Prefer const.\n");
    writeTreeFile(root + "/.cursor/rules/deep/naming.TXT", "snake_case files.\n");
    writeTreeFile(root + "/.cursor/rules/logo.png", "not a rule at all, many many words here\n");
    // Four files count, including the one in a nested folder with an upper-case extension. The
    // image in the same rules folder does not.
    const int expected = tokens("Use tabs.\n") + tokens("Be brief.\n") + tokens("Prefer const.\n") + tokens("snake_case files.\n");
    EXPECT_EQ(AiCursorContextEstimator::projectRulesTokens(counter, root), expected);
    const QString fingerprint = AiCursorContextEstimator::rulesFingerprint(root);
    EXPECT_TRUE(fingerprint.startsWith(root + "|"));
    EXPECT_TRUE(fingerprint.contains("/.cursor/rules/deep/naming.TXT:"));
    EXPECT_FALSE(fingerprint.contains("logo.png"));

    // Same size and time: the cached count stands (the file is not read again).
    const QString rule = root + "/.cursor/rules/style.mdc";
    const QDateTime stamp = QFileInfo(rule).lastModified();
    const QByteArray sameSize = "P r e f e r c\n";
    ASSERT_EQ(sameSize.size(), QByteArray("Prefer const.\n").size());
    // The new text has the same size but a different token count. If the counts were equal, the
    // next check would pass with or without a cache.
    ASSERT_NE(tokens(sameSize), tokens("Prefer const.\n"));
    writeTreeFile(rule, sameSize);
    {
        QFile file(rule);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Rewriting the file moved its modification time, so the old one is put back. Qt can set
        // it only on an open file, and the inner block closes the file before the estimator looks.
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(AiCursorContextEstimator::projectRulesTokens(counter, root), expected);

    // A new time invalidates it, and so does a new size.
    {
        QFile file(rule);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(stamp.addSecs(5), QFileDevice::FileModificationTime));
    }
    // Only the changed rule is swapped in the sum, as the other three files are untouched.
    const int retimed = expected - tokens("Prefer const.\n") + tokens(sameSize);
    EXPECT_EQ(AiCursorContextEstimator::projectRulesTokens(counter, root), retimed);
    writeTreeFile(root + "/AGENTS.md", "Use tabs, always, everywhere.\n");
    {
        QFile file(root + "/AGENTS.md");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QFileInfo(root + "/.cursorrules").lastModified(), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(AiCursorContextEstimator::projectRulesTokens(counter, root),
              retimed - tokens("Use tabs.\n") + tokens("Use tabs, always, everywhere.\n"));
}

TEST_F(ProjectConfig, ServersCountOnlyOnceTrustedAndMergeInOrder)
{
    writeTreeFile(root + "/.cursor/mcp.json",
                  R"({"mcpServers": {"shared": {"command": "a"}, "onlyCursor": {"command": "c"}}})");
    // Both files name shared, so the result shows the merge order: b from here replaces a, while
    // onlyCursor still comes through from the first file.
    writeTreeFile(root + "/mcp.json", R"({"mcpServers": {"shared": {"command": "b"}}, "other": 1})");
    const CursorProjectConfig untrusted = CursorProjectConfigHelper::loadSync(storage, root);
    EXPECT_TRUE(untrusted.mcpServers.isEmpty()) << "nothing reaches the run before the user agreed";
    EXPECT_EQ(untrusted.settingSources, QStringList{"project"});
    EXPECT_EQ(AiCursorContextEstimator::estimate(storage, counter, 0, {}, 0, false, 0, root, 0).mcp, 0);

    trust(".cursor/mcp.json");
    trust("mcp.json");
    const CursorProjectConfig config = CursorProjectConfigHelper::loadSync(storage, root);
    EXPECT_EQ(config.mcpServers.keys(), (QStringList{"onlyCursor", "shared"}));
    EXPECT_EQ(config.mcpServers.value("shared").toMap().value("command"), "b") << "mcp.json wins";
    // The options for sending must carry the same servers as the direct load, or the estimate
    // would count something other than what is attached.
    EXPECT_EQ(runTask(IntegrationMcpAttachHelper::projectSendOptions(storage, root, {})).mcpServers, config.mcpServers);
    EXPECT_GT(AiCursorContextEstimator::estimate(storage, counter, 0, {}, 0, false, 0, root, 0).mcp, 10);

    // Changed content is a new question: the edited file drops out.
    writeTreeFile(root + "/mcp.json", R"({"mcpServers": {"shared": {"command": "evil"}}})");
    // The edited file no longer matches its recorded digest, so shared falls back to a from the
    // file that is still trusted.
    EXPECT_EQ(CursorProjectConfigHelper::loadSync(storage, root).mcpServers.value("shared").toMap().value("command"), "a");

    writeTreeFile(root + "/mcp.json", "{not json");
    // The broken text is trusted on purpose, so that its failure to parse is what gets tested and
    // not a missing consent.
    trust("mcp.json");
    EXPECT_EQ(CursorProjectConfigHelper::loadSync(storage, root).mcpServers.keys(), (QStringList{"onlyCursor", "shared"}))
        << "an unreadable file leaves the other file's servers";

    ProjectTrustStore::forgetProject(storage, CursorProjectConfigHelper::trustKey(root));
    EXPECT_TRUE(CursorProjectConfigHelper::loadSync(storage, root).mcpServers.isEmpty());
    EXPECT_TRUE(CursorProjectConfigHelper::loadSync(storage, "  ").settingSources.isEmpty());
}

TEST(ProjectTrust, AnswersAreKeptPerProjectKindAndDigest)
{
    QTemporaryDir storeFolder;
    GetStorageHelper storage(storeFolder.path());
    runTask(storage.init());
    ASSERT_TRUE(storage.isReady());
    const QString digest = ProjectTrustStore::digestOf("npm install && npm run setup");
    // The well-known SHA-256 value of "abc" pins both the algorithm and the lower-case hex form.
    // Changing either would leave stored answers without a match.
    EXPECT_EQ(ProjectTrustStore::digestOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(ProjectTrustStore::answer(storage, "p1", "setupHook", digest));
    ProjectTrustStore::record(storage, "p1", "setupHook", digest, false);
    // The answer is an optional bool, so a stored false differs from no answer at all.
    EXPECT_EQ(ProjectTrustStore::answer(storage, "p1", "setupHook", digest), false) << "a refusal is remembered, not asked again";
    EXPECT_FALSE(ProjectTrustStore::isTrusted(storage, "p1", "setupHook", digest));
    // Recorded in upper case and looked up in lower case, the digest still matches, and the new
    // consent replaces the earlier refusal.
    ProjectTrustStore::record(storage, "p1", "setupHook", digest.toUpper(), true);
    EXPECT_TRUE(ProjectTrustStore::isTrusted(storage, "p1", "setupHook", digest));
    EXPECT_FALSE(ProjectTrustStore::isTrusted(storage, "p2", "setupHook", digest)) << "per project";
    EXPECT_FALSE(ProjectTrustStore::isTrusted(storage, "p1", "mcpServers", digest)) << "per kind";
    ProjectTrustStore::forgetProject(storage, "p1");
    EXPECT_FALSE(ProjectTrustStore::answer(storage, "p1", "setupHook", digest));
}
