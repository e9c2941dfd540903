/*
 * Checks how chat messages, their attachments and chat sessions are turned into maps and back.
 * Messages have two forms, store with real timestamps and local with ISO text, and each must be
 * read in the form it was written in. Some unusable values fall back to defaults, while others
 * throw ModelReadError and fail the whole read; separate tables fix which fields do which. Tests
 * that depend on the present time install a fake clock first, and the time tests switch the system
 * time zone for each case.
 */
#include "model/chat/chat_session_model.h"
#include "model/message/message_model.h"
#include "services/ai/conversations/ai_chat_timestamp_helper.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The odd 89 milliseconds make a lost or badly padded fraction show up in the comparisons.
const QDateTime utcTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);

// Gives each optional field a value, so that writing the message produces the full set of keys. A
// new optional field has to be set here too, or the key comparison will miss it on the written
// side.
MessageModel fullMessage()
{
    MessageModel message;
    message.uid = "m1";
    message.projectId = "p1";
    message.chatId = "c1";
    message.role = MessageRole::assistant;
    message.content = "Hello";
    message.fileBaselines = {{"lib/main.dart", "void main() {}"}};
    message.attachments = {MessageAttachmentModel{"a1", "shot.png", "image/png", 2048, "https://x/y", "p/c/a1"}};
    message.assistantDeliveryStatus = MessageAssistantDeliveryStatus::failed;
    message.assistantDeliveryError = "Stopped.";
    message.cloudPushId = "push-1";
    message.overflowNextPartId = "m1_ov0";
    message.parentMessageId = "parent";
    message.createdAt = utcTime;
    return message;
}

} // namespace

TEST(MessageModel, BothFormsRoundTripWithTheirKeysAndDateShapes)
{
    const MessageModel message = fullMessage();
    const QVariantMap store = message.toMap(MessageModel::Form::store);
    const QVariantMap local = message.toMap(MessageModel::Form::local);

    // Every key of a fully set message, in the order writers use.
    const QStringList expectedOrder = {"uid",         "projectId",          "chatId",        "role",
                                       "content",     "fileBaselines",      "attachments",   "assistantDeliveryStatus",
                                       "assistantDeliveryError", "cloudPushId", "overflowNextPartId", "isOverflowPart",
                                       "parentMessageId", "createdAt"};
    EXPECT_EQ(MessageModel::keyOrder(), expectedOrder);
    // Compared as sets because QVariantMap sorts by key; the order for writers is only available
    // from keyOrder().
    EXPECT_EQ(QSet<QString>(store.keyBegin(), store.keyEnd()), QSet<QString>(expectedOrder.begin(), expectedOrder.end()));
    EXPECT_EQ(MessageAttachmentModel::keyOrder(),
              (QStringList{"id", "fileName", "mimeType", "sizeBytes", "storageUrl", "storagePath"}));

    EXPECT_EQ(store.value("createdAt").typeId(), QMetaType::QDateTime);
    // Milliseconds are padded to three digits, so 89 is written as .089, and UTC is marked by the
    // final Z.
    EXPECT_EQ(local.value("createdAt").toString(), "2026-03-04T05:06:07.089Z");
    EXPECT_EQ(store.value("assistantDeliveryStatus").toString(), "failed");
    EXPECT_EQ(store.value("role").toString(), "assistant");

    EXPECT_EQ(MessageModel::fromMap(store, MessageModel::Form::store), message);
    EXPECT_EQ(MessageModel::fromMap(local, MessageModel::Form::local), message);

    // A local (not UTC) time is written without "Z" and reads back as the same instant.
    MessageModel localTime = message;
    localTime.createdAt = utcTime.toLocalTime();
    const QString text = localTime.toMap(MessageModel::Form::local).value("createdAt").toString();
    EXPECT_FALSE(text.endsWith('Z')) << text.toStdString();
    // QDateTime equality compares instants, so a local value can equal the UTC constant.
    EXPECT_EQ(MessageModel::fromMap(localTime.toMap(MessageModel::Form::local), MessageModel::Form::local).createdAt,
              utcTime);
    EXPECT_TRUE(message.toString().startsWith("{uid: m1, projectId: p1, chatId: c1, role: assistant"));
}

