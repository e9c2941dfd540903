/*
 * Tests the encoders from text to token ids, along with the errors, shared tables and JSON names
 * around them. Expected ids come partly from literals and partly from a golden JSON table, and
 * other cases compare two encodings that must agree. The encoder refuses text that spells a
 * special token, while the core beneath it takes the set of allowed ones and treats the rest as
 * ordinary text. Encoders are fetched by type and shared between the tests, so they are only read
 * here.
 */
#include "kernels/tokenizer/byte_array.h"
#include "kernels/tokenizer/core_bpe.h"
#include "kernels/tokenizer/core_bpe_constructor.h"
#include "kernels/tokenizer/mergeable_ranks.h"
#include "kernels/tokenizer/special_tokens_set.h"
#include "kernels/tokenizer/tiktoken.h"
#include "kernels/tokenizer/tiktoken_encoder.h"
#include "kernels/tokenizer/tiktoken_error.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Tokens = std::vector<std::uint32_t>;

namespace {

const TiktokenEncoder& encoder(TiktokenEncodingType type)
{
    return Tiktoken::getEncoder(type);
}

const TiktokenEncoder& cl100k() { return encoder(TiktokenEncodingType::cl100k_base); }
const TiktokenEncoder& o200k() { return encoder(TiktokenEncodingType::o200k_base); }

Tokens tokensOf(const QJsonArray& ids)
{
    Tokens tokens;
    for (const QJsonValue& id : ids) {
        tokens.push_back(static_cast<std::uint32_t>(id.toInteger()));
    }
    return tokens;
}

} // namespace

TEST(Tiktoken, EncodesHelloWorldAndEmptyText)
{
    EXPECT_EQ(cl100k().encode(u"hello world"), (Tokens{15339, 1917}));
    EXPECT_EQ(o200k().encode(u"hello world"), (Tokens{24912, 2375}));
    EXPECT_TRUE(cl100k().encode(u"").empty());
    EXPECT_TRUE(o200k().encode(u"").empty());
}

