#pragma once
// The encoder of one encoding, as handed out by Tiktoken::getEncoder.

#include "kernels/tokenizer/core_bpe.h"
#include "kernels/tokenizer/core_bpe_constructor.h"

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

    const QString& name() const { return m_name; }
    const QString& pattern() const { return m_pattern; }
    const MergeableRanks& mergeableRanks() const { return m_coreBPE.encoder(); }
    const QList<SpecialToken>& specialTokens() const { return m_specialTokens; }
    const QSet<QString>& specialTokensSet() const { return m_specialTokensSet; }
    const CoreBPE& coreBPE() const { return m_coreBPE; }

    // The token ids of `text`, which may contain no special-token text: if it
    // does, throws TiktokenError naming the first one.
    std::vector<std::uint32_t> encode(QStringView text) const;
    // The same for UTF-8 text; malformed sequences count as U+FFFD.
    std::vector<std::uint32_t> encodeUtf8(std::string_view text) const;

private:
    std::vector<std::uint32_t> encodeValidUtf8(std::string_view text) const;

    QString m_name;
    QString m_pattern;
    QList<SpecialToken> m_specialTokens;
    QSet<QString> m_specialTokensSet;
    CoreBPE m_coreBPE;
};

// The message of the error for special-token text `token` found in the input.
QString disallowedSpecialTokenMessage(const QString& token);
