/*
 * Feeds small JSON payloads to the stream parser and checks the event fields that come back, from
 * whole logged events down to argument summaries and the token usage record. Payloads are written
 * as JSON text and decoded first, either into a plain map, which sorts its keys, or with
 * decodePayload, which also hands over the order in which the argument keys were written. An empty
 * optional means that the parser drops the event, so the tests keep a dropped event apart from one
 * that arrives with a field unset. The tests share no state and can run in any order.
 */
#include "infra/json/cursor_json.h"
#include "remote/cursor/cursor_stream_parser.h"

#include <gtest/gtest.h>

namespace {
QVariantMap jsonObject(const char* text)
{
    // The result is unwrapped without a check, so the text must hold a JSON object; arrays and
    // bare values do not belong here.
    return CursorJson::decodeObject(QByteArray(text)).value();
}

std::optional<CursorStreamEvent> parse(const char* name, const char* payload, int seq = 0)
{
    // No key order is passed, so tests that depend on the written order of arguments call the
    // parser directly instead.
    return CursorStreamParser::parseLoggedEvent(QLatin1String(name), jsonObject(payload), seq);
}
} // namespace

TEST(CursorStreamParser, EventNamesErrorsAndSequenceNumbers)
{
    // Without a message in the payload the event falls back to a fixed text, while the code is
    // still taken over.
    auto error = parse("error", R"({"code":"E1"})", 3);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, CursorStreamEventKind::error);
    EXPECT_EQ(error->message, QStringLiteral("agent_run_failed"));
    EXPECT_EQ(error->code, QStringLiteral("E1"));
    EXPECT_EQ(error->seq, 3);

    // A message that is a number is turned into text instead of being treated as absent.
    EXPECT_EQ(parse("error", R"({"message":42})")->message, QStringLiteral("42"));
    // An unknown event name gives no event at all, even with a valid sequence number.
    EXPECT_FALSE(parse("heartbeat", "{}", 4));

    auto agent = parse("agent", R"({"agentId":"a1","_orvaneSeq":9})", 0);
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->agentId, QStringLiteral("a1"));
    EXPECT_FALSE(agent->seq) << "seq 0 means none, and the payload's own key is ignored";
    // A negative number counts as none, just like 0.
    EXPECT_FALSE(parse("run", R"({"runId":"r"})", -2)->seq);

    auto run = parse("run", R"({"runId":"r1","requestId":"q1"})", 1);
    EXPECT_EQ(run->runId, QStringLiteral("r1"));
    EXPECT_EQ(run->requestId, QStringLiteral("q1"));
}

TEST(CursorStreamParser, OrvaneSeqNeverShowsInArgs)
{
    // The sequence key sits beside args at the top level of the payload, and its value equals the
    // number passed in below, so only the args comparison can show a leak.
    const QVariantMap payload = jsonObject(R"({"type":"tool_call","name":"edit","args":{"path":"a"},"_orvaneSeq":5})");
    EXPECT_FALSE(CursorStreamParser::withoutOrvaneSeq(payload).contains(QStringLiteral("_orvaneSeq")));
    auto event = CursorStreamParser::parseLoggedEvent(QStringLiteral("message"), payload, 5);
    ASSERT_TRUE(event);
    // The whole map is compared, so one extra key in args would fail the test.
    EXPECT_EQ(event->args.toMap(), QVariantMap({{QStringLiteral("path"), QStringLiteral("a")}}));
    EXPECT_EQ(event->seq, 5);
}

