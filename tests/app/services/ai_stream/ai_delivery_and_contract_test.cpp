/*
 * Feeds fixed texts and JSON to the helpers around a chat turn and compares their exact results.
 * Failure texts become support codes, user messages and retry decisions, while reply texts are
 * sorted into bare HTTP errors, gateway payloads and other errors. Arguments of an ask tool become
 * a question, which is then written as a fenced block, looked up in the stream, and answered or
 * cancelled. The mode tests check which flags and instruction each agent mode yields and how plan
 * bodies and mode switches are read from replies and tool calls. The tests share no state, so each
 * builds its own input.
 */
#include "model/ai/parsed_ai_chat_display.h"
#include "services/ai/tools/ai_ask_bridge_helper.h"
#include "services/ai/turn/ai_assistant_delivery_helper.h"
#include "services/ai/turn/ai_cursor_delivery_helper.h"
#include "services/ai/core/ai_cursor_mode_contract.h"
#include "services/ai/turn/ai_delivery_error_helper.h"
#include "kernels/js/js_json.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

TEST(AiCursorDeliveryHelperTest, SupportCodesFollowTheirOrder)
{
    struct Row {
        const char* failure;
        int code;
    };
    // Several rows hold two markers at once to pin which one wins. "Unauthorized: rate limit hit"
    // gives 45654, so the rate limit beats the authorization text, and "Unauthorized: invalid api
    // key" gives 45652, so the key error beats plain "Unauthorized" with 45655. Empty, blank and
    // unknown texts share 45650.
    const Row rows[] = {
        {"", 45650},
        {"   ", 45650},
        {"HTTP 429 Too Many Requests", 45654},
        {"Unauthorized: rate limit hit", 45654},
        {"auth_check_timed_out unauthorized", 45655},
        {"Unauthorized: invalid api key", 45652},
        {"Invalid API key", 45652},
        {"Unauthorized", 45655},
        {"missing_api_key", 45651},
        {"gateway_empty_response", 45656},
        {"Post-verify failed", 45657},
        {"agent_stream_idle_timed_out", 45655},
        {"Connection reset by peer", 45655},
        {"something odd", 45650},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AiCursorDeliveryHelper::supportCodeFor(QString::fromUtf8(row.failure)), row.code) << row.failure;
}

TEST(AiCursorDeliveryHelperTest, UserMessagesAndTransportFailures)
{
    using Helper = AiCursorDeliveryHelper;
    EXPECT_EQ(Helper::userMessageFor("HTTP 429 Too Many Requests"),
              "Usage limit reached. Try again later or choose another model.");
    // Outer spaces and letter case do not matter when a failure code is matched.
    EXPECT_EQ(Helper::userMessageFor(" AGENT_STREAM_IDLE_TIMED_OUT "),
              "The assistant went quiet for too long. Tap Retry to continue in this chat.");
    EXPECT_EQ(Helper::userMessageFor("missing_run_token"),
              "AI assistant isn't ready yet. Retry in a moment. If this keeps happening, update Orvane Rezidez to the "
              "latest version.");
    // An empty failure still yields a sentence to show, not an empty message.
    EXPECT_EQ(Helper::userMessageFor({}), "The assistant couldn't finish. Tap Retry to try again.");
    EXPECT_EQ(Helper::userMessageFor("Unauthorized: invalid api key"),
              "AI sign-in failed. If you use a personal API key (admin/dev), check IDE Settings. Otherwise Retry in a "
              "moment.");

    // The two checks differ in width: "connection reset" is not a failure of the stream leg, yet
    // it can be recovered in the chat.
    EXPECT_TRUE(Helper::isStreamLegTransportFailure("durable_stream_ended"));
    EXPECT_FALSE(Helper::isStreamLegTransportFailure("connection reset"));
    EXPECT_FALSE(Helper::isStreamLegTransportFailure({}));
    EXPECT_TRUE(Helper::isRecoverableInChat("connection reset"));
    EXPECT_TRUE(Helper::isRecoverableInChat("empty response"));
    EXPECT_FALSE(Helper::isRecoverableInChat("quota"));
}