TEST(MessageModel, DefaultsAndOptionalKeysAreLeftOutOnWrite)
{
    MessageModel plain;
    plain.uid = "m";
    plain.createdAt = utcTime;
    const QVariantMap map = plain.toMap(MessageModel::Form::store);
    for (const char* absent : {"fileBaselines", "attachments", "assistantDeliveryStatus", "assistantDeliveryError", "cloudPushId",
                               "overflowNextPartId", "parentMessageId"})
        EXPECT_FALSE(map.contains(absent)) << absent;
    // The overflow flag is the exception among the extras: it is written even when false.
    EXPECT_EQ(map.value("isOverflowPart"), QVariant(false));
    plain.cloudPushId = "";
    // An empty push id is left out just like an unset one, which matches reading, where an empty
    // text gives no id.
    EXPECT_FALSE(plain.toMap(MessageModel::Form::store).contains("cloudPushId"));
}

TEST(MessageModel, LenientFieldsReadTheirDefaults)
{
    FakeClock clock;
    // Must stay alive during the reads below, since a missing createdAt takes the current time and
    // is compared exactly with the fake clock.
    FakeClockScope scope(clock);
    struct Row {
        const char* name;
        QVariantMap map;
        std::function<bool(const MessageModel&)> check;
    };
    // Unknown names fall back to the user role or the none status. The text "true" is not accepted
    // as a flag, but the number 5 is converted to text inside a baseline. In the attachment list
    // "junk" is skipped, and the remaining map gets the generic type because it has none.
    const Row rows[] = {
        {"system role", {{"role", "system"}}, [](const MessageModel& m) { return m.role == MessageRole::system; }},
        {"unknown role", {{"role", "bot"}}, [](const MessageModel& m) { return m.role == MessageRole::user; }},
        {"missing role", {}, [](const MessageModel& m) { return m.role == MessageRole::user; }},
        {"pending", {{"assistantDeliveryStatus", "pending"}},
         [](const MessageModel& m) { return m.assistantDeliveryStatus == MessageAssistantDeliveryStatus::pending; }},
        {"unknown status", {{"assistantDeliveryStatus", "sent"}},
         [](const MessageModel& m) { return m.assistantDeliveryStatus == MessageAssistantDeliveryStatus::none; }},
        {"empty push id", {{"cloudPushId", ""}}, [](const MessageModel& m) { return !m.cloudPushId; }},
        {"text overflow flag", {{"isOverflowPart", "true"}}, [](const MessageModel& m) { return !m.isOverflowPart; }},
        {"null uid", {{"uid", QVariant()}}, [](const MessageModel& m) { return m.uid.isEmpty(); }},
        {"missing time is now", {},
         [&clock](const MessageModel& m) { return m.createdAt == clock.nowUtc(); }},
        {"baselines as text", {{"fileBaselines", QVariantMap{{"a", 5}}}},
         [](const MessageModel& m) { return m.fileBaselines.value("a") == "5"; }},
        {"baselines not a map", {{"fileBaselines", "x"}}, [](const MessageModel& m) { return m.fileBaselines.isEmpty(); }},
        {"attachment elements", {{"attachments", QVariantList{QVariantMap{{"id", "a"}}, "junk"}}},
         [](const MessageModel& m) {
             return m.attachments.size() == 1 && m.attachments[0].mimeType == "application/octet-stream";
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(row.check(MessageModel::fromMap(row.map, MessageModel::Form::store)));
    }
}

TEST(MessageModel, WrongShapesFailTheWholeRead)
{
    const QDateTime stamp = utcTime;
    struct Row {
        const char* name;
        QVariantMap map;
        MessageModel::Form form;
    };
    // Null is judged per field: a null uid reads as empty in the test above, but a null projectId
    // or content throws. The type of createdAt is tied to the form, so ISO text fails in the store
    // form and a timestamp fails in the local form, although each is valid in the other.
    const Row rows[] = {
        {"uid not text", {{"uid", 42}}, MessageModel::Form::store},
        {"null project", {{"projectId", QVariant()}}, MessageModel::Form::store},
        {"chat id a number", {{"chatId", 7}}, MessageModel::Form::store},
        {"null content", {{"content", QVariant()}}, MessageModel::Form::store},
        {"content a list", {{"content", QVariantList{"a"}}}, MessageModel::Form::local},
        {"ISO text in the store form", {{"createdAt", "2026-01-01T00:00:00.000Z"}}, MessageModel::Form::store},
        {"timestamp in the local form", {{"createdAt", stamp}}, MessageModel::Form::local},
        {"unparseable local time", {{"createdAt", "yesterday"}}, MessageModel::Form::local},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(MessageModel::fromMap(row.map, row.form), ModelReadError);
    }
}

// A stored time reads as the local time Qt's own conversion gives, on both
// sides of a summer-time change, for a named zone, a zone past its listed
// changes and the rule forms TZ can hold; what is written back and shown stays
// the same.
TEST(MessageModel, StoreTimesReadAsTheSystemLocalTime)
{
    struct Row {
        const char* tz;
        QDateTime utc;
        const char* localText;
    };
    const auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    // Berlin changes at 01:00 UTC on both dates. In spring 00:59:59 UTC is 01:59:59 local, and one
    // second later it is 03:00:00. In autumn 02:59:59 is followed by 02:00:00, so that local hour
    // occurs twice. In a TZ rule the sign is reversed: XYZ-3 lies three hours ahead of UTC, which
    // turns 01:00 into 04:00.
    const Row rows[] = {
        {"Europe/Berlin", at(2026, 3, 29, 0, 59, 59), "2026-03-29T01:59:59.000"},
        {"Europe/Berlin", at(2026, 3, 29, 1, 0, 0), "2026-03-29T03:00:00.000"},
        {"Europe/Berlin", at(2026, 10, 25, 0, 59, 59), "2026-10-25T02:59:59.000"},
        {"Europe/Berlin", at(2026, 10, 25, 1, 0, 0), "2026-10-25T02:00:00.000"},
        {"Europe/Berlin", at(2046, 7, 1, 12, 0, 0), "2046-07-01T14:00:00.000"},
        {"America/New_York", at(2026, 11, 1, 5, 30, 0), "2026-11-01T01:30:00.000"},
        {"XYZ-3", at(2026, 3, 29, 1, 0, 0), "2026-03-29T04:00:00.000"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", at(2026, 10, 25, 0, 59, 59), "2026-10-25T02:59:59.000"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", at(2026, 10, 25, 1, 0, 0), "2026-10-25T02:00:00.000"},
        {"Europe/Berlin", at(2026, 7, 1, 12, 0, 0), "2026-07-01T14:00:00.000"},
    };
    // Fixed and passed to both formatting calls below, so the shown text cannot depend on the day
    // of the run.
    const QDateTime now = at(2026, 6, 1, 0, 0, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.tz) + " " + row.utc.toString(Qt::ISODate).toStdString());
        // Has to be in place before toLocalTime(), which converts with the system zone of that
        // moment.
        const ScopedTimeZone zone(row.tz);
        const QDateTime qtLocal = row.utc.toLocalTime();
        // Checks the setup against a handwritten text first. If the zone did not take effect, the
        // test stops here instead of comparing two equally wrong results.
        ASSERT_EQ(localIsoText(qtLocal), row.localText);

        const MessageModel read = MessageModel::fromMap({{"createdAt", row.utc}}, MessageModel::Form::store);
        // This compares only the instant; the text comparison on the next line is what proves the
        // local clock reading.
        EXPECT_EQ(read.createdAt, row.utc);
        EXPECT_EQ(localIsoText(read.createdAt), row.localText);
        EXPECT_EQ(read.toMap(MessageModel::Form::store).value("createdAt").toDateTime(), row.utc);
        EXPECT_EQ(AiChatTimestampHelper::formatLocalDateTime(read.createdAt, now, QTimeZone::systemTimeZone()),
                  AiChatTimestampHelper::formatLocalDateTime(qtLocal, now, QTimeZone::systemTimeZone()));
    }
}

