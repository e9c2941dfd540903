#pragma once
// The encoding engine of one encoding: split the text with the encoding's
// pattern, look each piece up whole, and byte-pair-merge the pieces that are
// not a token. Immutable once created, so one instance serves any thread.

#include "kernels/tokenizer/core_bpe_constructor.h"
#include "kernels/tokenizer/split_pattern.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MergeableRanks;
class SpecialTokensSet;

struct EncodeNativeResult {
    std::vector<std::uint32_t> tokens;
    // The number of tokens of the last piece of ordinary text (0 when the text
    // ends with a special token or is empty).
    qsizetype lastPieceTokenLen = 0;
};

class CoreBPE {
public:
    // Throws TiktokenError when `pattern` is not one of the published split
    // patterns (the split is written by hand for those).
    static CoreBPE create(std::shared_ptr<const MergeableRanks> ranks, const QList<SpecialToken>& specialTokens,
                          const QString& pattern);

    const MergeableRanks& encoder() const { return *m_encoder; }
    const QHash<QString, int>& specialEncoder() const { return m_specialEncoder; }
    const SplitPattern& splitPattern() const { return m_splitPattern; }

    // Special tokens in `allowedSpecial` are emitted as their ids; all other
    // text, special-token text included, is encoded as ordinary text.
    EncodeNativeResult encodeNative(QStringView text, const SpecialTokensSet& allowedSpecial) const;
    // The same for UTF-8 text; malformed sequences count as U+FFFD.
    EncodeNativeResult encodeNativeUtf8(std::string_view text, const SpecialTokensSet& allowedSpecial) const;

    struct SpecialMatch {
        std::size_t begin;
        std::size_t end;
        const SpecialToken* token;
    };
    // The leftmost special-token text in `text` at or after byte `from`
    // (the first in published order if two start at the same byte).
    std::optional<SpecialMatch> findSpecialToken(std::string_view text, std::size_t from = 0) const;

    // Appends the ordinary encoding of valid UTF-8 text; returns the number of
    // tokens of its last piece.
    qsizetype encodeOrdinary(std::string_view text, std::vector<std::uint32_t>& out) const;

private:
    CoreBPE(std::shared_ptr<const MergeableRanks> ranks, QList<SpecialToken> specialTokens, SplitPattern pattern);

    EncodeNativeResult encodeNativeValidUtf8(std::string_view text, const SpecialTokensSet& allowedSpecial) const;

    std::shared_ptr<const MergeableRanks> m_encoder;
    QHash<QString, int> m_specialEncoder;
    SplitPattern m_splitPattern;
    // The special-token "pattern": their texts as UTF-8, searched for literally.
    QList<SpecialToken> m_specialTokens;
    std::vector<std::string> m_specialUtf8;
    int m_sharedFirstByte = -1; // the first byte all special texts share, or -1
};