TEST(AiDeliveryErrorHelperTest, ErrorOnlyTexts)
{
    // The three verdicts are kept apart because the last is wider than the other two. Wherever
    // bare or gateway is true, error is true as well, and "Error: the tool failed" is an error
    // although it is neither of them.
    struct Row {
        const char* text;
        bool bare;
        bool gateway;
        bool error;
    };
    // A text of several lines stays bare while it repeats one phrase, whatever the case, emphasis,
    // blank lines or status number. "Bad Gateway" followed by "Not Found" does not, nor does a
    // phrase with a full stop or unbalanced asterisks. A gateway payload must be a JSON object: a
    // string under "error" is enough, null is not, and a known code also counts inside a nested
    // object. The same code quoted in prose does not.
    const Row rows[] = {
        {"**Bad Gateway**", true, false, true},
        {"502 Bad Gateway", true, false, true},
        {"HTTP 404 not found", true, false, true},
        {"Bad Gateway\n  Bad Gateway ", true, false, true},
        {"Bad Gateway\nretry later", false, false, false},
        {"Bad Gateway\r\n\r\n502 bad gateway\n\t", true, false, true},
        {"retry later\nBad Gateway", false, false, false},
        {"Bad Gateway\n\nBad Gateway\nNot Found", false, false, false},
        {"Bad Gateway, sorry", false, false, false},
        {"{\"error\":\"boom\"}", false, true, true},
        {"{\"error\":{\"code\":\"rate_limited\"}}", false, true, true},
        {"{\"error\":{\"code\":\"other\"}}", false, false, false},
        {"{\"error\":{\"code\":\"other\"}, \"x\": {\"code\": \"vertex_error\"}}", false, true, true},
        {"{\"error\":null}", false, false, false},
        {"{broken", false, false, false},
        {"__Not Found__", true, false, true},
        {"HTTP   503    Service Unavailable", true, false, true},
        {"_Forbidden_\n**forbidden**", true, false, true},
        {"**Bad Gateway*", false, false, false},
        {"Bad Gateway.", false, false, false},
        {"the service said: bad gateway", false, false, false},
        {"{\"status\": {\"code\": \"gateway_error\"}}", false, true, true},
        {"see \"code\" : \"vertex_error\" above", false, false, false},
        {"Error: the tool failed", false, false, true},
        {"  ", false, false, false},
    };
    // Each text goes through all three checks, so a change to one of them that upsets another
    // shows up on the same row.
    for (const Row& row : rows) {
        const QString text = QString::fromUtf8(row.text);
        EXPECT_EQ(AiDeliveryErrorHelper::looksLikeBareHttpErrorPhrase(text), row.bare) << row.text;
        EXPECT_EQ(AiDeliveryErrorHelper::looksLikeGatewayErrorPayload(text), row.gateway) << row.text;
        EXPECT_EQ(AiDeliveryErrorHelper::isDeliveryErrorText(text), row.error) << row.text;
    }
}

TEST(AiAssistantDeliveryHelperTest, FallbackSummaryAndPhaseLabel)
{
    AiExploreActivity read;
    read.label = "Read a";
    ParsedAiChatDisplay display;
    // One explored item asks for the singular "1 file".
    display.activities = {AiActivityItem::fromExplore(read)};
    EXPECT_EQ(AiAssistantDeliveryHelper::fallbackSummary(display),
              "Explored 1 file, but the turn ended before a written summary or fix was delivered. Retry if the issue "
              "persists.");
    // Two more copies of the same activity make the count 3, so the summary counts items and not
    // distinct labels.
    display.activities += {AiActivityItem::fromExplore(read), AiActivityItem::fromExplore(read)};
    EXPECT_TRUE(AiAssistantDeliveryHelper::fallbackSummary(display).startsWith("Explored 3 files,"));
    // With no activities there is nothing to report, and the summary is empty.
    EXPECT_TRUE(AiAssistantDeliveryHelper::fallbackSummary(ParsedAiChatDisplay()).isEmpty());
    EXPECT_TRUE(AiAssistantDeliveryHelper::isInternalPhaseLabel(QStringLiteral("Finishing reply…")));
    // Sharing the first word with a known label is not enough to be hidden as a phase label.
    EXPECT_FALSE(AiAssistantDeliveryHelper::isInternalPhaseLabel(QStringLiteral("Finishing…")));
    // An entry with a count of 0 is not a queued prompt. One entry above 0 is enough, as "b" with
    // 2 shows.
    EXPECT_FALSE(AiDeferredCloudSaveGate::hasQueuedPrompts({{"a", 0}}));
    EXPECT_TRUE(AiDeferredCloudSaveGate::hasQueuedPrompts({{"a", 0}, {"b", 2}}));
}