TEST(CursorStreamParser, MessageTypesAndTheirSuppressions)
{
    // One payload with its expected outcome. Rows that expect no event leave check empty, because
    // there is nothing to look at.
    struct Row {
        const char* payload;
        bool event;
        std::function<void(const CursorStreamEvent&)> check;
    };
    const std::vector<Row> rows = {
        {R"({"type":"usage","usage":[1,2]})", false, {}},
        {R"({"type":"usage","usage":{"inputTokens":"7","outputTokens":2.9},"runId":"r"})", true,
         [](const CursorStreamEvent& e) {
             // Counts may come as text or as fractions: "7" reads as 7, and 2.9 is cut to 2, not
             // rounded to 3.
             EXPECT_EQ(e.usage->inputTokens, 7);
             EXPECT_EQ(e.usage->outputTokens, 2);
             EXPECT_EQ(e.runId, QStringLiteral("r"));
         }},
        {R"({"type":"token_delta","tokens":0})", false, {}},
        {R"({"type":"token_delta"})", false, {}},
        {R"({"type":"token_delta","tokens":"12"})", true, [](const CursorStreamEvent& e) { EXPECT_EQ(e.tokens, 12); }},
        {R"({"type":"summary","text":"  \n "})", false, {}},
        {R"({"type":"summary","text":" done "})", true, [](const CursorStreamEvent& e) { EXPECT_EQ(e.text, QStringLiteral("done")); }},
        {R"({"type":"shell_output_delta","text":""})", false, {}},
        {R"({"type":"shell_output_delta","text":"ok\n","stream":"stderr"})", true,
         [](const CursorStreamEvent& e) { EXPECT_EQ(e.stream, QStringLiteral("stderr")); }},
        {R"({"type":"assistant","message":{"content":[{"type":"image","data":"x"}]}})", true,
         [](const CursorStreamEvent& e) {
             // A message with only an image still gives an event, and its text is unset rather
             // than an empty string.
             EXPECT_EQ(e.type, QStringLiteral("assistant"));
             EXPECT_FALSE(e.text);
         }},
        {R"({"type":"assistant","message":{"content":[{"type":"text","text":"a "},{"type":"x"},{"type":"text","text":"b"}]}})", true,
         [](const CursorStreamEvent& e) { EXPECT_EQ(e.text, QStringLiteral("a b")); }},
        {R"({"type":"user","message":{"content":[{"type":"text","text":"  hi  "}]}})", true,
         [](const CursorStreamEvent& e) { EXPECT_EQ(e.text, QStringLiteral("hi")); }},
        {R"({"type":"user","message":"plain"})", true, [](const CursorStreamEvent& e) { EXPECT_FALSE(e.text); }},
        {R"({"type":"thinking","text":"hm","thinking_duration_ms":"x"})", true,
         [](const CursorStreamEvent& e) {
             // A duration that is not a number leaves only that field unset; the rest of the event
             // survives.
             EXPECT_EQ(e.text, QStringLiteral("hm"));
             EXPECT_FALSE(e.thinkingDurationMs);
         }},
        {R"({"type":"system","tools":["read",3,true]})", true,
         [](const CursorStreamEvent& e) { EXPECT_EQ(e.tools, QStringList({"read", "3", "true"})); }},
        {R"({"type":"system","tools":"read"})", true, [](const CursorStreamEvent& e) { EXPECT_TRUE(e.tools.isEmpty()); }},
        {R"({"type":"status","status":"busy","message":"working"})", true,
         [](const CursorStreamEvent& e) {
             // The message of a status payload ends up in the event's text field.
             EXPECT_EQ(e.status, QStringLiteral("busy"));
             EXPECT_EQ(e.text, QStringLiteral("working"));
         }},
        {R"({"type":"task","status":"s","text":"t"})", true, [](const CursorStreamEvent& e) { EXPECT_EQ(e.taskText, QStringLiteral("t")); }},
        {R"({"type":"request","request_id":"q"})", true, [](const CursorStreamEvent& e) { EXPECT_EQ(e.requestId, QStringLiteral("q")); }},
        {R"({"type":"tool_call","tool_call":{"type":"shell"},"status":"completed","call_id":"c1","result":{"ok":true}})", true,
         [](const CursorStreamEvent& e) {
             // The tool name comes from the nested tool_call object here, as the payload has no
             // name of its own. There are no arguments either, hence no summary.
             EXPECT_EQ(e.toolName, QStringLiteral("shell"));
             EXPECT_EQ(e.callId, QStringLiteral("c1"));
             EXPECT_TRUE(e.result.toMap().value(QStringLiteral("ok")).toBool());
             EXPECT_FALSE(e.argsSummary);
         }},
        {R"({"type":"mystery","text":"x"})", true,
         [](const CursorStreamEvent& e) {
             // Unknown message types pass through with their type alone, and the text is not
             // copied. Unknown event names, in contrast, are dropped by parseLoggedEvent.
             EXPECT_EQ(e.type, QStringLiteral("mystery"));
             EXPECT_FALSE(e.text);
         }},
        {R"({"text":"no type"})", true, [](const CursorStreamEvent& e) { EXPECT_EQ(e.type, QString()); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.payload);
        const auto event = CursorStreamParser::parseSdkMessage(jsonObject(row.payload));
        // A mismatch ends the whole test, so the rows after it do not run; the trace above names
        // the payload at fault.
        ASSERT_EQ(event.has_value(), row.event);
        // Calling an empty std::function throws, so both the event and the check must be there.
        if (event && row.check)
            row.check(*event);
    }
}

TEST(CursorStreamParser, DonePayloads)
{
    // The error object has a code but no message: 7 becomes the text "7", the duration "1500"
    // becomes a number, and the message stays unset.
    auto failed = CursorStreamParser::parseDonePayload(jsonObject(R"({"status":"error","error":{"code":7},"durationMs":"1500"})"));
    EXPECT_EQ(failed.kind, CursorStreamEventKind::done);
    EXPECT_EQ(failed.code, QStringLiteral("7"));
    EXPECT_FALSE(failed.message);
    EXPECT_EQ(failed.durationMs, 1500);
    EXPECT_EQ(failed.runStatus, QStringLiteral("error"));

    // An error given as plain text becomes the trimmed message and has no code. Blank text or an
    // array gives no message, as the next checks show.
    auto text = CursorStreamParser::parseDonePayload(jsonObject(R"({"error":"  boom ","usage":{"inputTokens":3}})"));
    EXPECT_EQ(text.message, QStringLiteral("boom"));
    EXPECT_FALSE(text.code);
    EXPECT_EQ(text.usage->inputTokens, 3);
    EXPECT_FALSE(CursorStreamParser::parseDonePayload(jsonObject(R"({"error":"   "})")).message);
    EXPECT_FALSE(CursorStreamParser::parseDonePayload(jsonObject(R"({"error":[1]})")).message);
}

TEST(CursorStreamParser, ArgumentSummariesFollowTheWrittenKeyOrderAndAreCut)
{
    // Through the payload's JSON text, as the live stream delivers it.
    const auto summary = [](const char* args) {
        // The written order must travel beside the map, because a QVariantMap sorts its keys: d,
        // b, c, a would otherwise be summarized as a, b, c. The summary names at most three keys,
        // so the fourth one, a, is left out.
        const auto payload = CursorStreamParser::decodePayload(QByteArray(R"({"type":"tool_call","args":)") + args + "}");
        return CursorStreamParser::parseLoggedEvent("message", payload.values, 1, payload.argsKeyOrder)->argsSummary;
    };
    const QString ellipsis(QChar(0x2026));
    const std::pair<const char*, std::optional<QString>> rows[] = {
        {R"({"command":"ls","cwd":"/x"})", "command, cwd"},
        {R"({"query":"needle","limit":5})", "query, limit"},
        {R"({"d":4,"b":2,"c":3,"a":1})", "d, b, c"},
        {R"({"content":"x","path":"/home/u/p/lib/main.dart"})", "path: lib/main.dart"},
        {"{}", std::nullopt},
    };
    for (const auto& [args, expected] : rows)
        EXPECT_EQ(summary(args), expected) << args;
    // A key order that names keys the map lacks, or misses some, still gives every key once.
    const QVariantMap map{{"a", 1}, {"b", 2}, {"c", 3}};
    // The order list gives c first, skips x because the map lacks it and skips the second c; a and
    // b then follow in map order.
    EXPECT_EQ(CursorStreamParser::summarizeToolArgs(map, {"c", "x", "c"}), QStringLiteral("c, a, b"));
    EXPECT_FALSE(CursorStreamParser::summarizeToolArgs(QVariant()));

    // A value may have 80 characters, not counting the "q: " before it. With 80 it stays whole;
    // with 81 it is cut to 77 plus one ellipsis character, 78 in all.
    const QString v81(81, QLatin1Char('v'));
    const QString v80(80, QLatin1Char('v'));
    EXPECT_EQ(CursorStreamParser::summarizeToolArgs(QVariantMap{{QStringLiteral("q"), v81}}),
              QStringLiteral("q: ") + QString(77, QLatin1Char('v')) + ellipsis);
    EXPECT_EQ(CursorStreamParser::summarizeToolArgs(QVariantMap{{QStringLiteral("q"), v80}}), QStringLiteral("q: ") + v80);

    // Arguments that are bare text have a limit of 120 characters: 121 become 117 plus the
    // ellipsis.
    const QString t121(121, QLatin1Char('t'));
    const QString t120(120, QLatin1Char('t'));
    EXPECT_EQ(CursorStreamParser::summarizeToolArgs(t121), QString(117, QLatin1Char('t')) + ellipsis);
    // Spaces are trimmed before the length is checked: 123 characters shrink to 120 and are kept
    // whole.
    EXPECT_EQ(CursorStreamParser::summarizeToolArgs(QStringLiteral("  ") + t120 + QStringLiteral(" ")), t120);
    // Text that is a path is shortened to its last two segments, like the path argument in the
    // table above.
    EXPECT_EQ(CursorStreamParser::summarizeToolArgs(QStringLiteral("/a/b/c/d.txt")), QStringLiteral("c/d.txt"));
    EXPECT_EQ(CursorStreamParser::summarizeToolArgs(QVariant(qint64(42))), QStringLiteral("42"));
}

TEST(CursorStreamParser, UsageRecord)
{
    // Reasoning tokens alone do not make the record count as filled, yet the conversion still
    // carries them over as output tokens.
    AiCursorUsage reasoningOnly;
    reasoningOnly.reasoningTokens = 9;
    EXPECT_TRUE(reasoningOnly.isEmpty());
    EXPECT_EQ(reasoningOnly.toVertexUsage(), (AiVertexUsage{0, 9, 0}));

    const auto usage = AiCursorUsage::fromJson(jsonObject(R"({"inputTokens":1,"outputTokens":2,"cacheReadTokens":3,"cacheWriteTokens":4,"reasoningTokens":5})"));
    // The five counts fold into three: input 1 plus cache write 4 gives 5, output 2 plus reasoning
    // 5 gives 7, and cache read 3 stands alone.
    EXPECT_EQ(usage.toVertexUsage(), (AiVertexUsage{5, 7, 3}));
    // toMap must write the same keys that fromJson reads, or this round trip loses counts.
    EXPECT_EQ(AiCursorUsage::fromJson(usage.toMap()), usage);
    EXPECT_FALSE(usage.isEmpty());
}