// golden_tokens.json comes from the published reference encoder
// (bench/tokenizer/make_golden.mjs); null marks a text it refuses.
TEST(Tiktoken, MatchesReferenceIdsOnGoldenTable)
{
    QFile file(QStringLiteral(TOKENIZER_TEST_DIR "/golden_tokens.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
    // A file that fails to parse gives an empty array, and the loop would then pass without
    // checking anything.
    ASSERT_FALSE(rows.isEmpty());
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QString text = row.value(QStringLiteral("text")).toString();
        for (auto type : {TiktokenEncodingType::cl100k_base, TiktokenEncodingType::o200k_base}) {
            const QJsonValue expected = row.value(tiktokenEncodingTypeName(type));
            SCOPED_TRACE(tiktokenEncodingTypeName(type).toStdString() + ": " + text.toStdString());
            // Only an explicit null means refusal. A missing key is undefined rather than null, so
            // it falls to the comparison below as an empty id list.
            if (expected.isNull()) {
                EXPECT_THROW(encoder(type).encode(text), TiktokenError);
            } else {
                EXPECT_EQ(encoder(type).encode(text), tokensOf(expected.toArray()));
            }
        }
    }
}

// Long texts remember the tokens of each merged piece and copy them when the
// piece comes again; a text made of one block many times must encode as that
// block's tokens many times.
TEST(Tiktoken, RepeatedBlocksOfALongTextEncodeAlike)
{
    // The closing line breaks form a piece of their own before the letter that starts the next
    // copy, so no piece spans two copies and the token count scales exactly.
    const QString block = QStringLiteral(
        "Naïve façades: DON'T re-encode identifiers_like_this 12345678 — 東京都の天気 "
        "\u00a0\ufeffpneumonoultramicroscopic don't\n\n");
    for (const TiktokenEncoder* enc : {&cl100k(), &o200k()}) {
        SCOPED_TRACE(enc->name().toStdString());
        const Tokens once = enc->encode(block);
        const Tokens many = enc->encode(block.repeated(40));
        // Fatal, because the loop compares by position and a differing length would only produce a
        // flood of follow-up failures.
        ASSERT_EQ(many.size(), once.size() * 40);
        for (std::size_t i = 0; i < many.size(); ++i) {
            // Token i of the long text belongs at i modulo the block's token count: with 50 tokens
            // per block, token 120 must equal token 20.
            ASSERT_EQ(many[i], once[i % once.size()]) << "token " << i;
        }
    }
}

TEST(Tiktoken, SpecialTokenTextFailsWithTheExactMessage)
{
    // The comparison is exact, including the final line break.
    const QString expected = QStringLiteral(
        "Encountered text corresponding to disallowed special token '<|endoftext|>'.\n"
        "If you want this text to be encoded as a special token, pass it to `allowedSpecial`, e.g. "
        "`allowedSpecial = SpecialTokensSet.custom({'<|endoftext|>', ...})`.\n"
        "If you want this text to be encoded as normal text, disable the check for this token by passing "
        "`disallowedSpecial = (enc.specialTokensSet.difference({'<|endoftext|>'}))`.\n"
        "To disable this check for all special tokens, pass `disallowedSpecial = SpecialTokensSet.empty()`.\n");
    for (const TiktokenEncoder* enc : {&cl100k(), &o200k()}) {
        SCOPED_TRACE(enc->name().toStdString());
        try {
            enc->encode(u"before <|endoftext|> after");
            // Reached only if encode returns normally, which would otherwise let the test pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const TiktokenError& error) {
            EXPECT_EQ(error.message(), expected);
            EXPECT_EQ(error.toString(), QStringLiteral("TiktokenError: ") + expected);
        }
    }

    // The leftmost special text is the one named.
    try {
        cl100k().encodeUtf8("x <|fim_prefix|> y <|endoftext|>");
        ADD_FAILURE() << "no error";
    } catch (const TiktokenError& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral(
            "Encountered text corresponding to disallowed special token '<|fim_prefix|>'.\n")));
    }
    // <|fim_prefix|> is special only under cl100k_base.
    EXPECT_THROW(cl100k().encode(u"<|fim_prefix|>"), TiktokenError);
    // The same text is plain under o200k_base, so it gives six ordinary tokens instead of an
    // error.
    EXPECT_EQ(o200k().encode(u"<|fim_prefix|>"), (Tokens{27, 91, 103473, 33197, 91, 29}));
}

TEST(Tiktoken, EncoderAndRankTableAreBuiltOncePerEncoding)
{
    const TiktokenEncoder& first = cl100k();
    // Addresses are compared, not contents: an equal but separately built encoder would fail here.
    EXPECT_EQ(&first, &cl100k());
    EXPECT_NE(&first, &o200k());
    EXPECT_EQ(&o200k(), &o200k());

    // Every definition shares the one rank table the encoder uses.
    const CoreBPEConstructor again = CoreBPEConstructor::cl100kBase();
    // A second definition must point at the existing table instead of loading its own copy.
    EXPECT_EQ(again.mergeableRanks().get(), &first.mergeableRanks());
    // Ranks count from 0, so the last is 100255 here and 199997 for o200k_base. The special ids,
    // such as 100257 and 199999, lie above them and cannot collide.
    EXPECT_EQ(first.mergeableRanks().size(), 100256);
    EXPECT_EQ(o200k().mergeableRanks().size(), 199998);

    EXPECT_EQ(first.specialTokensSet(),
              (QSet<QString>{"<|endoftext|>", "<|fim_prefix|>", "<|fim_middle|>", "<|fim_suffix|>", "<|endofprompt|>"}));
    EXPECT_EQ(o200k().coreBPE().specialEncoder(), (QHash<QString, int>{{"<|endoftext|>", 199999}, {"<|endofprompt|>", 200018}}));
    EXPECT_EQ(o200k().name(), QStringLiteral("o200k_base"));
}

