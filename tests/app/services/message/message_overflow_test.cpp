/*
 * Splits messages that are too large for one stored document into a primary map and a chain of
 * overflow documents, then joins them again and compares the result with the input. The split
 * tests call splitMessage, measure the documents with estimateDocBytes against maxDocBytes and,
 * for the round trip, hand the maps to mergeFromMaps. An id is not part of a document's data, so
 * uid has to be put back before merging. The merge and id tests build their input by hand to reach
 * odd or damaged shapes.
 */
#include "infra/json/json_variant.h"
#include "services/message/message_firestore_overflow_helper.h"
#include "support/random_seed.h"

#include <nlohmann/json.hpp>

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using Overflow = MessageFirestoreOverflowHelper;

// Fixed and in UTC, so that the milliseconds in an estimate do not depend on the machine's clock
// or time zone.
const QDateTime baseTime(QDate(2026, 2, 1), QTime(9, 0), Qt::UTC);

MessageModel messageWith(const QString& content, const FileBaselines& baselines = {})
{
    MessageModel message;
    message.uid = "msg";
    message.projectId = "p";
    message.chatId = "c";
    message.role = MessageRole::assistant;
    message.content = content;
    message.fileBaselines = baselines;
    message.createdAt = baseTime;
    return message;
}

// The maps as a reader gets them back (the store adds the id under "uid").
QList<QVariantMap> overflowMaps(const MessageFirestoreSavePlan& plan)
{
    QList<QVariantMap> maps;
    for (const auto& doc : plan.overflowDocs) {
        QVariantMap map = doc.data;
        map.insert("uid", doc.id);
        maps << map;
    }
    return maps;
}

void expectWithinBudget(const MessageFirestoreSavePlan& plan)
{
    EXPECT_LE(Overflow::estimateDocBytes(plan.primary), Overflow::maxDocBytes);
    for (const auto& doc : plan.overflowDocs)
        EXPECT_LE(Overflow::estimateDocBytes(doc.data), Overflow::maxDocBytes) << doc.id.toStdString();
}

// JSON-safe form as the estimate defines it: timestamps as milliseconds.
QVariant jsonSafe(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toMSecsSinceEpoch();
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = jsonSafe(it.value());
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant& element : list)
            element = jsonSafe(element);
        return list;
    }
    return value;
}

} // namespace

TEST(MessageOverflow, EstimateIsTheCompactJsonLength)
{
    // Covers characters whose length in JSON differs from their count: quote, backslash, tab and
    // newline take two bytes, the bell six as an escape, and é, € and the emoji two, three and
    // four bytes of UTF-8.
    const QVariantMap map = {{"text", QString("quote \" back \\ tab \t nl \n bell \x07 é € 😀")},
                             {"n", 12345},
                             {"neg", -7},
                             {"flag", true},
                             {"none", QVariant()},
                             {"at", baseTime},
                             {"list", QVariantList{1, "two", QVariantMap{{"k", false}}}},
                             {"empty", QVariantMap()}};
    const std::string json = JsonVariant::toJson(jsonSafe(map)).dump();
    EXPECT_EQ(Overflow::estimateDocBytes(map), qint64(json.size())) << json;
}

TEST(MessageOverflow, SmallMessageIsOneDocument)
{
    MessageModel message = messageWith("short reply");
    // Both links are set beforehand to show that splitMessage works them out anew: a message that
    // fits ends with no parent and no next id, whatever the model carried.
    message.parentMessageId = "ignored";
    message.overflowNextPartId = "stale";
    const auto plan = Overflow::splitMessage(message);
    EXPECT_TRUE(plan.overflowDocs.isEmpty());
    EXPECT_FALSE(plan.firstOverflowId);
    EXPECT_FALSE(plan.primary.contains("overflowNextPartId"));
    EXPECT_FALSE(plan.primary.contains("parentMessageId"));
    EXPECT_EQ(plan.primary.value("isOverflowPart"), QVariant(false));
    EXPECT_EQ(plan.primary.value("content").toString(), "short reply");
}

