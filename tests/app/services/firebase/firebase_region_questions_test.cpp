// The region question of a Firebase service (its JSON, block and options),
// the matching of a free-text answer, the earlier answer of one chat, the
// pending work an answer resumes, and the gate: questions shown once per
// chat, one request at a time per project, one Connect dialog per project.

#include "infra/async/event_loop_yield.h"
#include "services/firebase/firebase_agent_prompt_gate_helper.h"
#include "services/firebase/firebase_region_question_helper.h"
#include "services/firebase/firebase_services_user_prompt_helper.h"
#include "services/orvane/firebase_pending_bridge_work.h"
#include "support/coro_test.h"


#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Service = FirebaseProvisionableService;
using Gate = FirebaseAgentPromptGateHelper;
using Questions = FirebaseRegionQuestionHelper;

// The ids differ in length on purpose of the matching rows below: "eu" is also how "europe-west1"
// begins, and "nam5" is short but still found inside a sentence. Changing an id changes which
// answers match.
const QList<FirebaseRegionChoice> choices{{"eu", "Europe"}, {"europe-west1", "Belgium"}, {"nam5", "United States"}};

// Resumes after the event loop ran once more.
QCoro::Task<void> nextTurn()
{
    // The suspension matters more than the delay: a step that ran straight through would let the
    // gate tests pass even if the gate neither queued nor joined anything.
    co_await yieldToEventLoop();
}

} // namespace

TEST(FirebaseRegionQuestions, TheQuestionsJsonAndBlockRoundTripItsOptions)
{
    const QVariantMap question = Questions::questionJson(choices, Service::storage);
    EXPECT_EQ(question.value("id"), "firebase_storage_region");
    EXPECT_EQ(question.value("prompt"), "Where should Cloud Storage live for this app?");
    EXPECT_EQ(Questions::optionsFromQuestionJson(question), choices);

    const QString fence = Questions::fence(question);
    // A QVariantMap iterates by key, which would put "allowCustom" before "id". The expected text
    // has id and prompt first and the two flags last, so the fence is written in a fixed order of
    // its own.
    EXPECT_TRUE(fence.startsWith("```orvane-question\n{\n  \"id\": \"firebase_storage_region\",\n  \"prompt\""));
    EXPECT_TRUE(fence.contains("{\n      \"id\": \"eu\",\n      \"label\": \"Europe\"\n    }"));
    EXPECT_TRUE(fence.endsWith("\"allowCustom\": true,\n  \"multiSelect\": false\n}\n```"));
    EXPECT_TRUE(Questions::toolOutput(question).endsWith("\n\n" + fence));

    // Options read back leniently: a missing label is the id, an empty id goes.
    const QVariantMap loose{{"options", QVariantList{QVariantMap{{"id", " us-east1 "}}, QVariantMap{{"id", " "}},
                                                     QVariant("x"), QVariantMap{{"id", "b"}, {"label", " B "}}}}};
    // Ids and labels are both trimmed, so " us-east1 " yields the pair us-east1/us-east1 and " B "
    // yields B. The plain string "x" is no map and is dropped without spoiling its neighbours.
    EXPECT_EQ(Questions::optionsFromQuestionJson(loose),
              (QList<FirebaseRegionChoice>{{"us-east1", "us-east1"}, {"b", "B"}}));
    EXPECT_TRUE(Questions::optionsFromQuestionJson({{"options", "eu"}}).isEmpty());

    // A question id is trimmed but compared with its case, so the padded id finds its service
    // while the upper-case one below is unknown.
    EXPECT_EQ(Questions::serviceForQuestionId(QString(" firebase_rtdb_region ")), Service::realtimeDatabase);
    EXPECT_EQ(Questions::serviceForQuestionId(QString("firebase_functions_region")), Service::cloudFunctions);
    EXPECT_FALSE(Questions::isFirebaseRegionQuestionId(QString("FIREBASE_RTDB_REGION")));
    EXPECT_FALSE(Questions::isFirebaseRegionQuestionId(std::nullopt));
}