TEST(AiAskBridgeHelperTest, ReadsQuestionsFromNestedArguments)
{
    // The question sits one level down under "input", and its options mix a plain string with an
    // object. Both forms have to count as options.
    const Json nested = Json::parse(R"({"input": {"prompt": "Which database should we use?",
                                                  "options": ["Postgres", {"id": "sq", "label": "SQLite"}]}})");
    const auto question = AiAskBridgeHelper::promptFromJson(nested);
    // This must stop the test on failure, since the next lines dereference the optional.
    ASSERT_TRUE(question);
    // No id was given, so it is made from the prompt: letters go to lower case, spaces become
    // underscores and the final question mark is dropped.
    EXPECT_EQ(question->id, "which_database_should_we_use");
    EXPECT_EQ(question->options.size(), 2);

    // An empty option list, a wrapper that holds text instead of an object, and a bare number each
    // give no question instead of an error.
    EXPECT_FALSE(AiAskBridgeHelper::promptFromJson(Json::parse(R"({"prompt": "Pick?", "options": []})")));
    EXPECT_FALSE(AiAskBridgeHelper::promptFromJson(Json::parse(R"({"input": "text"})")));
    EXPECT_FALSE(AiAskBridgeHelper::promptFromJson(Json(42)));
    // A QVariant from a tool call reads the same way.
    const QVariantMap args{{"arguments", QVariantMap{{"id", "q1"}, {"prompt", "Go?"}, {"options", QVariantList{"Yes"}}}}};
    // "arguments" is accepted as a wrapper just like "input", and an id that is present is kept
    // instead of being derived from the prompt.
    const auto fromVariant = AiAskBridgeHelper::promptFromJson(QVariant(args));
    ASSERT_TRUE(fromVariant);
    EXPECT_EQ(fromVariant->id, "q1");

    struct Row {
        QString prompt;
        QString slug;
    };
    // A prompt with no usable characters falls back to "ask", so the id is not empty. Underscores
    // at the ends are trimmed, and 60 letters are cut to 40.
    const Row rows[] = {
        {"?!…", "ask"},
        {"  Hello, World!  ", "hello_world"},
        {QString(60, QLatin1Char('a')), QString(40, QLatin1Char('a'))},
        {"__x__", "x"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AiAskBridgeHelper::slugId(row.prompt), row.slug) << row.prompt.toStdString();
    // The tool name is compared without regard to case or outer spaces, and an absent name is not
    // an ask tool.
    EXPECT_TRUE(AiAskBridgeHelper::isAskTool(QStringLiteral(" Orvane_Ask ")));
    EXPECT_FALSE(AiAskBridgeHelper::isAskTool(std::nullopt));
}

