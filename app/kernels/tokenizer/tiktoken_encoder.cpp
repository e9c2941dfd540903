/*
 * Turns text into token ids in three steps: bring the input to valid UTF-8, refuse it if it holds
 * special-token text, then run the ordinary encoding. Both public encode methods differ in the
 * first step and meet in encodeValidUtf8().
 */
#include "kernels/tokenizer/tiktoken_encoder.h"

#include "kernels/tokenizer/special_tokens_set.h"
#include "kernels/tokenizer/tiktoken_error.h"
#include "kernels/tokenizer/utf8_text.h"

#include <string>

namespace {

QSet<QString> textsOf(const QList<SpecialToken>& tokens)
{
    QSet<QString> texts;
    for (const SpecialToken& token : tokens) {
        texts.insert(token.text);
    }
    return texts;
}

} // namespace

QString disallowedSpecialTokenMessage(const QString& token)
{
    // The pieces are joined with + and not filled in with arg(), so a percent sign in the token
    // stays as it is.
    return QStringLiteral("Encountered text corresponding to disallowed special token '") + token +
           QStringLiteral("'.\nIf you want this text to be encoded as a special token, pass it to `allowedSpecial`, "
                          "e.g. `allowedSpecial = SpecialTokensSet.custom({'") +
           token +
           QStringLiteral("', ...})`.\nIf you want this text to be encoded as normal text, disable the check for this "
                          "token by passing `disallowedSpecial = (enc.specialTokensSet.difference({'") +
           token +
           QStringLiteral("'}))`.\nTo disable this check for all special tokens, pass `disallowedSpecial = "
                          "SpecialTokensSet.empty()`.\n");
}

// Name, pattern and special tokens are read from the definition again for the members, while the
// ranks go to the core alone and are read back from it by mergeableRanks().
TiktokenEncoder::TiktokenEncoder(const CoreBPEConstructor& definition)
    : m_name(definition.name())
    , m_pattern(definition.pattern())
    , m_specialTokens(definition.specialTokens())
    , m_specialTokensSet(textsOf(definition.specialTokens()))
    , m_coreBPE(CoreBPE::create(definition.mergeableRanks(), definition.specialTokens(), definition.pattern()))
{
}

std::vector<std::uint32_t> TiktokenEncoder::encode(QStringView text) const
{
    std::string utf8;
    utf8_text::fromUtf16(text, utf8);
    return encodeValidUtf8(utf8);
}

std::vector<std::uint32_t> TiktokenEncoder::encodeUtf8(std::string_view text) const
{
    // Valid input is encoded in place; a copy is made just for malformed input.
    if (utf8_text::isValid(text)) {
        return encodeValidUtf8(text);
    }
    std::string sanitized;
    utf8_text::sanitize(text, sanitized);
    return encodeValidUtf8(sanitized);
}

std::vector<std::uint32_t> TiktokenEncoder::encodeValidUtf8(std::string_view text) const
{
    // Every special token is disallowed and none allowed.
    if (const auto match = m_coreBPE.findSpecialToken(text)) {
        // Thrown before anything is encoded, so a caller gets either all ids or none.
        throw TiktokenError(disallowedSpecialTokenMessage(match->token->text));
    }
    std::vector<std::uint32_t> tokens;
    // A first guess of one id per three bytes plus a little room: 300 bytes reserve 108 ids. More
    // ids than that make the vector grow.
    tokens.reserve(text.size() / 3 + 8);
    m_coreBPE.encodeOrdinary(text, tokens);
    return tokens;
}
