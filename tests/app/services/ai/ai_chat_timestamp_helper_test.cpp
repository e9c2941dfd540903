// The history's order (pinned, last chat time, creation, then the id, so
// equal chats never swap between snapshots), the newest message time with
// epoch times ignored, and the date texts of the ICU skeletons.

#include "services/ai/conversations/ai_chat_timestamp_helper.h"

#include <QTimeZone>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The times are fixed in UTC so the expected orders and texts don't hang on the zone of the
// machine that runs the tests.
QDateTime utcAt(int year, int month, int day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

// Leaving out the last time makes a chat without messages. Such a chat is ordered by its creation
// time instead: "no-messages", created 10 February, lands between last times of 1 March and 1
// February.
ChatSessionModel chat(const QString& id, const QDateTime& created, std::optional<QDateTime> last = std::nullopt,
                      bool pinned = false)
{
    ChatSessionModel made;
    made.uid = id;
    made.createdAt = created;
    made.lastMessageAt = last;
    made.isPinned = pinned;
    return made;
}

QStringList chatIds(const QList<ChatSessionModel>& chats)
{
    QStringList out;
    for (const ChatSessionModel& chat : chats)
        out << chat.uid;
    return out;
}

TEST(AiChatTimestampHelper, HistoryOrderIsTotal)
{
    // Each neighbouring pair is settled by a different key. The pin lifts a chat from 2024 over
    // all of 2026, the two "same" chats share a last time and differ in creation, and the twins
    // differ in nothing but their id.
    const QList<ChatSessionModel> chats = {
        chat("old-pin", utcAt(2024, 1, 1), utcAt(2024, 1, 2), true),
        chat("recent", utcAt(2026, 1, 1), utcAt(2026, 3, 1)),
        chat("same-older", utcAt(2026, 1, 1), utcAt(2026, 2, 1)),
        chat("same-newer", utcAt(2026, 1, 5), utcAt(2026, 2, 1)),
        chat("no-messages", utcAt(2026, 2, 10)),
        chat("twin-b", utcAt(2025, 5, 5), utcAt(2025, 6, 1)),
        chat("twin-a", utcAt(2025, 5, 5), utcAt(2025, 6, 1)),
    };
    const QStringList expected = {"old-pin", "recent", "no-messages", "same-newer", "same-older", "twin-a", "twin-b"};
    // Every input order gives the same list: equal chats are ordered by id.
    QList<ChatSessionModel> shuffled = chats;
    // Seven turns bring the seven chats back to where they began. twin-b stands before twin-a in
    // all turns but turn 5, so a sort that merely left ties as they came would fail.
    for (int turn = 0; turn < 7; ++turn) {
        std::rotate(shuffled.begin(), shuffled.begin() + 1, shuffled.end());
        EXPECT_EQ(chatIds(AiChatTimestampHelper::sortedHistorySessions({}, {}, shuffled)), expected) << turn;
    }
}

TEST(AiChatTimestampHelper, HistoryUsesTheNewerKnownMessageTimeAndLeavesDraftsOut)
{
    const QList<ChatSessionModel> chats = {chat("draft", utcAt(2026, 3, 1)), chat("a", utcAt(2026, 1, 1), utcAt(2026, 1, 2)),
                                           chat("b", utcAt(2026, 1, 1), utcAt(2026, 2, 1))};
    // For "a" the known time (2 March) is newer than the stored one (2 January) and wins. For "b"
    // the epoch must not replace the stored 1 February.
    const auto known = [](const QString& id) -> std::optional<QDateTime> {
        if (id == "a")
            return utcAt(2026, 3, 2);
        if (id == "b")
            return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC); // the epoch is no time
        return std::nullopt;
    };
    // By its creation date the draft would stand between "a" and "b", so its absence comes from
    // the set of draft ids and not from the order.
    const QList<ChatSessionModel> sorted = AiChatTimestampHelper::sortedHistorySessions({"draft"}, known, chats);
    EXPECT_EQ(chatIds(sorted), (QStringList{"a", "b"}));
    // The returned session carries the newer time itself, so a caller can show the same time that
    // decided the order.
    EXPECT_EQ(sorted.at(0).lastMessageAt, utcAt(2026, 3, 2));
    EXPECT_EQ(sorted.at(1).lastMessageAt, utcAt(2026, 2, 1));

    MessageModel epoch;
    epoch.createdAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    MessageModel real;
    real.createdAt = utcAt(2026, 1, 1);
    EXPECT_EQ(AiChatTimestampHelper::latestMessageAt({epoch, real, epoch}), utcAt(2026, 1, 1));
    // With epoch times alone there is no newest time, and the answer is empty rather than 1970.
    EXPECT_EQ(AiChatTimestampHelper::latestMessageAt({epoch}), std::nullopt);
}

TEST(AiChatTimestampHelper, DatesFollowTheSkeletonsInLocalTime)
{
    // ICU puts a narrow no-break space before AM and PM.
    const QString nb = QString(QChar(0x202F));
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime now = utcAt(2026, 3, 5, 20, 0); // 21:00 in Berlin
    struct Case {
        QDateTime time;
        QString compact;
        QString full;
    };
    // The compact text shortens with nearness: the time for today, the day within this year, and
    // the year added for an older one. The full text keeps the time in each case. Berlin is an
    // hour ahead of UTC on these winter dates, so 14:07 reads 3:07.
    const Case cases[] = {
        {utcAt(2026, 3, 5, 8, 41), "9:41" + nb + "AM", "Mar 5, 9:41" + nb + "AM"},
        {utcAt(2026, 1, 12, 14, 7), "Jan 12", "Jan 12, 3:07" + nb + "PM"},
        {utcAt(2024, 12, 31, 10, 0), "Dec 31, 2024", "Dec 31, 2024, 11:00" + nb + "AM"},
        // 23:30 UTC on the 4th is already the 5th in Berlin: today.
        {utcAt(2026, 3, 4, 23, 30), "12:30" + nb + "AM", "Mar 5, 12:30" + nb + "AM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AiChatTimestampHelper::formatCompactLocalDate(c.time, now, berlin), c.compact)
            << c.time.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(AiChatTimestampHelper::formatLocalDateTime(c.time, now, berlin), c.full);
    }
}

} // namespace