TEST(Tiktoken, EncodingTypeJsonForm)
{
    const QJsonObject json = tiktokenEncodingTypeToJson(TiktokenEncodingType::o200k_base);
    EXPECT_EQ(json, (QJsonObject{{"name", "o200k_base"}}));
    EXPECT_EQ(tiktokenEncodingTypeFromJson(json), TiktokenEncodingType::o200k_base);
    EXPECT_EQ(tiktokenEncodingTypeFromJson(QJsonObject{{"name", "cl100k_base"}}), TiktokenEncodingType::cl100k_base);
    // An unknown name yields no value rather than an exception or a default encoding.
    EXPECT_EQ(tiktokenEncodingTypeFromJson(QJsonObject{{"name", "p50k_base"}}), std::nullopt);
}

TEST(CoreBPE, EncodeNativeEmitsAllowedSpecialTokensAndCountsTheLastPiece)
{
    const CoreBPE& core = cl100k().coreBPE();
    const EncodeNativeResult plain = core.encodeNative(u"hello world", SpecialTokensSet::empty());
    EXPECT_EQ(plain.tokens, (Tokens{15339, 1917}));
    // The length counts the tokens of the last piece, not of the text: "hello world" has two
    // tokens, but its last piece " world" has one.
    EXPECT_EQ(plain.lastPieceTokenLen, 1);

    // Not allowed: the special text is ordinary text here (the check is the encoder's).
    EXPECT_EQ(core.encodeNative(u"a<|endoftext|>", SpecialTokensSet::empty()).tokens,
              (Tokens{64, 27, 91, 8862, 728, 428, 91, 29}));

    // Only the allowed one becomes its id; the last piece, "|>", has two tokens.
    const EncodeNativeResult special =
        core.encodeNative(u"hello<|endoftext|> world<|fim_prefix|>", SpecialTokensSet::custom({"<|endoftext|>"}));
    // The allowed special text cuts the input in two: 15339 is "hello", 100257 the special id and
    // 1917 " world". The remaining seven ids spell <|fim_prefix|> as ordinary pieces.
    EXPECT_EQ(special.tokens, (Tokens{15339, 100257, 1917, 27, 91, 69, 318, 14301, 91, 29}));
    EXPECT_EQ(special.lastPieceTokenLen, 2);

    const EncodeNativeResult all = core.encodeNative(u"x<|endofprompt|>", SpecialTokensSet::all());
    EXPECT_EQ(all.tokens, (Tokens{87, 100276}));
    // A special token at the end is not an ordinary piece, so the length goes back to 0.
    EXPECT_EQ(all.lastPieceTokenLen, 0);

    // The split is written for the published patterns only.
    EXPECT_THROW(CoreBPE::create(CoreBPEConstructor::cl100kBase().mergeableRanks(), {}, QStringLiteral("\\w+")),
                 TiktokenError);
}

// The malformed literal below is written in adjacent strings because a hex escape takes in as many
// hex digits as follow: without the break, the b after \x80 would become part of the escape.
// Results are compared with the encoding of the repaired text, so no ids need to be known.
TEST(Tiktoken, Utf8InputMatchesTextAndMalformedBytesCountAsReplacementCharacter)
{
    const QString text = QStringLiteral("naïve café — 東京 🎉 don't");
    // The accented, Chinese and emoji characters take two, three and four bytes in UTF-8, so both
    // input forms are compared at each of these widths.
    EXPECT_EQ(o200k().encodeUtf8(text.toStdString()), o200k().encode(text));
    // A stray continuation byte, a truncated sequence (one U+FFFD) and an
    // encoded surrogate (one per byte, as no prefix of it is well-formed).
    EXPECT_EQ(cl100k().encodeUtf8("a\x80" "b\xE6\x9D" "c\xED\xA0\x80"),
              cl100k().encode(QStringView(u"a\uFFFDb\uFFFDc\uFFFD\uFFFD\uFFFD")));
    // An unpaired surrogate in the text counts as U+FFFD as well.
    EXPECT_EQ(cl100k().encode(QStringView(u"x\xD800y")), cl100k().encode(QStringView(u"x\uFFFDy")));
}