TEST(FirebaseRegionQuestions, AnAnswerMatchesByIdOrLabelFirstThenByALongIdInsideTheSentence)
{
    struct Row {
        const char* answer;
        std::optional<QString> location;
    };
    // "NAM5 is fine" matches on four characters while "somewhere in eu please" fails on two, so
    // the length limit for a search inside the text lies between them. "europe-west12" fails
    // because the id found in it runs on into another digit; without that boundary it would be
    // taken for Belgium.
    const QList<Row> rows{
        {"Belgium", QString("europe-west1")},
        {"  EUROPE-WEST1 ", QString("europe-west1")},
        {"eu", QString("eu")},
        {"Europe", QString("eu")},
        {"Put it in Belgium (europe-west1) please", QString("europe-west1")},
        {"use europe-west1 for it", QString("europe-west1")},
        {"NAM5 is fine", QString("nam5")},
        {"somewhere in eu please", std::nullopt}, // a short id counts only exactly
        {"europe-west12", std::nullopt},
        {"anywhere", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Questions::matchLocation(choices, QString(row.answer)), row.location) << row.answer;
    EXPECT_EQ(Questions::matchLocation({}, QString("eu")), std::nullopt);
}

TEST(FirebaseRegionQuestions, AnEarlierAnswerCountsOnlyInItsOwnChat)
{
    // A key is the chat id, a colon and the question id. The list runs from oldest to newest:
    // chat-a answered the storage question with Belgium and later with eu, and the later one wins.
    const QList<std::pair<QString, QString>> answers{{"chat-a:firebase_storage_region", "Belgium"},
                                                     {"chat-b:firebase_storage_region", "Iowa"},
                                                     {"chat-a:firebase_firestore_region", "nam5"},
                                                     {"chat-a:firebase_storage_region", "eu"}};
    EXPECT_EQ(Questions::latestAnswerForService(answers, "chat-a", Service::storage), "eu");
    EXPECT_EQ(Questions::latestAnswerForService(answers, "chat-b", Service::storage), "Iowa");
    EXPECT_EQ(Questions::latestAnswerForService(answers, "chat-c", Service::storage), std::nullopt);
    // "b:firebase_storage_region" is how chat-b's key ends, so comparing by suffix would hand Iowa
    // to a chat that was never asked.
    EXPECT_EQ(Questions::latestAnswerForService(answers, "b", Service::storage), std::nullopt) << "not a key suffix";
    EXPECT_EQ(Questions::latestAnswerForService(answers, " ", Service::storage), std::nullopt);
}

TEST(FirebaseRegionQuestions, PendingWorkResumesOnlyWithAnOfferedLocationAndTellsTheAgentTheOutcome)
{
    OrvaneFirebaseServicesBridgeRequest request;
    request.projectRoot = "/p";
    request.services = {Service::storage};
    // The blocked result carries its question under "orvaneQuestion". The pending work takes the
    // service from the question's id and the options from its list, so an unknown id or a missing
    // question gives no work.
    QVariantMap blocked{{"orvaneQuestion", Questions::questionJson(choices, Service::storage)}};
    const std::optional<FirebasePendingBridgeWork> work = FirebasePendingBridgeWork::fromRegionBlock(blocked, request);
    ASSERT_TRUE(work);
    EXPECT_EQ(work->service, Service::storage);
    EXPECT_EQ(work->options, choices);
    EXPECT_FALSE(FirebasePendingBridgeWork::fromRegionBlock({{"orvaneQuestion", QVariantMap{{"id", "other"}}}}, request));
    EXPECT_FALSE(FirebasePendingBridgeWork::fromRegionBlock({}, request));

    EXPECT_FALSE(work->applyingAnswer("Mars"));
    // The label is resolved to its id before it is stored, so the resumed request holds
    // "europe-west1" and not "Belgium". An answer outside the offered options, such as Mars, gives
    // no request to resume.
    const std::optional<FirebasePendingBridgeWork> applied = work->applyingAnswer("Belgium");
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->request.storageLocation, "europe-west1");
    EXPECT_EQ(applied->requestedLocation(), "europe-west1");

    // With no output in the result, "Done." takes its place in the note.
    const QString done = FirebasePendingBridgeWork::agentContinuationNote("europe-west1", {{"success", true}});
    EXPECT_TRUE(done.startsWith("Orvane already applied this region (`europe-west1`) and finished the Firebase work:\nDone.\n\n"));
    const QString failed = FirebasePendingBridgeWork::agentContinuationNote(
        "europe-west1", {{"success", false}, {"output", "partial"}, {"error", " quota "}});
    // The trimmed error is what follows the failure line, not the partial output. An empty result
    // counts as a failure too, with a stock error text.
    EXPECT_TRUE(failed.startsWith("Orvane applied this region (`europe-west1`) and continued, but it failed:\nquota\n\n"));
    EXPECT_TRUE(FirebasePendingBridgeWork::agentContinuationNote("eu", {})
                    .contains("but it failed:\nUnknown Firebase error.\n\n"));
}

TEST(FirebaseRegionQuestions, TheUserIsToldByActionUnlessTheRequestBringsItsOwnPrompt)
{
    using Action = FirebaseServicesUserAction;
    EXPECT_EQ(FirebaseServicesUserPromptHelper::promptText(Action::firebaseReauth, " "),
              "Sign in again with your Google account to continue.");
    EXPECT_EQ(FirebaseServicesUserPromptHelper::promptText(Action::retryAfterFailure, " Billing is off. "),
              "Billing is off.");
    // A prompt brought by the request does not override these actions: needsRegion and none give
    // no text even when one is supplied.
    EXPECT_EQ(FirebaseServicesUserPromptHelper::promptText(Action::needsRegion, "Pick one"), std::nullopt);
    EXPECT_EQ(FirebaseServicesUserPromptHelper::promptText(Action::none, "x"), std::nullopt);
    EXPECT_EQ(FirebaseServicesUserPromptHelper::promptText(Action::countryForRegion, ""), std::nullopt);
}

