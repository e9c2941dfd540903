/*
 * Checks the byte pair merge from several sides: fixed token ids, an upper bound on merge steps,
 * and agreement with a deliberately simple merge written here. Random pieces go through the scan
 * merge, the heap merge and the simple one, and the resulting tokens are joined back through the
 * rank table to recover the input. The last tests cover the byte array type and the blob layout
 * that a rank table is read from. The tables are borrowed from the shared encoders, so merging is
 * tested on the ranks that encoding uses.
 */
#include "kernels/tokenizer/byte_array.h"
#include "kernels/tokenizer/byte_pair_encode.h"
#include "kernels/tokenizer/mergeable_ranks.h"
#include "kernels/tokenizer/tiktoken.h"
#include "kernels/tokenizer/tiktoken_encoder.h"

#include <QtEndian>

#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <random>

using Tokens = std::vector<std::uint32_t>;

namespace {

const MergeableRanks& ranks(TiktokenEncodingType type)
{
    return Tiktoken::getEncoder(type).mergeableRanks();
}

// Joining must give back the input whatever merges were chosen, so this catches lost or repeated
// bytes but not a wrong choice of tokens.
QByteArray joined(const MergeableRanks& table, const Tokens& tokens)
{
    QByteArray bytes;
    for (std::uint32_t token : tokens) {
        bytes += table.bytes(static_cast<int>(token)).bytes();
    }
    return bytes;
}

// The merge as plainly as it can be written: a list of boundaries, the
// leftmost lowest rank joined each round, the boundary after it erased.
Tokens plainMerge(const QByteArray& piece, const MergeableRanks& table)
{
    // Marks a pair that cannot be joined. The search below compares with a strict less-than, so an
    // entry holding this value is never picked.
    constexpr std::uint32_t none = 0x7FFFFFFF;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.constData());
    std::vector<std::pair<std::size_t, std::uint32_t>> parts; // (position, rank)
    // The loop runs one past the last byte: n bytes give n + 1 boundaries, and part i spans
    // boundaries i to i + 1. An empty piece has a single boundary and so yields no tokens.
    for (std::size_t i = 0; i <= std::size_t(piece.size()); ++i) {
        parts.emplace_back(i, none);
    }
    // Ranks the join of part i with its right neighbour. A skip of 1 steps over a boundary that is
    // about to be erased: with boundaries 0, 1, 2, 3 and the first two parts being joined,
    // rankOf(0, 1) looks up bytes 0 to 3.
    auto rankOf = [&](std::size_t i, std::size_t skip) -> std::uint32_t {
        if (i + skip + 2 >= parts.size()) {
            return none;
        }
        const std::uint32_t r = table.find(bytes + parts[i].first, parts[i + skip + 2].first - parts[i].first);
        return r == MergeableRanks::noRank ? none : r;
    };
    for (std::size_t i = 0; i + 2 < parts.size(); ++i) {
        parts[i].second = rankOf(i, 0);
    }
    while (parts.size() > 1) {
        std::uint32_t best = none;
        std::size_t at = 0;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            // Strictly less keeps the first of several equal ranks, which is what makes the merge
            // leftmost.
            if (parts[i].second < best) {
                best = parts[i].second;
                at = i;
            }
        }
        if (best == none) {
            break;
        }
        // Both ranks are taken before the erase, hence the skip of 1. Only these two pairs contain
        // the joined part, so the other stored ranks stay valid.
        parts[at].second = rankOf(at, 1);
        if (at > 0) {
            parts[at - 1].second = rankOf(at - 1, 1);
        }
        parts.erase(parts.begin() + std::ptrdiff_t(at) + 1);
    }
    Tokens out;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // A part is either a single byte or a join whose rank was found, so this lookup relies
        // only on the table ranking every single byte, as fromBlob demands below.
        out.push_back(table.find(bytes + parts[i].first, parts[i + 1].first - parts[i].first));
    }
    return out;
}

// Calling the merge directly, here and in byHeap, lets the test choose the algorithm for a piece
// of any length.
Tokens byScan(const QByteArray& piece, const MergeableRanks& table)
{
    Tokens out;
    bpe_merge::mergeByScan(reinterpret_cast<const std::uint8_t*>(piece.constData()),
                           static_cast<std::size_t>(piece.size()), table, out);
    return out;
}