// Times read one after another, as a chat's are, keep agreeing with Qt's own
// local time when they cross a summer-time change in either direction or jump
// far from the last one.
TEST(MessageModel, StoreTimesReadInARowFollowEachChange)
{
    const QDateTime spring(QDate(2026, 3, 29), QTime(0, 30), Qt::UTC);
    const QDateTime autumn(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC);
    std::vector<QDateTime> times;
    // Starts at 00:30 UTC in steps of 15 minutes, so the change at 01:00 falls at the third step
    // and is followed by two more.
    for (int minutes = 0; minutes <= 60; minutes += 15)
        times.push_back(spring.addSecs(60 * minutes));
    // Runs backwards from 01:30 to 00:30 UTC, crossing the autumn change from winter time into
    // summer time.
    for (int minutes = 60; minutes >= 0; minutes -= 15)
        times.push_back(autumn.addSecs(60 * minutes));
    // 1799 seconds after 00:30 is 00:59:59, the last second before the spring change, and 1800 is
    // the first second after it. The same early time is repeated after the jump to 2046, to check
    // a return from far away.
    times.push_back(spring.addSecs(1799));
    times.push_back(spring.addSecs(1800));
    times.push_back(QDateTime(QDate(2046, 12, 1), QTime(12, 0), Qt::UTC));
    times.push_back(spring.addSecs(1799));
    for (const char* tz : {"Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3", "UTC"}) {
        const ScopedTimeZone zone(tz);
        // The sequence is the point of this test: sorting the times or removing duplicates would
        // lose the backward crossing and the jump back.
        for (const QDateTime& utc : times) {
            SCOPED_TRACE(std::string(tz) + " " + utc.toString(Qt::ISODate).toStdString());
            const MessageModel read = MessageModel::fromMap({{"createdAt", utc}}, MessageModel::Form::store);
            EXPECT_EQ(read.createdAt, utc);
            EXPECT_EQ(localIsoText(read.createdAt), localIsoText(utc.toLocalTime()));
        }
    }
}

