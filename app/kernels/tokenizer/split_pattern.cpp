/*
 * Keeps the text of the two published split patterns and turns a pattern text into the splitter
 * written for it. The texts serve as keys: changing one here does not change how text is split,
 * since the walking code is in the header.
 */
#include "kernels/tokenizer/split_pattern.h"

namespace split_detail {
#include "kernels/tokenizer/unicode_classes.inc"
} // namespace split_detail

const QString& SplitPattern::cl100kPattern()
{
    static const QString pattern = QStringLiteral(
        "('s|'S|'t|'T|'re|'RE|'rE|'Re|'ve|'VE|'vE|'Ve|'m|'M|'ll|'LL|'Ll|'lL|'d|'D)|[^\\r\\n\\p{L}\\p{N}]?\\p{L}+|"
        "\\p{N}{1,3}| ?[^\\s\\p{L}\\p{N}]+[\\r\\n]*|\\s*[\\r\\n]+|\\s+(?!\\S)|\\s+");
    return pattern;
}

const QString& SplitPattern::o200kPattern()
{
    static const QString pattern = QStringLiteral(
        "[^\\r\\n\\p{L}\\p{N}]?[\\p{Lu}\\p{Lt}\\p{Lm}\\p{Lo}\\p{M}]*[\\p{Ll}\\p{Lm}\\p{Lo}\\p{M}]+"
        "('s|'S|'t|'T|'re|'RE|'rE|'Re|'ve|'VE|'vE|'Ve|'m|'M|'ll|'LL|'Ll|'lL|'d|'D)?|"
        "[^\\r\\n\\p{L}\\p{N}]?[\\p{Lu}\\p{Lt}\\p{Lm}\\p{Lo}\\p{M}]+[\\p{Ll}\\p{Lm}\\p{Lo}\\p{M}]*"
        "('s|'S|'t|'T|'re|'RE|'rE|'Re|'ve|'VE|'vE|'Ve|'m|'M|'ll|'LL|'Ll|'lL|'d|'D)?|"
        "\\p{N}{1,3}| ?[^\\s\\p{L}\\p{N}]+[\\r\\n/]*|\\s*[\\r\\n]+|\\s+(?!\\S)|\\s+");
    return pattern;
}

std::optional<SplitPattern> SplitPattern::forPattern(const QString& pattern)
{
    // The match is exact, character for character, so a differently spelled pattern gets nothing
    // even if it would match the same pieces.
    if (pattern == cl100kPattern()) {
        return SplitPattern(Kind::Cl100k);
    }
    if (pattern == o200kPattern()) {
        return SplitPattern(Kind::O200k);
    }
    return std::nullopt;
}
