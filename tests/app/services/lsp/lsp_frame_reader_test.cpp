/*
 * Checks how LspFrameReader cuts a byte stream into JSON messages by their Content-Length headers.
 * The tests feed frames that are whole, split, merged or damaged and look at the Output of feed():
 * messages, error texts and the overflowed flag. The reader keeps unfinished bytes between calls,
 * so a case that must not inherit earlier input makes its own reader.
 */
#include "services/lsp/lsp_frame_reader.h"

#include <gtest/gtest.h>

namespace {

QByteArray frame(const QByteArray& body)
{
    return "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QStringList ids(const QList<QVariantMap>& messages)
{
    QStringList out;
    for (const QVariantMap& message : messages)
        out.append(message.value("id").toString());
    return out;
}

} // namespace

TEST(LspFrameReader, SplitAnywhereIsHeldUntilTheLastByteAndMergedFramesComeInOrder)
{
    // Non-ASCII body: the count is of bytes, and a split may fall inside a character.
    const QByteArray body = QString(R"({"id":1,"text":"grüße ✓"})").toUtf8();
    const QByteArray one = frame(body);
    // Both parts are non-empty at each cut, and the cuts pass through the header, the blank line
    // and the body.
    for (qsizetype cut = 1; cut < one.size(); ++cut) {
        LspFrameReader reader;
        EXPECT_TRUE(reader.feed(one.first(cut)).messages.isEmpty()) << cut;
        const LspFrameReader::Output out = reader.feed(one.sliced(cut));
        ASSERT_EQ(out.messages.size(), 1) << cut;
        EXPECT_EQ(out.messages[0].value("text").toString(), QString::fromUtf8("grüße ✓"));
        EXPECT_EQ(reader.bufferedBytes(), 0);
    }
    LspFrameReader reader;
    // The length need not be the first header; {"id":3} is 8 bytes.
    const QByteArray extraHeader = "Content-Type: application/json\r\nContent-Length: 8\r\n\r\n{\"id\":3}";
    const LspFrameReader::Output out = reader.feed(one + frame(R"({"id":2})") + extraHeader);
    EXPECT_EQ(ids(out.messages), (QStringList{"1", "2", "3"}));
}

TEST(LspFrameReader, BadFramesAreDroppedWithoutStallingTheFramesBehindThem)
{
    struct Case {
        const char* name;
        QByteArray bad;
    };
    // Each bad input shares one feed() with a good frame, which must still come out after exactly
    // one error.
    const Case cases[] = {
        {"no length at all", "X-Other: 1\r\n\r\n"},
        {"array body", frame("[1,2]")},
        {"bare string body", frame("\"text\"")},
        {"broken JSON", frame("{\"id\":")},
        {"malformed UTF-8", frame("{\"id\":\"\xC3\x28\"}")},
    };
    for (const Case& c : cases) {
        LspFrameReader reader;
        const LspFrameReader::Output out = reader.feed(c.bad + frame(R"({"id":7})"));
        ASSERT_EQ(out.errors.size(), 1) << c.name;
        EXPECT_TRUE(out.errors[0].startsWith("Invalid JSON message")) << c.name;
        EXPECT_EQ(ids(out.messages), QStringList{"7"}) << c.name;
        EXPECT_FALSE(out.overflowed) << c.name;
    }
}

TEST(LspFrameReader, OversizedHeaderOrBodyDropsTheConnection)
{
    {
        LspFrameReader reader;
        // Header bytes without a blank line are held up to the limit. Going past it empties the
        // buffer and ends the reader for good, so even the valid frame below yields nothing.
        EXPECT_FALSE(reader.feed(QByteArray(LspFrameReader::maxHeaderBytes, 'x')).overflowed);
        EXPECT_TRUE(reader.feed(QByteArray(16, 'x')).overflowed);
        EXPECT_EQ(reader.bufferedBytes(), 0);
        EXPECT_TRUE(reader.feed(frame(R"({"id":1})")).messages.isEmpty());
    }
    // One length is just above the limit, the other has forty digits and fits no 64-bit integer;
    // both must count as too large.
    for (const QByteArray& length : {QByteArray::number(LspFrameReader::maxBodyBytes + 1), QByteArray(40, '9')}) {
        LspFrameReader reader;
        EXPECT_TRUE(reader.feed("Content-Length: " + length + "\r\n\r\n{}").overflowed) << length.size();
    }
    LspFrameReader reader;
    // The limit itself is allowed, and the declared length decides, so one body byte is enough
    // here.
    const LspFrameReader::Output atLimit = reader.feed("Content-Length: " + QByteArray::number(LspFrameReader::maxBodyBytes) + "\r\n\r\n{");
    EXPECT_FALSE(atLimit.overflowed);
}

TEST(LspFrameReader, EncodedFrameCountsBytes)
{
    // The body has 13 characters but 16 bytes, as ü takes two and ✓ three.
    const QByteArray encoded = lspEncodeFrame({{"text", QString::fromUtf8("ü✓")}});
    EXPECT_EQ(encoded, QByteArray("Content-Length: 16\r\n\r\n") + QString(R"({"text":"ü✓"})").toUtf8());
    LspFrameReader reader;
    EXPECT_EQ(reader.feed(encoded).messages.value(0).value("text").toString(), QString::fromUtf8("ü✓"));
}
