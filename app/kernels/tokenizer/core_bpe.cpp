/*
 * Turns text into token ids by cutting it at the allowed special tokens and encoding the stretches
 * between them. Both public entry points first obtain valid UTF-8 and then share one loop, which
 * asks findSpecialToken() for the next cut and hands each stretch to encodeOrdinary(). There the
 * split pattern yields pieces, which are looked up whole and merged only if that fails. In longer
 * texts RepeatedPieces reuses earlier merges; it stores positions in the output vector, so tokens
 * already written must stay where they are.
 */
#include "kernels/tokenizer/core_bpe.h"

#include "kernels/tokenizer/byte_pair_encode.h"
#include "kernels/tokenizer/mergeable_ranks.h"
#include "kernels/tokenizer/special_tokens_set.h"
#include "kernels/tokenizer/tiktoken_error.h"
#include "kernels/tokenizer/utf8_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

CoreBPE::CoreBPE(std::shared_ptr<const MergeableRanks> ranks, QList<SpecialToken> specialTokens, SplitPattern pattern)
    : m_encoder(std::move(ranks))
    , m_splitPattern(pattern)
    , m_specialTokens(std::move(specialTokens))
{
    // Both lists keep the same order, because findSpecialToken() uses one index for the two.
    for (const SpecialToken& token : m_specialTokens) {
        m_specialEncoder.insert(token.text, token.id);
        m_specialUtf8.push_back(token.text.toStdString());
    }
    if (!m_specialUtf8.empty()) {
        // The cast keeps the value within 0 to 255, so -1 stays free to mean that the first bytes
        // differ. Texts that all start with '<' give 60.
        m_sharedFirstByte = static_cast<unsigned char>(m_specialUtf8.front().front());
        for (const std::string& text : m_specialUtf8) {
            if (static_cast<unsigned char>(text.front()) != m_sharedFirstByte) {
                m_sharedFirstByte = -1;
                break;
            }
        }
    }
}

CoreBPE CoreBPE::create(std::shared_ptr<const MergeableRanks> ranks, const QList<SpecialToken>& specialTokens,
                        const QString& pattern)
{
    std::optional<SplitPattern> split = SplitPattern::forPattern(pattern);
    if (!split) {
        throw TiktokenError(QStringLiteral("Unsupported split pattern: %1").arg(pattern));
    }
    for (const SpecialToken& token : specialTokens) {
        // The constructor reads the first byte of each text, and an empty match would end where it
        // began, so the encoding loop would not advance past it.
        if (token.text.isEmpty()) {
            throw TiktokenError(QStringLiteral("A special token has no text."));
        }
    }
    return CoreBPE(std::move(ranks), specialTokens, *split);
}

std::optional<CoreBPE::SpecialMatch> CoreBPE::findSpecialToken(std::string_view text, std::size_t from) const
{
    const char* s = text.data();
    const std::size_t n = text.size();
    // Tries the texts in list order, so the first listed wins. Both loops keep at below n, so n -
    // at cannot wrap.
    auto matchAt = [&](std::size_t at) -> std::optional<SpecialMatch> {
        for (qsizetype k = 0; k < m_specialTokens.size(); ++k) {
            const std::string& special = m_specialUtf8[static_cast<std::size_t>(k)];
            if (n - at >= special.size() && std::memcmp(s + at, special.data(), special.size()) == 0) {
                return SpecialMatch{at, at + special.size(), &m_specialTokens[k]};
            }
        }
        return std::nullopt;
    };
    if (m_sharedFirstByte >= 0) {
        for (std::size_t at = from; at < n; ++at) {
            const void* found = std::memchr(s + at, m_sharedFirstByte, n - at);
            if (!found) {
                break;
            }
            // If no text matches here, the loop's increment resumes one byte further on. In
            // "abc<|endoftext|>" the first pass goes straight from 0 to 3.
            at = static_cast<std::size_t>(static_cast<const char*>(found) - s);
            if (auto match = matchAt(at)) {
                return match;
            }
        }
        return std::nullopt;
    }
    for (std::size_t at = from; at < n; ++at) {
        if (auto match = matchAt(at)) {
            return match;
        }
    }
    return std::nullopt;
}

namespace {

// Remembers, within one call, where the tokens of each merged piece went, so a
// piece that comes again (a repeated word or identifier) is copied instead of
// merged again. Entries point into the text and the output; nothing outlives
// the call.
class RepeatedPieces {
public:
    static constexpr std::size_t minTextBytes = 1024;
    static constexpr std::size_t maxPieceBytes = bpe_merge::scanLimit;

    // The slot count is a power of two so that m_mask can pick a slot: 100000 bytes give 6250,
    // hence 8192 slots, while 1024 bytes give 64, raised to 256.
    explicit RepeatedPieces(std::size_t textBytes)
        : m_entries(std::clamp<std::size_t>(std::bit_ceil(textBytes / 16), 256, 16384))
        , m_mask(m_entries.size() - 1)
    {
    }

    static std::uint64_t hash(const std::uint8_t* piece, std::size_t length)
    {
        // The length is part of the seed because the tail is zero-padded; otherwise a piece and
        // the same piece plus a zero byte could hash alike.
        std::uint64_t h = 0x9E3779B97F4A7C15ull * (length + 1);
        std::size_t i = 0;
        for (; i + 8 <= length; i += 8) {
            std::uint64_t v;
            std::memcpy(&v, piece + i, 8);
            h = (h ^ v) * 0xbf58476d1ce4e5b9ull;
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, piece + i, length - i);
        h = (h ^ tail) * 0x94d049bb133111ebull;
        return h ^ (h >> 31);
    }

