#include "services/orvane/orvane_verify_bridge_verify_handler.h"

#include "services/git/git_workflow_helper.h"
#include "services/orvane/orvane_verify_bridge_server.h"

#include "support/ai/fake_verify_checks.h"
#include "support/bridge_http_call.h"
#include "support/coro_test.h"
#include "support/qt_printers.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

class FakeVerifySession final : public OrvaneVerifyBridgeSession {
public:
    std::optional<QString> typeId;
    QStringList edited{"lib/a.dart"};
    QMap<QString, QString> sessionTexts{{"lib/session.dart", "s"}};
    int overrideCalls = 0;

    std::optional<QString> selectedProjectTypeId() const override { return typeId; }
    QStringList editedFilePathsOfActiveChat() const override { return edited; }
    QCoro::Task<QMap<QString, QString>> contentOverridesForVerify() override
    {
        ++overrideCalls;
        QMap<QString, QString> copy = sessionTexts; // co_return would move the member out
        co_return copy;
    }
    std::optional<QString> readFileContent(const QString&, const QString& path) const override
    {
        if (path == "lib/a.dart")
            return QStringLiteral("one\ntwo\nthree");
        return std::nullopt;
    }
};

} // namespace

class VerifyBridgeAnswer : public ::testing::Test {
protected:
    QTemporaryDir project;
    QString root = QDir(project.path()).canonicalPath();
    std::shared_ptr<FakeVerifySession> session = std::make_shared<FakeVerifySession>();
    FakeVerifyChecks checks;
    GitWorkflowHelper git;
    OrvaneVerifyBridgeServer bridge{git};

    void SetUp() override
    {
        writeTreeFile(root + "/pubspec.yaml", "name: app\n");
        bridge.setRootsSource([this] { return QStringList{root}; });
        bridge.configure({}, {}, OrvaneVerifyBridgeVerifyHandler(session, &checks));
        bridge.ensureRunning();
    }
    QJsonObject post(const QVariantMap& body)
    {
        const QByteArray token = QUrlQuery(bridge.baseUri()).queryItemValue("token").toLatin1();
        Call call(bridge.port(), "POST", "/verify?token=" + token, QJsonDocument(QJsonObject::fromVariantMap(body)).toJson());
        EXPECT_EQ(call.status(), 200);
        return call.json();
    }
};

TEST_F(VerifyBridgeAnswer, CleanRunAnswersTheCleanLine)
{
    const QJsonObject reply = post({{"projectRoot", root}, {"contentOverrides", QVariantMap{{"lib/a.dart", "edited"}}}});
    EXPECT_EQ(reply.value("success"), true);
    EXPECT_EQ(reply.value("verifyLabel"), "dart analyze");
    EXPECT_EQ(reply.value("stack"), "flutter_app");
    EXPECT_EQ(reply.value("verifyCommand"), "dart analyze");
    EXPECT_EQ(reply.value("output"), "dart analyze: clean. All Orvane checks passed — no fixes needed.");
    EXPECT_FALSE(reply.contains("error"));
    EXPECT_FALSE(reply.contains("previewSummary"));
    EXPECT_EQ(checks.seenOverrides, (QMap<QString, QString>{{"lib/a.dart", "edited"}})) << "the call's own texts";
    EXPECT_EQ(session->overrideCalls, 0);
    EXPECT_EQ(checks.probedPaths, QStringList{"lib/a.dart"});
}

TEST_F(VerifyBridgeAnswer, DirtyRunAnswersTheFixRequest)
{
    checks.analysis = {{AnalyzerDiagnosticModel{"lib/a.dart", 2, 1, "Broken.", "error", {}}},
                       FakeVerifyChecks::analyzeResult(false, "1 analyzer issue(s)", "error • lib/a.dart:2:1 • Broken.")};
    const QJsonObject reply = post({{"projectRoot", root}});
    EXPECT_EQ(reply.value("success"), false);
    EXPECT_EQ(reply.value("error"), "1 analyzer issue(s)");
    const QString output = reply.value("output").toString();
    EXPECT_TRUE(output.startsWith("Fix these Orvane verify failures only.")) << output.toStdString();
    EXPECT_TRUE(output.contains("## dart analyze\n1 analyzer issue(s)\n\n```text\nerror • lib/a.dart:2:1 • Broken.\n```"));
    EXPECT_TRUE(output.contains(">2|two")) << "snippets read through the session";
    EXPECT_EQ(reply.value("previewSummary"), "## Broken code near reported lines (fix these)");
    EXPECT_EQ(checks.seenOverrides, session->sessionTexts) << "without texts of its own, the session's";
    EXPECT_EQ(session->overrideCalls, 1);

    checks.analysis.result.error.reset();
    EXPECT_EQ(post({{"projectRoot", root}}).value("error"), "verify_failed");
}
