#pragma once
// The encoder of one encoding, as handed out by Tiktoken::getEncoder.

#include "bpe/tiktoken/core_bpe.h"
#include "bpe/tiktoken/core_bpe_constructor.h"

#include <QSet>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <string_view>
#include <vector>

class TiktokenEncoder {
public:
    // Throws TiktokenError when the definition's pattern is not supported.
    explicit TiktokenEncoder(const CoreBPEConstructor& definition);

    const QString& name() const { return name_; }
    const QString& pattern() const { return pattern_; }
    const MergeableRanks& mergeableRanks() const { return coreBPE_.encoder(); }
    const QList<SpecialToken>& specialTokens() const { return specialTokens_; }
    const QSet<QString>& specialTokensSet() const { return specialTokensSet_; }
    const CoreBPE& coreBPE() const { return coreBPE_; }

    // The token ids of `text`, which may contain no special-token text: if it
    // does, throws TiktokenError naming the first one.
    std::vector<std::uint32_t> encode(QStringView text) const;
    // The same for UTF-8 text; malformed sequences count as U+FFFD.
    std::vector<std::uint32_t> encodeUtf8(std::string_view text) const;

private:
    std::vector<std::uint32_t> encodeValidUtf8(std::string_view text) const;

    QString name_;
    QString pattern_;
    QList<SpecialToken> specialTokens_;
    QSet<QString> specialTokensSet_;
    CoreBPE coreBPE_;
};

// The message of the error for special-token text `token` found in the input.
QString disallowedSpecialTokenMessage(const QString& token);