TEST(AiAskBridgeHelperTest, BlockDuplicateCheckAnswersAndCancel)
{
    AiQuestionPrompt question;
    question.id = "q1";
    question.prompt = "Go?";
    // The two options cover the optional fields. The blank description and the false recommended
    // flag are left out of the block, while " later " is written with its spaces.
    question.options = {AiQuestionOption{"y", "Yes", QStringLiteral("   "), true},
                        AiQuestionOption{"n", "No", QStringLiteral(" later "), false}};
    const QString block = AiAskBridgeHelper::fence(question);
    // The comparison is exact to the character, including the two-space indent and the key order.
    // allowCustom and multiSelect are written although the question above leaves them unset.
    EXPECT_EQ(block, "```orvane-question\n{\n  \"id\": \"q1\",\n  \"prompt\": \"Go?\",\n  \"options\": [\n    {\n"
                     "      \"id\": \"y\",\n      \"label\": \"Yes\",\n      \"recommended\": true\n    },\n    {\n"
                     "      \"id\": \"n\",\n      \"label\": \"No\",\n      \"description\": \" later \"\n    }\n"
                     "  ],\n  \"allowCustom\": true,\n  \"multiSelect\": false\n}\n```");
    // The id is searched for as text, not by parsing the JSON. One space or none after the colon
    // matches, two spaces do not. The closing quote is part of the match, so "q" is not found in
    // "q1", and a blank id matches nothing, even an empty one.
    EXPECT_TRUE(AiAskBridgeHelper::streamAlreadyHasQuestion("q1", "x\n\n" + block));
    EXPECT_TRUE(AiAskBridgeHelper::streamAlreadyHasQuestion(" q1 ", "{\"id\":\"q1\"}"));
    EXPECT_FALSE(AiAskBridgeHelper::streamAlreadyHasQuestion("q1", "{\"id\":  \"q1\"}"));
    EXPECT_FALSE(AiAskBridgeHelper::streamAlreadyHasQuestion("q", "{\"id\": \"q1\"}"));
    EXPECT_FALSE(AiAskBridgeHelper::streamAlreadyHasQuestion(" ", "{\"id\": \"\"}"));

    // The message already has an answer for q1 and none for q2, which covers both the conflict and
    // the plain copy.
    const QHash<QString, QString> answers{{"streaming:q1", "new"}, {"streaming:q2", "two"}, {"m1:q1", "kept"}};
    const auto rebound = AiAskBridgeHelper::rebindStreamingAnswers(answers, "m1");
    // An answer stored under the message id wins over the streaming one, so "new" does not replace
    // "kept".
    EXPECT_EQ(rebound.value("m1:q1"), "kept");
    EXPECT_EQ(rebound.value("m1:q2"), "two");
    EXPECT_EQ(rebound.value("streaming:q1"), "new");
    // Rebinding copies and does not move: the three entries stay and m1:q2 is added, which makes
    // four.
    EXPECT_EQ(rebound.size(), 4);

    EXPECT_EQ(JsJson::stringify(AiAskBridgeHelper::cancelledResult("ask_timeout", QStringLiteral("q1"))),
              "{\"success\":false,\"cancelled\":true,\"error\":\"ask_timeout\",\"id\":\"q1\"}");
    // A blank id is left out of the result instead of being sent as an empty string.
    EXPECT_EQ(JsJson::stringify(AiAskBridgeHelper::cancelledResult("invalid_question", QStringLiteral(" "))),
              "{\"success\":false,\"cancelled\":true,\"error\":\"invalid_question\"}");

    // A blank custom answer is dropped, and the selected ids keep the order they were passed in.
    EXPECT_EQ(JsJson::stringify(AiAskBridgeHelper::successResult("Yes, No", QStringLiteral("  "), question, {"y", "n"})),
              "{\"success\":true,\"id\":\"q1\",\"prompt\":\"Go?\",\"answer\":\"Yes, No\",\"selectedOptionIds\":[\"y\",\"n\"]}");
    // With no option selected the id list is still written, as an empty array, next to the custom
    // answer.
    EXPECT_EQ(JsJson::stringify(AiAskBridgeHelper::successResult("tomorrow", QStringLiteral("tomorrow"), question, {})),
              "{\"success\":true,\"id\":\"q1\",\"prompt\":\"Go?\",\"answer\":\"tomorrow\",\"selectedOptionIds\":[],"
              "\"customAnswer\":\"tomorrow\"}");
}

TEST(AiCursorModeContractTest, FiveContracts)
{
    // The requested and the effective mode are separate columns because autoMode has no contract
    // of its own and resolves to the agent one.
    struct Row {
        AiAgentMode mode;
        AiAgentMode effective;
        const char* sdk;
        bool answerOnly, critic, reverts, subagents, review;
        const char* opening;
    };
    const Row rows[] = {
        {AiAgentMode::plan, AiAgentMode::plan, "plan", true, false, false, true, false, "Mode: Plan — "},
        {AiAgentMode::ask, AiAgentMode::ask, "agent", true, false, true, false, true, "Mode: Ask — "},
        {AiAgentMode::agent, AiAgentMode::agent, "agent", false, true, false, true, false, "Mode: Agent — "},
        {AiAgentMode::autoMode, AiAgentMode::agent, "agent", false, true, false, true, false, "Mode: Agent — "},
        {AiAgentMode::debug, AiAgentMode::debug, "agent", false, true, false, true, false, "Mode: Debug — "},
        {AiAgentMode::multitask, AiAgentMode::multitask, "agent", false, true, false, true, false, "Mode: Multitask — "},
    };
    for (const Row& row : rows) {
        const auto contract = AiCursorModeContract::forEffectiveMode(row.mode);
        EXPECT_EQ(contract.mode, row.effective);
        EXPECT_EQ(contract.sdkMode, row.sdk);
        // The five flags are compared as one tuple, so both sides must list them in the same
        // order. They are plain booleans, and a swapped pair would still compile.
        EXPECT_EQ(std::tuple(contract.answerOnly, contract.runsHarnessCritic, contract.revertsUnauthorizedWrites,
                             contract.includeSubagentDefs, contract.autoReview),
                  std::tuple(row.answerOnly, row.critic, row.reverts, row.subagents, row.review))
            << row.opening;
        EXPECT_TRUE(contract.instruction.startsWith(QString::fromUtf8(row.opening))) << row.opening;
        // The expectation comes from the effective mode and not from includeSubagentDefs, because
        // the two differ for multitask: its definitions are included, but its instruction lacks
        // this section.
        EXPECT_EQ(contract.instruction.contains("Subagents (Task tool)"),
                  row.effective != AiAgentMode::ask && row.effective != AiAgentMode::multitask);
    }
    const Json definitions = AiCursorModeContract::cursorSubagentDefinitions();
    // Json is the ordered variant of the library, which keeps insertion order, so this checks the
    // sequence of the keys as well as their names.
    std::vector<std::string> keys;
    for (const auto& [key, value] : definitions.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"explore", "generalPurpose", "explorer", "worker"}));
    // Two names lead to an equal definition, so an edit to one has to be made to the other.
    EXPECT_EQ(definitions["explore"], definitions["explorer"]);
    EXPECT_EQ(definitions["worker"]["model"], "inherit");
    // Sixteen characters cover the opening brace, the key and the first quote of its value, which
    // shows that description comes first and is a string.
    EXPECT_EQ(JsJson::stringify(definitions["generalPurpose"]).left(16), "{\"description\":\"");
}