Tokens byHeap(const QByteArray& piece, const MergeableRanks& table)
{
    Tokens out;
    bpe_merge::mergeByHeap(reinterpret_cast<const std::uint8_t*>(piece.constData()),
                           static_cast<std::size_t>(piece.size()), table, out);
    return out;
}

} // namespace

TEST(BytePairEncode, MergesKnownPieces)
{
    const MergeableRanks& cl = ranks(TiktokenEncodingType::cl100k_base);
    EXPECT_EQ(bytePairEncode("a", cl), (Tokens{64}));
    EXPECT_EQ(bytePairEncode("hello", cl), (Tokens{15339}));
    EXPECT_EQ(bytePairEncode("\xE4\xBD\xA0\xE5\xA5\xBD", cl), (Tokens{57668, 53901})); // 你好
    EXPECT_TRUE(bytePairEncode("", cl).empty());
}

// A long piece is merged in about n log n work, never quadratically: the merge
// steps on a 100 KB piece stay within a small multiple of its length (a scan
// merge would take about n^2 / 2 of them, here billions). Counted, not timed.
TEST(BytePairEncode, ALongPieceTakesWorkNearItsLength)
{
    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.value());
    const QByteArray alphabets[] = {"a", "ab", " \n", "0123456789", "!=-"};
    constexpr std::size_t pieceLength = 100 * 1024;
    for (auto type : {TiktokenEncodingType::cl100k_base, TiktokenEncodingType::o200k_base}) {
        const MergeableRanks& table = ranks(type);
        for (const QByteArray& alphabet : alphabets) {
            SCOPED_TRACE(alphabet.toStdString());
            QByteArray piece;
            piece.reserve(qsizetype(pieceLength));
            for (std::size_t i = 0; i < pieceLength; ++i)
                piece += alphabet[int(random() % alphabet.size())];
            // The counter runs on across calls, so only the difference belongs to this piece.
            const std::uint64_t before = bpe_merge::mergeSteps();
            const Tokens parts = bytePairEncode(piece, table);
            const std::uint64_t steps = bpe_merge::mergeSteps() - before;
            // A count of zero would pass the upper bound without having measured anything.
            EXPECT_GT(steps, 0u);
            // The bound is 4 * 102400 = 409600 steps.
            EXPECT_LE(steps, 4 * pieceLength) << "merge steps on a " << pieceLength << "-byte piece";
            EXPECT_EQ(joined(table, parts), piece);
        }
    }
}

// Both merges must give the parts of the plain one. Pieces from small
// alphabets merge a lot and tie often; random bytes rarely merge at all.
TEST(BytePairEncode, ScanAndHeapMergesGiveThePlainMergeParts)
{
    const QByteArray alphabets[] = {"ab", "a b", "!=-", " \n", "xyz0", "\xC3\xA9\xE4\xB8\xAD"};
    const testsupport::RandomSeed seed;
    std::mt19937 random(seed.value());
    for (auto type : {TiktokenEncodingType::cl100k_base, TiktokenEncodingType::o200k_base}) {
        const MergeableRanks& table = ranks(type);
        for (int round = 0; round < 400; ++round) {
            // The first 390 rounds use 2 to 300 bytes; the last ten may reach 3000.
            const std::size_t length = std::uniform_int_distribution<std::size_t>(2, round < 390 ? 300 : 3000)(random);
            QByteArray piece;
            const QByteArray& alphabet = alphabets[round % std::size(alphabets)];
            // Seven shares no factor with the six alphabets, so the random-byte rounds (0, 7, 14,
            // ...) displace a different alphabet each time instead of starving one.
            const bool anyByte = round % 7 == 0;
            for (std::size_t i = 0; i < length; ++i) {
                piece += anyByte ? char(random() & 0xFF) : alphabet[int(random() % alphabet.size())];
            }
            const Tokens plain = plainMerge(piece, table);
            ASSERT_EQ(byScan(piece, table), plain) << "length " << length;
            ASSERT_EQ(byHeap(piece, table), plain) << "length " << length;
            ASSERT_EQ(joined(table, plain), piece);
        }
    }
}

