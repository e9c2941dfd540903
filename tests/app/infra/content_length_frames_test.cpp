/*
 * Feeds byte streams to ContentLengthFrames and checks the bodies, errors and overflows that come
 * out. A reader keeps unread bytes and its overflow state from one feed to the next, so each case
 * starts with a new one. A bad header costs one error and reading goes on behind it, whereas
 * passing a size limit ends the reader's use.
 */
#include "infra/framing/content_length_frames.h"

#include <gtest/gtest.h>

namespace {

// Exactly 8 bytes long, which the headers with a length of 8 below rely on.
const QByteArray body = R"({"id":1})";

// Dropped means that only the header is lost and the bytes after it stay buffered; Overflowed
// means that the buffer is emptied as well.
enum class Verdict { Read, Dropped, Overflowed };

} // namespace

TEST(ContentLengthFrames, HeaderRules)
{
    struct Case {
        QByteArray header;
        Verdict verdict;
    };
    // Names match in any case but only as a whole, and blanks or tabs around the number are
    // allowed. A number too large for the limit is an overflow and not an unreadable header, even
    // with 13 digits.
    const Case cases[] = {
        {"Content-Length: 8", Verdict::Read},
        {"content-length: 8", Verdict::Read},
        {"CONTENT-LENGTH:8", Verdict::Read},
        {"Content-Length: \t8\t ", Verdict::Read},
        {"Content-Type: application/json\r\nContent-Length: 8", Verdict::Read},
        {"Content-Length: 8\r\nContent-Type: application/json", Verdict::Read},
        {"Content-Length: 8\r\nContent-Length: 99", Verdict::Read}, // the first length counts
        {"Content-Length: 00000008", Verdict::Read},
        {"", Verdict::Dropped},
        {"X-Other: 1", Verdict::Dropped},
        {"X-Content-Length: 8", Verdict::Dropped},
        {"Content-Length 8", Verdict::Dropped},
        {"Content-Length:", Verdict::Dropped},
        {"Content-Length: eight", Verdict::Dropped},
        {"Content-Length: -8", Verdict::Dropped},
        {"Content-Length: 8 bytes", Verdict::Dropped},
        {"Content-Length: " + QByteArray::number(ContentLengthFrames::maxBodyBytes + 1), Verdict::Overflowed},
        {"Content-Length: " + QByteArray(13, '9'), Verdict::Overflowed},
        {"X-Padding: " + QByteArray(ContentLengthFrames::maxHeaderBytes, 'x') + "\r\nContent-Length: 8",
         Verdict::Overflowed},
    };
    for (const Case& c : cases) {
        ContentLengthFrames frames;
        const ContentLengthFrames::Output out = frames.feed(c.header + "\r\n\r\n" + body);
        // The padded header is longer than maxHeaderBytes, so failure messages show only its
        // beginning.
        const QByteArray name = c.header.left(60);
        switch (c.verdict) {
        case Verdict::Read:
            EXPECT_EQ(out.bodies, QList<QByteArray>{body}) << name.constData();
            EXPECT_TRUE(out.errors.isEmpty()) << name.constData();
            EXPECT_EQ(frames.bufferedBytes(), 0) << name.constData();
            break;
        case Verdict::Dropped:
            EXPECT_TRUE(out.bodies.isEmpty()) << name.constData();
            EXPECT_EQ(out.errors.size(), 1) << name.constData();
            EXPECT_FALSE(out.overflowed) << name.constData();
            EXPECT_EQ(frames.bufferedBytes(), body.size()) << name.constData(); // the bytes behind are kept
            break;
        case Verdict::Overflowed:
            EXPECT_TRUE(out.overflowed) << name.constData();
            EXPECT_TRUE(out.bodies.isEmpty()) << name.constData();
            EXPECT_EQ(frames.bufferedBytes(), 0) << name.constData();
            break;
        }
    }
}

TEST(ContentLengthFrames, SplitAnywhereMergedFramesAndADroppedHeaderInBetween)
{
    // The check mark takes three bytes in UTF-8, so some of the cuts below fall inside a
    // character.
    const QByteArray second = R"({"id":"zwei ✓"})";
    const QByteArray stream = ContentLengthFrames::encode(body) + "X-Other: 1\r\n\r\n" + ContentLengthFrames::encode(second);
    // Both ends are included, so the first or the second feed is empty once each.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        ContentLengthFrames frames;
        ContentLengthFrames::Output first = frames.feed(stream.first(cut));
        const ContentLengthFrames::Output rest = frames.feed(stream.sliced(cut));
        EXPECT_EQ(first.bodies + rest.bodies, (QList<QByteArray>{body, second})) << cut;
        // The header without a length gives its one error in whichever feed completes it.
        EXPECT_EQ(first.errors.size() + rest.errors.size(), 1) << cut;
        EXPECT_EQ(frames.bufferedBytes(), 0) << cut;
    }
}

TEST(ContentLengthFrames, LimitsHoldAndAnOverflowIsForGood)
{
    ContentLengthFrames waiting;
    // Only the first byte of the announced body follows, so the reader has to wait and not refuse.
    const QByteArray atLimit = "Content-Length: " + QByteArray::number(ContentLengthFrames::maxBodyBytes) + "\r\n\r\n{";
    EXPECT_FALSE(waiting.feed(atLimit).overflowed); // a body of the largest size is awaited

    ContentLengthFrames endless;
    // Header bytes without an end are accepted up to the limit; the 16 bytes after it go past it.
    EXPECT_FALSE(endless.feed(QByteArray(ContentLengthFrames::maxHeaderBytes, 'x')).overflowed);
    EXPECT_TRUE(endless.feed(QByteArray(16, 'x')).overflowed);
    EXPECT_EQ(endless.bufferedBytes(), 0);
    // Even a well-formed frame is refused after an overflow, so the stream can only go on with a
    // new reader.
    const ContentLengthFrames::Output after = endless.feed(ContentLengthFrames::encode(body));
    EXPECT_TRUE(after.overflowed);
    EXPECT_TRUE(after.bodies.isEmpty());
    EXPECT_TRUE(endless.hasOverflowed());
}

TEST(ContentLengthFrames, EncodedFrameCountsBytes)
{
    // The text has 13 characters but 16 bytes: the umlaut takes two and the check mark three.
    const QByteArray text = QString::fromUtf8(R"({"text":"ü✓"})").toUtf8();
    EXPECT_EQ(ContentLengthFrames::encode(text), "Content-Length: 16\r\n\r\n" + text);
}