TEST(FirebasePromptGate, AQuestionIsShownOncePerChat)
{
    EXPECT_EQ(Gate::questionKey(" c1 ", " q "), "c1|q");
    // The marks are kept behind static calls, not in an object of this test, so a chat and
    // question pair marked once stays marked for later calls. The return value says whether this
    // call was the one that marked it.
    EXPECT_TRUE(Gate::markQuestionShown("gate-c1", "firebase_storage_region"));
    EXPECT_FALSE(Gate::markQuestionShown(" gate-c1", "firebase_storage_region "));
    EXPECT_TRUE(Gate::markQuestionShown("gate-c2", "firebase_storage_region"));
    // A blank question id is refused rather than marked, so the caller is told not to show it.
    EXPECT_FALSE(Gate::markQuestionShown("gate-c3", "  "));
    // Backslashes become slashes in the key, so both spellings of one Windows path land in the
    // same queue.
    EXPECT_EQ(Gate::bridgeKey("C:\\apps\\shop"), "firebase_bridge:C:/apps/shop");
    EXPECT_EQ(Gate::connectKey(" p1 "), "firebase_connect:p1");
}

TEST(FirebasePromptGate, QueuedRequestsOfAProjectRunOneAtATimeInOrderAndAFailureStopsOnlyItself)
{
    const QString key = Gate::bridgeKey("/apps/queued");
    QStringList log;
    const auto step = [&log](QString name, bool fail) -> std::function<QCoro::Task<int>()> {
        // A lambda coroutine reads its captures from the closure, not from its own frame. name and
        // fail are used after the suspension, so the function object must stay alive until the run
        // has ended, although the caller passes a temporary.
        return [&log, name, fail]() -> QCoro::Task<int> {
            log << name + " start";
            co_await nextTurn();
            log << name + " end";
            if (fail)
                throw std::runtime_error("boom");
            co_return int(name.size());
        };
    };
    const auto other = [&log]() -> QCoro::Task<int> {
        log << "other";
        co_return 0;
    };
    // Everything is queued before the first result is awaited, so the order in the log comes from
    // the gate and not from the order of the runTask calls.
    auto first = Gate::enqueue<int>(key, step("one", false));
    auto second = Gate::enqueue<int>(key, step("two", true));
    auto third = Gate::enqueue<int>(key, step("three", false));
    auto elsewhere = Gate::enqueue<int>(Gate::bridgeKey("/apps/other"), other);
    EXPECT_TRUE(Gate::hasQueued(key));
    EXPECT_EQ(runTask(std::move(first)), 3);
    EXPECT_THROW(runTask(std::move(second)), std::runtime_error);
    EXPECT_EQ(runTask(std::move(third)), 5);
    runTask(std::move(elsewhere));
    // "other" stands between the start and the end of "one": a different key does not wait. "two"
    // starts after "one end", and "three" still runs after "two" has thrown.
    EXPECT_EQ(log, (QStringList{"one start", "other", "one end", "two start", "two end", "three start", "three end"}));
    EXPECT_FALSE(Gate::hasQueued(key)) << "nothing is kept for a key with nothing queued";
}

TEST(FirebasePromptGate, ConcurrentStartsUnderOneKeyShareOneRunAndItsFailure)
{
    const QString key = Gate::connectKey("joined");
    int started = 0;
    const std::function<QCoro::Task<int>()> start = [&started]() -> QCoro::Task<int> {
        ++started;
        co_await nextTurn();
        co_return 7;
    };
    // Both calls are made before either result is awaited, while the run is still suspended in
    // nextTurn(). The second therefore finds it in flight and shares its result, which the count
    // of one start confirms.
    auto a = Gate::joinOrStart<int>(key, start);
    auto b = Gate::joinOrStart<int>(key, start);
    EXPECT_EQ(runTask(std::move(a)), 7);
    EXPECT_EQ(runTask(std::move(b)), 7);
    EXPECT_EQ(started, 1);
    EXPECT_FALSE(Gate::isInFlight<int>(key));

    // The exception is thrown after the suspension, so there is time for another caller to join
    // the run before it fails.
    const std::function<QCoro::Task<int>()> failing = [&started]() -> QCoro::Task<int> {
        ++started;
        co_await nextTurn();
        if (started > 0)
            throw std::runtime_error("closed");
        co_return 0;
    };
    auto c = Gate::joinOrStart<int>(key, failing);
    // This call passes a function that would succeed, yet it gets the failure of the run it
    // joined. Its own function is never called: the count goes from 1 to 2 for the failing run and
    // no further.
    auto d = Gate::joinOrStart<int>(key, start);
    EXPECT_THROW(runTask(std::move(c)), std::runtime_error);
    EXPECT_THROW(runTask(std::move(d)), std::runtime_error);
    EXPECT_EQ(started, 2);
    EXPECT_EQ(runTask(Gate::joinOrStart<int>(key, start)), 7) << "the key was released";
}