TEST(MessageModel, CopyTakesTheOverflowLinkOnlyWithItsFlag)
{
    const MessageModel message = fullMessage();
    // Without the flag a given link is ignored, so the copy keeps m1_ov0.
    EXPECT_EQ(message.copyWith({.overflowNextPartId = "m1_ov9"}).overflowNextPartId, "m1_ov0");
    EXPECT_EQ(message.copyWith({.overflowNextPartId = "m1_ov9", .updateOverflowNextPartId = true}).overflowNextPartId,
              "m1_ov9");
    // The flag with no link clears it. An empty optional alone could not express this, because it
    // also stands for a field the caller did not mention.
    EXPECT_FALSE(message.copyWith({.updateOverflowNextPartId = true}).overflowNextPartId.has_value());

    const MessageModel changed = message.copyWith(
        {.content = "new", .assistantDeliveryStatus = MessageAssistantDeliveryStatus::none});
    EXPECT_EQ(changed.content, "new");
    // Here none is a real value that replaces failed; only leaving the field out keeps the old
    // status.
    EXPECT_EQ(changed.assistantDeliveryStatus, MessageAssistantDeliveryStatus::none);
    EXPECT_EQ(changed.cloudPushId, message.cloudPushId);
    EXPECT_EQ(changed.fileBaselines, message.fileBaselines);
}

TEST(MessageAttachmentModel, SizesReadAsIntegerLiterals)
{
    // Integers and integer texts are accepted, with blanks trimmed and hex allowed, so "0x10"
    // gives 16. A double gives 0 even when it is whole, as 2048.0 shows, and "12ab" is not read as
    // 12.
    const std::pair<QVariant, qint64> rows[] = {
        {2048, 2048}, {"2048", 2048}, {" -12 ", -12}, {"0x10", 16}, {2048.0, 0}, {512.5, 0}, {"12ab", 0}, {QVariant(), 0},
    };
    for (const auto& [value, expected] : rows) {
        SCOPED_TRACE(value.toString().toStdString());
        EXPECT_EQ(MessageAttachmentModel::fromMap({{"sizeBytes", value}}).sizeBytes, expected);
    }
    const auto attachment = MessageAttachmentModel::fromMap({{"id", 5}, {"mimeType", QVariant()}});
    // Attachments are more lenient than messages: a numeric id becomes text here, while a numeric
    // message uid throws.
    EXPECT_EQ(attachment.id, "5");
    EXPECT_EQ(attachment.mimeType, "application/octet-stream");
    // All six keys are written even when unset, unlike the optional keys of a message.
    EXPECT_EQ(attachment.toMap().size(), 6);
    EXPECT_EQ((ChatPendingAttachmentModel{"p1", "a.txt", "text/plain", 3, "/tmp/a.txt"}).toString(),
              "ChatPendingAttachmentModel(id: p1, fileName: a.txt)");
}