TEST(MessageOverflow, LongContentBecomesAChainAndReadsBackExactly)
{
    // 600,000 characters alone would fit one document; a baseline of the same
    // turn pushes the message over the budget.
    const QString content(600000, QChar('a'));
    const QString baseline(400000, QChar('b'));
    const auto plan = Overflow::splitMessage(messageWith(content, {{"lib/a.dart", baseline}}));
    // The content is cut into 256,000 + 256,000 + 88,000 characters. Piece 0 is the primary's own
    // content, so a total of three pieces makes two overflow documents. The test must stop here if
    // the count differs, since the lines below index both.
    ASSERT_EQ(plan.overflowDocs.size(), 2);
    EXPECT_EQ(plan.firstOverflowId, "msg_ov0");
    EXPECT_EQ(plan.primary.value("overflowNextPartId").toString(), "msg_ov0");
    EXPECT_EQ(plan.primary.value("content").toString().size(), 256000);
    const QVariantMap first = plan.overflowDocs[0].data;
    const QVariantMap second = plan.overflowDocs[1].data;
    EXPECT_EQ(plan.overflowDocs[1].id, "msg_ov1");
    EXPECT_EQ(first.value("overflowNextPartId").toString(), "msg_ov1");
    EXPECT_FALSE(second.contains("overflowNextPartId"));
    EXPECT_EQ(first.value("contentPart").toMap().value("index").toInt(), 1);
    EXPECT_EQ(second.value("contentPart").toMap().value("index").toInt(), 2);
    EXPECT_EQ(second.value("contentPart").toMap().value("total").toInt(), 3);
    EXPECT_EQ(second.value("contentPart").toMap().value("text").toString().size(), 88000);
    EXPECT_EQ(first.value("parentMessageId").toString(), "msg");
    EXPECT_EQ(first.value("isOverflowPart"), QVariant(true));
    expectWithinBudget(plan);

    QVariantMap primary = plan.primary;
    primary.insert("uid", "msg");
    const MessageModel read = Overflow::mergeFromMaps(overflowMaps(plan), primary);
    EXPECT_EQ(read.content, content);
    EXPECT_EQ(read.fileBaselines.value("lib/a.dart"), baseline);
    EXPECT_EQ(read.overflowNextPartId, "msg_ov0");
    EXPECT_FALSE(read.isOverflowPart);
}

TEST(MessageOverflow, EscapeHeavyContentIsCutByEncodedSize)
{
    // Six bytes per character once escaped: 1.2 MB of JSON from 200,000 characters.
    const QString content(200000, QChar(0x01));
    MessageFirestoreSavePlan plan;
    ASSERT_NO_THROW(plan = Overflow::splitMessage(messageWith(content)));
    // At 256,000 encoded bytes a piece holds 42,666 of these characters, so 200,000 need five
    // pieces: one on the primary and four in the chain. A cut by character count would leave them
    // all in a single piece.
    EXPECT_GE(plan.overflowDocs.size(), 4);
    expectWithinBudget(plan);
    QVariantMap primary = plan.primary;
    primary.insert("uid", "msg");
    EXPECT_EQ(Overflow::mergeFromMaps(overflowMaps(plan), primary).content, content);
}

TEST(MessageOverflow, SplitKeepsCharactersWhole)
{
    // A surrogate pair straddling the cut point stays in one piece.
    QString text(255998, QChar('x'));
    // The emoji is two QChars but four bytes of UTF-8. Counted in characters it would end exactly
    // at 256,000 and stay in the first piece; counted in bytes, 255,998 + 4 = 256,002 is too long,
    // so the whole pair moves to the second piece.
    text += QString::fromUtf8("😀");
    text += QString(10, QChar('y'));
    const QStringList pieces = Overflow::splitText(text);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0].size(), 255998);
    EXPECT_TRUE(pieces[1].startsWith(QString::fromUtf8("😀")));
    EXPECT_EQ(pieces.join(QString()), text);
    // Empty text still gives one piece, an empty one, not an empty list.
    EXPECT_EQ(Overflow::splitText(QString()), QStringList{QString()});
}

TEST(MessageOverflow, RandomMessagesPackWithinBudgetAndRoundTrip)
{
    const testsupport::RandomSeed seed;
    QRandomGenerator random(seed.value());
    const QString alphabet = QString::fromUtf8("abc \"\\\n\té€😀\x02");
    // Picks single UTF-16 units, so the two halves of the emoji are drawn separately and the text
    // can hold lone surrogates. The estimate and the round trip have to cope with those as well as
    // with whole pairs and escapes.
    const auto randomText = [&](int length) {
        QString text;
        text.reserve(length);
        while (text.size() < length)
            text += alphabet.at(random.bounded(alphabet.size()));
        return text;
    };
    for (int round = 0; round < 4; ++round) {
        FileBaselines baselines;
        // The upper bound is excluded, so a round has one to six baselines.
        const int files = random.bounded(1, 7);
        for (int f = 0; f < files; ++f)
            baselines.insert(QStringLiteral("lib/file_%1.dart").arg(f), randomText(random.bounded(1000, 400000)));
        const MessageModel message = messageWith(randomText(random.bounded(0, 700000)), baselines);
        const auto plan = Overflow::splitMessage(message);
        expectWithinBudget(plan);
        QVariantMap primary = plan.primary;
        primary.insert("uid", "msg");
        const MessageModel read = Overflow::mergeFromMaps(overflowMaps(plan), primary);
        EXPECT_EQ(read.content, message.content);
        EXPECT_EQ(read.fileBaselines, message.fileBaselines);
    }
}

