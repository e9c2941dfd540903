/*
 * Checks that preparing the stack starts a verify bridge, publishes its address and connects its
 * HTTP routes to the given handlers. A real bridge runs over a temporary project; post() sends a
 * request and turns the event loop in the same thread until the answer is in, and the recording
 * handlers note which calls got through. The test ends by destroying the infrastructure while the
 * bridge lives on, to see that the bridge then answers by itself.
 */
#include "controller/ai_assistant_controller/turn/ai_turn_stack_infrastructure.h"

#include "services/git/git_workflow_helper.h"
#include "services/orvane/orvane_verify_bridge_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each handler logs its route, verify and ask with a value from the request, and finishes without
// suspending. The answers differ by route, so a reply also tells which handler made it.
class RecordingHandlers final : public AiBridgeHandlers {
public:
    QStringList calls;

    QCoro::Task<QVariantMap> verify(OrvaneVerifyBridgeRequest request) override
    {
        calls << "verify " + request.projectRoot;
        co_return QVariantMap{{"success", true}};
    }
    QCoro::Task<QVariantMap> firebaseServices(OrvaneFirebaseServicesBridgeRequest) override
    {
        calls << "firebase";
        co_return QVariantMap{{"success", false}};
    }
    QCoro::Task<QVariantMap> ask(OrvaneAskBridgeRequest request) override
    {
        calls << "ask " + request.payload.value("id").toString();
        co_return QVariantMap{{"answered", request.payload.value("id")}};
    }
};

QByteArray readAll(const QString& path)
{
    // A file that can't be opened reads as empty bytes, which parse to an empty JSON object, so a
    // missing file shows up as a failed comparison in the test.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One POST to the bridge, answered as its JSON body (empty on no answer).
QJsonObject post(const QUrl& base, const QString& route, const QVariantMap& body)
{
    QUrl url = base;
    // Only the path is replaced. The query of the base address, which holds the token, stays in
    // the URL and goes out with the request.
    url.setPath(route);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkAccessManager network;
    QNetworkReply* reply = network.post(request, QJsonDocument(QJsonObject::fromVariantMap(body)).toJson());
    QElapsedTimer elapsed;
    elapsed.start();
    // The reply can only finish while events are processed, so the wait pumps them instead of
    // sleeping. After ten seconds it gives up, and the unread reply becomes an empty object.
    while (!reply->isFinished() && elapsed.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return answer;
}

class StackInfrastructure : public ::testing::Test {
protected:
    QTemporaryDir project;
    // The resolved path is used because a temporary folder can lie behind a symbolic link. The
    // same string then serves as the bridge's root, the request's projectRoot and the expected log
    // entry.
    QString root = QDir(project.path()).canonicalPath();
    GitWorkflowHelper git;
    OrvaneVerifyBridgeServer bridge{git};
    RecordingHandlers handlers;

    void SetUp() override
    {
        bridge.setRootsSource([this] { return QStringList{root}; });
    }
};

} // namespace

TEST_F(StackInfrastructure, StartsTheBridgeAndTellsTheAgentWhereItIsWithoutPuttingTheTokenInTheStackFile)
{
    // Held by pointer so that the test can destroy it before the bridge and the handlers, which
    // are fixture members.
    auto infrastructure = std::make_unique<AiTurnStackInfrastructure>(bridge, handlers);
    EXPECT_FALSE(infrastructure->stackMeta());
    infrastructure->prepare(root, "web_basic");
    ASSERT_TRUE(bridge.isRunning());

    const QString address = bridge.baseUri().toString();
    const QString token = QUrlQuery(bridge.baseUri()).queryItemValue("token");
    ASSERT_FALSE(token.isEmpty());
    const QJsonObject discovery = QJsonDocument::fromJson(readAll(OrvaneStackMetaHelper::bridgeFilePath(root))).object();
    EXPECT_EQ(discovery.value("verifyBridgeUrl").toString(), address);
    EXPECT_FALSE(QFileInfo::exists(root + "/.dart_tool/orvane_verify_bridge.json")) << "the token stays out of the project";
    ASSERT_TRUE(infrastructure->stackMeta());
    EXPECT_EQ(infrastructure->stackMeta()->projectTypeId, "web_basic");
    EXPECT_EQ(infrastructure->stackMeta()->verifyBridgeUrl, address);
    const QByteArray stackFile = readAll(root + "/.orvane/stack-meta.json");
    EXPECT_TRUE(stackFile.contains("web_basic"));
    EXPECT_FALSE(stackFile.contains(token.toUtf8())) << "the stack file is the project's, the token is not";

    // Each route reaches its handler; a second preparation keeps the same bridge.
    EXPECT_EQ(post(bridge.baseUri(), "/ask", {{"projectRoot", root}, {"id", "accent"}, {"prompt", "Which?"}})
                  .value("answered").toString(),
              "accent");
    EXPECT_TRUE(post(bridge.baseUri(), "/verify", {{"projectRoot", root}}).value("success").toBool());
    infrastructure->prepare(root, "web_basic");
    EXPECT_EQ(bridge.baseUri().toString(), address);
    // Two posts give two entries in the order sent; the second prepare() adds none.
    EXPECT_EQ(handlers.calls, (QStringList{"ask accent", "verify " + root}));

    // Once the assistant is gone the bridge still answers, without reaching it.
    infrastructure.reset();
    const QJsonObject late = post(bridge.baseUri(), "/ask", {{"projectRoot", root}, {"id", "late"}, {"prompt", "Still?"}});
    EXPECT_EQ(late.value("error").toString(), "ide_closed");
    // The handlers object is still alive here, so an unchanged count of 2 shows that the late
    // request was not passed on to it.
    EXPECT_EQ(handlers.calls.size(), 2);
}