    // Appends the tokens of an earlier equal piece and returns true, if any.
    bool copy(const std::uint8_t* text, std::size_t begin, std::size_t length, std::uint64_t h,
              std::vector<std::uint32_t>& out) const
    {
        // A hash has one possible slot, with no probing. An unused slot fails on its length even
        // if h is 0, and memcmp tells apart different pieces with equal hashes.
        const Entry& entry = m_entries[h & m_mask];
        if (entry.hash != h || entry.length != length ||
            std::memcmp(text + entry.begin, text + begin, length) != 0) {
            return false;
        }
        out.insert(out.end(), out.begin() + entry.tokenBegin, out.begin() + entry.tokenBegin + entry.tokenCount);
        return true;
    }

    void remember(std::size_t begin, std::size_t length, std::uint64_t h, std::size_t tokenBegin, std::size_t tokenEnd)
    {
        // Replaces whatever held the slot; a displaced piece is merged again when it returns.
        m_entries[h & m_mask] = Entry{h, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(length),
                                    static_cast<std::uint32_t>(tokenBegin), static_cast<std::uint32_t>(tokenEnd - tokenBegin)};
    }

private:
    struct Entry {
        std::uint64_t hash = 0;
        std::uint32_t begin = 0;
        std::uint32_t length = 0; // 0: empty (no piece is empty)
        std::uint32_t tokenBegin = 0;
        std::uint32_t tokenCount = 0;
    };
    std::vector<Entry> m_entries;
    std::size_t m_mask;
};

} // namespace

qsizetype CoreBPE::encodeOrdinary(std::string_view text, std::vector<std::uint32_t>& out) const
{
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const MergeableRanks& ranks = *m_encoder;
    std::size_t lastPieceStart = out.size();
    // A token covers at least one byte, so the output grows by at most text.size() entries. The
    // sum therefore bounds every position that RepeatedPieces narrows to 32 bits.
    const bool remembering = text.size() >= RepeatedPieces::minTextBytes && out.size() + text.size() < 0xFFFFFFFFu;
    std::optional<RepeatedPieces> repeated;
    if (remembering) {
        repeated.emplace(text.size());
    }
    m_splitPattern.split(s, text.size(), [&](std::size_t begin, std::size_t end) {
        // Set anew for each piece, so after the split it marks the last one; without any piece the
        // result is 0.
        lastPieceStart = out.size();
        const std::size_t length = end - begin;
        // Every single byte has a rank, so one-byte pieces end here and never reach the merge.
        const std::uint32_t whole = ranks.find(s + begin, length);
        if (whole != MergeableRanks::noRank) {
            out.push_back(whole);
            return;
        }
        if (!remembering || length > RepeatedPieces::maxPieceBytes) {
            bpe_merge::merge(s + begin, length, ranks, out);
            return;
        }
        const std::uint64_t h = RepeatedPieces::hash(s + begin, length);
        if (!repeated->copy(s, begin, length, h, out)) {
            bpe_merge::merge(s + begin, length, ranks, out);
            repeated->remember(begin, length, h, lastPieceStart, out.size());
        }
    });
    return static_cast<qsizetype>(out.size() - lastPieceStart);
}

EncodeNativeResult CoreBPE::encodeNativeValidUtf8(std::string_view text, const SpecialTokensSet& allowedSpecial) const
{
    EncodeNativeResult result;
    result.tokens.reserve(text.size() / 3 + 8);
    std::size_t start = 0;
    while (true) {
        std::optional<SpecialMatch> allowed;
        if (!allowedSpecial.isEmpty()) {
            // A special token that is not allowed is passed by one byte, not by its whole length,
            // so an allowed one overlapping it is still found.
            for (std::size_t from = start; (allowed = findSpecialToken(text, from)); from = allowed->begin + 1) {
                if (allowedSpecial.includes(allowed->token->text)) {
                    break;
                }
            }
        }
        const std::size_t end = allowed ? allowed->begin : text.size();
        result.lastPieceTokenLen = encodeOrdinary(text.substr(start, end - start), result.tokens);
        if (!allowed) {
            break;
        }
        result.tokens.push_back(static_cast<std::uint32_t>(allowed->token->id));
        result.lastPieceTokenLen = 0;
        // In "ab<|endoftext|>" an allowed match spans bytes 2 to 15, so start becomes the text's
        // size. The next round encodes an empty stretch, keeps lastPieceTokenLen at 0 and ends the
        // loop.
        start = allowed->end;
    }
    return result;
}

EncodeNativeResult CoreBPE::encodeNative(QStringView text, const SpecialTokensSet& allowedSpecial) const
{
    std::string utf8;
    utf8_text::fromUtf16(text, utf8);
    return encodeNativeValidUtf8(utf8, allowedSpecial);
}

EncodeNativeResult CoreBPE::encodeNativeUtf8(std::string_view text, const SpecialTokensSet& allowedSpecial) const
{
    if (utf8_text::isValid(text)) {
        return encodeNativeValidUtf8(text, allowedSpecial);
    }
    std::string sanitized;
    utf8_text::sanitize(text, sanitized);
    return encodeNativeValidUtf8(sanitized, allowedSpecial);
}