TEST(MessageOverflow, MergeRebuildsFragmentsOverWholeBaselines)
{
    // Fragment 1 of a.txt sits on the primary and fragment 0 in the chain, so pieces must be
    // joined by index, not in the order they are found. The joined text then replaces the whole
    // one stored for that path, while b.txt, which has no fragments, keeps its own.
    const QVariantMap primary = {
        {"uid", "msg"},
        {"content", "A"},
        {"overflowNextPartId", "  msg_ov0  "},
        {"fileBaselines", QVariantMap{{"a.txt", "stale whole"}, {"b.txt", "kept"}}},
        {"fileBaselineFragments", QVariantList{QVariantMap{{"path", "a.txt"}, {"index", 1}, {"text", "-two"}}}},
        {"createdAt", baseTime}};
    // An index may come as a string, a double or an integer. A fragment with an empty path and an
    // element that is not a map are passed over without spoiling the rest.
    const QList<QVariantMap> chain = {
        {{"contentPart", QVariantMap{{"index", "1"}, {"text", "B"}}},
         {"fileBaselineFragments",
          QVariantList{QVariantMap{{"path", "a.txt"}, {"index", 0.0}, {"text", "one"}},
                       QVariantMap{{"path", ""}, {"text", "skipped"}}, "not a map"}}},
        {{"contentPart", QVariantMap{{"index", 2}, {"text", "C"}}}}};
    const MessageModel merged = Overflow::mergeFromMaps(chain, primary);
    EXPECT_EQ(merged.content, "ABC");
    EXPECT_EQ(merged.fileBaselines.value("a.txt"), "one-two");
    EXPECT_EQ(merged.fileBaselines.value("b.txt"), "kept");
    EXPECT_EQ(merged.overflowNextPartId, "msg_ov0");
    // A blank link counts as no link, so the chain ends there.
    EXPECT_FALSE(Overflow::overflowNextPartIdFromMap({{"overflowNextPartId", "  "}}));
}

TEST(MessageOverflow, BaselineThatDoesNotFitBecomesFragments)
{
    const QString big(1000000, QChar('b'));
    const auto plan = Overflow::splitMessage(messageWith("hi", {{"big.txt", big}, {"small.txt", "s"}}));
    expectWithinBudget(plan);
    // The small baseline stays whole on the primary; the big one is cut.
    EXPECT_EQ(plan.primary.value("fileBaselines").toMap().value("small.txt").toString(), "s");
    EXPECT_FALSE(plan.primary.value("fileBaselines").toMap().contains("big.txt"));
    // 1,000,000 characters are cut into three fragments of 256,000 and one of 232,000. They are
    // spread over the primary and a single overflow document, so the count has to run over both.
    int fragments = 0;
    QList<QVariantMap> all{plan.primary};
    all.append(overflowMaps(plan));
    for (const QVariantMap& map : all)
        for (const QVariant& fragment : map.value("fileBaselineFragments").toList()) {
            EXPECT_EQ(fragment.toMap().value("total").toInt(), 4);
            ++fragments;
        }
    EXPECT_EQ(fragments, 4);
    EXPECT_EQ(plan.overflowDocs.size(), 1);
    for (const auto& doc : plan.overflowDocs)
        EXPECT_FALSE(doc.data.contains("fileBaselines"));
    QVariantMap primary = plan.primary;
    primary.insert("uid", "msg");
    EXPECT_EQ(Overflow::mergeFromMaps(overflowMaps(plan), primary).fileBaselines.value("big.txt"), big);
}

TEST(MessageOverflow, OnlyTheMessagesOwnOverflowIdsCount)
{
    // An overflow id is the message's uid, then _ov, then at least one digit and nothing after the
    // digits, so that no further path can follow. An empty uid owns no id, even where the rest of
    // the pattern matches.
    const std::tuple<const char*, const char*, bool> rows[] = {
        {"msg", "msg_ov0", true},    {"msg", "msg_ov12", true},  {"msg", "msg_ov", false},
        {"msg", "msg_ovx", false},   {"msg", "other_ov0", false}, {"msg", "msg_ov0/../x", false},
        {"msg", "msg2_ov0", false},  {"", "_ov0", false},
    };
    for (const auto& [message, id, expected] : rows)
        EXPECT_EQ(Overflow::isOverflowIdOf(message, id), expected) << id;
}
