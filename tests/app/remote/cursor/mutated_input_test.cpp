// Recorded streams and logs with random damage: truncated and garbage lines,
// unknown event names, fields of the wrong type, a 10 MB event, gaps in the
// sequence. Whatever the damage, the readers never crash, and every event
// that arrived whole comes out exactly once and in order.

#include "cursor_client_fixture.h"
#include "run_log_fixture.h"

#include "remote/cursor/cursor_grpc_client.h"
#include "remote/cursor/cursor_stream_parser.h"

#include <random>

namespace {
constexpr int rounds = 6;

QByteArray wholePayload(std::mt19937& random, int seq)
{
    switch (random() % 4) {
    case 0:
        return R"({"type":"assistant","message":{"content":[{"type":"text","text":"part )" + QByteArray::number(seq) + R"("}]}})";
    case 1:
        return R"({"type":"tool_call","name":"edit","args":{"path":"/p/a.txt","content":"x"},"_orvaneSeq":)" + QByteArray::number(seq) + "}";
    case 2:
        return R"({"type":"thinking","text":"hm","thinking_duration_ms":12.5})";
    default:
        return R"({"type":"status","status":"busy","message":"step )" + QByteArray::number(seq) + R"("})";
    }
}

struct Recorded {
    QString event;
    QByteArray payload;
    int seq = 0;
    bool whole = true; // arrives intact with a name the client knows
};

// A run's recorded events with some of them damaged.
QList<Recorded> recording(std::mt19937& random, bool withHugeEvent)
{
    QList<Recorded> events;
    int seq = 0;
    for (int i = 0; i < 60; ++i) {
        seq += 1 + int(random() % 3 == 0 ? random() % 4 : 0); // gaps
        Recorded item{QStringLiteral("message"), wholePayload(random, seq), seq, true};
        switch (random() % 8) {
        case 0: // truncated
            item.payload.truncate(qsizetype(random() % qMax<qsizetype>(1, item.payload.size() - 1)));
            item.whole = false;
            break;
        case 1: // unknown event name
            item.event = QStringLiteral("heartbeat");
            item.whole = false;
            break;
        case 2: // members of the wrong type
            item.payload = R"({"type":["x"],"message":7,"tools":{"a":1},"usage":"lots","tokens":"many"})";
            item.whole = false;
            break;
        case 3: // garbage after the payload (text: the protocol's strings are UTF-8)
            for (int b = 0; b < 20; ++b)
                item.payload.append(char(0x20 + random() % 0x5f));
            item.whole = false;
            break;
        default:
            break;
        }
        events.append(item);
    }
    if (withHugeEvent) {
        seq += 1;
        const QByteArray text(10 * 1024 * 1024, 'z');
        events.append({QStringLiteral("message"), R"({"type":"shell_output_delta","text":")" + text + R"("})", seq, true});
    }
    events.append({QStringLiteral("done"), R"({"status":"finished"})", seq + 1, true});
    return events;
}

void expectWholeOnceInOrder(const QList<Recorded>& recorded, const QList<int>& delivered)
{
    QList<int> wholeSeqs;
    for (const Recorded& item : recorded) {
        if (item.whole)
            wholeSeqs.append(item.seq);
    }
    int cursor = 0;
    for (const int seq : delivered) {
        if (cursor < wholeSeqs.size() && seq == wholeSeqs[cursor])
            ++cursor;
        EXPECT_LE(delivered.count(seq), 1) << "seq " << seq << " delivered twice";
    }
    EXPECT_EQ(cursor, wholeSeqs.size()) << "a whole event was lost or came out of order";
}
} // namespace

TEST(MutatedRunLogs, WholeLinesSurviveAnyDamage)
{
    TemporaryHome home;
    for (int round = 0; round < rounds; ++round) {
        const unsigned seed = 9001u + unsigned(round);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const QList<Recorded> recorded = recording(random, round == 0);
        QByteArray log;
        for (const Recorded& item : recorded) {
            QByteArray line = R"({"seq":)" + QByteArray::number(item.seq) + R"(,"event":")" + item.event.toUtf8()
                + R"(","payload":)" + item.payload + "}";
            // The log keeps unknown names (the parser drops them later); damage
            // to the payload damages the whole line.
            log += line + "\n";
        }
        log += R"({"seq":)" + QByteArray::number(recorded.last().seq + 1) + R"(,"event":"mess)"; // still being written
        home.writeLog(QStringLiteral("mutated"), log);

        const auto batch = runTask(AiCursorRunLogReader::readEvents(0, QStringLiteral("mutated")));
        QList<int> delivered;
        for (const AiCursorRunLogRow& row : batch.rows) {
            if (CursorStreamParser::parseLoggedEvent(row.event, row.payload, row.seq))
                delivered.append(row.seq);
        }
        expectWholeOnceInOrder(recorded, delivered);
        EXPECT_EQ(delivered.last(), recorded.last().seq) << "the done line is read";
    }
}

using MutatedStreams = CursorClientTest;

TEST_F(MutatedStreams, WholeEventsSurviveAnyDamage)
{
    for (int round = 0; round < rounds; ++round) {
        const unsigned seed = 4242u + unsigned(round);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const QList<Recorded> recorded = recording(random, round == 0);
        service.onFollowRun([recorded](const QVariantMap&) {
            FakeFollowScript script;
            for (const Recorded& item : recorded)
                script.events.append({item.seq, item.event, item.payload});
            return script;
        });
        auto stream = run(agent.grpc().followRun(0, QStringLiteral("run")));
        QList<int> delivered;
        for (;;) {
            auto event = runTask(stream->next());
            if (!event)
                break;
            delivered.append(event->seq.value_or(0));
        }
        expectWholeOnceInOrder(recorded, delivered);
        EXPECT_EQ(delivered.last(), recorded.last().seq) << "the done event arrives";
    }
}