TEST(ChatSessionModel, ReadsDefaultsWritesOnlyWhatIsSet)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    const ChatSessionModel empty = ChatSessionModel::fromMap({{"uid", "c1"}});
    EXPECT_EQ(empty.title, "New conversation");
    EXPECT_EQ(empty.createdAt, clock.nowUtc());
    // Without a last message the chat's time falls back to its creation time.
    EXPECT_EQ(empty.lastChatAt(), empty.createdAt);
    const QVariantMap written = empty.toMap();
    for (const char* absent : {"contextWorkingMemory", "harnessCheckpoint", "lastCursorUsage", "lastCursorToolNames",
                               "lastOrvaneSkillPromptTokens", "lastMessageAt"})
        EXPECT_FALSE(written.contains(absent)) << absent;

    // Usage with only reasoning tokens is no usage; stored zeros read as none.
    ChatSessionModel reasoning = empty;
    reasoning.lastCursorUsage = AiCursorUsage{0, 0, 0, 0, 50};
    EXPECT_FALSE(reasoning.toMap().contains("lastCursorUsage"));
    EXPECT_FALSE(ChatSessionModel::fromMap({{"lastCursorUsage", AiCursorUsage{}.toMap()}}).lastCursorUsage);

    // The last-message time: a timestamp or an ISO text; anything else is none.
    EXPECT_FALSE(ChatSessionModel::fromMap({{"lastMessageAt", "not a date"}}).lastMessageAt);
    EXPECT_EQ(ChatSessionModel::fromMap({{"lastMessageAt", "2026-03-04T05:06:07.089Z"}}).lastMessageAt, utcTime);
    EXPECT_EQ(ChatSessionModel::fromMap({{"lastMessageAt", utcTime}}).lastMessageAt, utcTime);

    // The checkpoint keeps its raw map, so 3.6 survives the round trip unchanged and is rounded to
    // 4 only when readHarnessCheckpoint() interprets it.
    ChatSessionModel full = empty.copyWith({.title = "T",
                                            .contextTokenBudget = 9000,
                                            .excludedFromContextMessageIds = QStringList{"m1"},
                                            .contextWorkingMemory = QVariantMap{{"k", 1}},
                                            .harnessCheckpoint = QVariantMap{{"goal", "g"}, {"updatedAtMs", 3.6}},
                                            .lastCursorUsage = AiCursorUsage{10, 2, 0, 0, 1},
                                            .lastCursorToolNames = QStringList{"read"},
                                            .lastOrvaneSkillPromptTokens = 40,
                                            .isPinned = true,
                                            .lastMessageAt = utcTime});
    EXPECT_EQ(ChatSessionModel::fromMap(full.toMap()), full);
    EXPECT_EQ(full.readHarnessCheckpoint().goal, "g");
    EXPECT_EQ(full.readHarnessCheckpoint().updatedAtMs, 4);
    // Once a last-message time is set, it takes precedence over createdAt.
    EXPECT_EQ(full.lastChatAt(), utcTime);
    // A copy cannot clear the usage or the last-message time.
    const ChatSessionModel copy = full.copyWith({.title = "U"});
    EXPECT_TRUE(copy.lastCursorUsage && copy.lastMessageAt);
}

TEST(ChatSessionModel, WrongShapesFailTheWholeRead)
{
    // Each map holds one wrong value, so a throw can only come from that field. Nothing is
    // converted: "true" and 1 are not flags, "100" is not a number, and a lone "read" is not taken
    // as a list. One bad element fails the list of excluded ids, whereas a message skips bad
    // attachments. Text is refused for createdAt although lastMessageAt accepts ISO text.
    const std::pair<const char*, QVariantMap> rows[] = {
        {"title", {{"title", 5}}},
        {"excluded ids", {{"excludedFromContextMessageIds", QVariantList{1}}}},
        {"tool names", {{"lastCursorToolNames", "read"}}},
        {"working memory", {{"contextWorkingMemory", QVariantList{}}}},
        {"checkpoint", {{"harnessCheckpoint", "x"}}},
        {"pinned", {{"isPinned", "true"}}},
        {"favorite", {{"isFavorite", 1}}},
        {"budget", {{"contextTokenBudget", "100"}}},
        {"skill tokens", {{"lastOrvaneSkillPromptTokens", "3"}}},
        {"created", {{"createdAt", "2026-01-01"}}},
        {"updated", {{"updatedAt", 5}}},
    };
    for (const auto& [name, map] : rows) {
        SCOPED_TRACE(name);
        EXPECT_THROW(ChatSessionModel::fromMap(map), ModelReadError);
    }
}