// One 100 KB piece (a run of letters, of punctuation, of spaces): the encoder
// merges it by heap and still covers every byte.
TEST(BytePairEncode, EncodesOneLongPieceWhole)
{
    // In the last run the split leaves one space to the x, so the long piece is 99999 spaces
    // followed by " x".
    const QString runs[] = {QString(100000, u'a'), QString(50000, u'!') + QString(50000, u'?'), QString(100000, u' ') + u'x'};
    for (auto type : {TiktokenEncodingType::cl100k_base, TiktokenEncodingType::o200k_base}) {
        const TiktokenEncoder& enc = Tiktoken::getEncoder(type);
        for (const QString& text : runs) {
            const Tokens tokens = enc.encode(text);
            EXPECT_EQ(joined(enc.mergeableRanks(), tokens), text.toUtf8());
            // Fewer than 30000 tokens for about 100000 bytes shows that merging took place, which
            // the joined bytes alone would not.
            EXPECT_LT(tokens.size(), 30000u);
        }
    }
}

TEST(ByteArray, ComparesHashesAndPrintsByContent)
{
    const ByteArray hi{104, 105};
    EXPECT_EQ(hi, ByteArray(QByteArray("hi")));
    EXPECT_NE(hi, (ByteArray{104}));
    EXPECT_EQ(hi.hash(), 19666u); // (17 * 31 + 104) * 31 + 105
    EXPECT_EQ(ByteArray().hash(), 17u);
    EXPECT_EQ(hi.toString(), QStringLiteral("[104, 105]"));
    EXPECT_EQ(ByteArray().toString(), QStringLiteral("[]"));
    EXPECT_EQ(hi[1], 105);
    EXPECT_EQ(hi.sublist(1, 2), ByteArray{105});
    EXPECT_EQ(hi.clone(), hi);
    EXPECT_TRUE(hi.sublist(1, 1).isEmpty());

    // The order is by unsigned byte, with a prefix before its extensions: 255 comes last, where a
    // signed comparison would put it first.
    std::vector<ByteArray> list{{2}, {1, 255}, {}, {1}, {1, 0}, {255}};
    sortListOfUint8List(list);
    EXPECT_EQ(list, (std::vector<ByteArray>{{}, {1}, {1, 0}, {1, 255}, {2}, {255}}));

    const MergeableRanks& cl = ranks(TiktokenEncodingType::cl100k_base);
    EXPECT_EQ(cl.rank(ByteArray(QByteArray("hello"))), 15339);
    EXPECT_EQ(cl.rank(ByteArray(QByteArray("no such token at all"))), std::nullopt);
    EXPECT_EQ(cl.bytes(15339), ByteArray(QByteArray("hello")));
}

TEST(MergeableRanks, RejectsMalformedBlobs)
{
    // Builds a four-byte little-endian count, then one length byte per token, then the token bytes
    // end to end. The valid blob below has 4 + 256 + 256 = 516 bytes.
    auto blob = [](quint32 count, QByteArray lengths, QByteArray bytes) {
        QByteArray out(4, '\0');
        qToLittleEndian(count, out.data());
        return out + lengths + bytes;
    };
    QByteArray allBytes;
    QByteArray ones;
    for (int b = 0; b < 256; ++b) {
        allBytes += char(b);
        ones += char(1);
    }
    EXPECT_TRUE(MergeableRanks::fromBlob(blob(256, ones, allBytes)).has_value());
    EXPECT_FALSE(MergeableRanks::fromBlob(QByteArray("\x01\x00")).has_value());           // short header
    EXPECT_FALSE(MergeableRanks::fromBlob(blob(256, ones, allBytes.left(255))).has_value()); // bytes missing
    EXPECT_FALSE(MergeableRanks::fromBlob(blob(255, ones.left(255), allBytes.left(255))).has_value()); // no rank for 0xFF
    EXPECT_FALSE(MergeableRanks::fromBlob(blob(257, ones + '\x01', allBytes + 'a')).has_value()); // repeated token
    // The count claims far more tokens than the blob holds and must be refused.
    EXPECT_FALSE(MergeableRanks::fromBlob(blob(0xFFFFFFFFu, ones, allBytes)).has_value());
}