TEST(AiCursorModeContractTest, PlanBodiesAndModeSwitches)
{
    using Contract = AiCursorModeContract;
    // The intro is 69 characters long: 60 letters, a line break, the seven of "## Plan" and
    // another line break. With 39 more the part under the heading is too short and the whole text
    // is returned, while with 40 only that part is. Without a heading the text needs 80
    // characters, so 79 give no plan.
    const QString intro = QString(60, QLatin1Char('x')) + "\n## Plan\n";
    EXPECT_FALSE(Contract::planBodyFromAssistantResponse(QString(79, QLatin1Char('a'))));
    EXPECT_EQ(Contract::planBodyFromAssistantResponse(intro + QString(39, QLatin1Char('b'))),
              intro + QString(39, QLatin1Char('b')));
    EXPECT_EQ(Contract::planBodyFromAssistantResponse(intro + QString(40, QLatin1Char('b'))), QString(40, QLatin1Char('b')));
    EXPECT_EQ(Contract::planBodyFromAssistantResponse(QString(80, QLatin1Char('c'))), QString(80, QLatin1Char('c')));

    // A blank "plan" does not end the search, and "content" is tried after it.
    EXPECT_EQ(Contract::planBodyFromToolCall(QVariantMap{{"plan", " "}, {"content", "Do it"}}, {}, "create_plan"),
              "Do it");
    // The second map is read too, including fields nested under "value".
    EXPECT_EQ(Contract::planBodyFromToolCall({}, QVariantMap{{"value", QVariantMap{{"markdown", "M"}}}}, "CreatePlan"),
              "M");
    EXPECT_EQ(Contract::planBodyFromToolCall({}, QVariantMap{{"plan", "R"}}, "plan_create"), "R");
    // The tool name decides first: a filled "plan" field in a call to another tool is ignored.
    EXPECT_FALSE(Contract::planBodyFromToolCall(QVariantMap{{"plan", "x"}}, {}, "ReadFile"));

    // The target is trimmed and put into lower case, and "planning" is mapped to the plain mode
    // name.
    EXPECT_EQ(Contract::switchModeTargetFromToolCall(QVariantMap{{"targetModeId", " Planning "}}, {}, "SwitchMode"),
              "plan");
    // Arguments may also arrive as JSON text, which is parsed before the mode is read.
    EXPECT_EQ(Contract::switchModeTargetFromToolCall(QString("{\"mode\":\"REVIEW\"}"), {}, "switch_mode"), "review");
    // A longer name such as "agent-x" is reduced to the mode it starts with.
    EXPECT_EQ(Contract::switchModeTargetFromToolCall({}, QVariantMap{{"value", QVariantMap{{"mode", "agent-x"}}}},
                                                     "SwitchMode"),
              "agent");
    EXPECT_FALSE(Contract::switchModeTargetFromToolCall(QVariantMap{{"mode", "plan"}}, {}, "ReadFile"));
}

} // namespace
