// Word selection and double-click rules of pointer input.
#include "services/scrivel/pointer_select_helper.h"

#include <QList>

#include <cmath>

namespace {

// Splits by code point, so that a character stored as a surrogate pair takes one index, as the
// offsets of the callers expect.
QList<char32_t> codePoints(const QString& text)
{
    QList<char32_t> out;
    const QList<uint> ucs4 = text.toUcs4();
    out.reserve(ucs4.size());
    for (uint c : ucs4)
        out.append(char32_t(c));
    return out;
}

} // namespace

bool ScrivelPointerSelectHelper::isEditorWordCharacter(char32_t c)
{
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_')
        return true;
    static constexpr std::pair<char32_t, char32_t> wordRanges[] = {{0x0600, 0x06FF}, {0x08A0, 0x08FF},
        {0x0590, 0x05FF}, {0x3040, 0x309F}, {0x30A0, 0x30FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
        {0xAC00, 0xD7AF}, {0xF900, 0xFAFF}};
    // Both ends of a pair are inclusive. A letter outside the pairs, such as U+00E9, is not a word
    // character.
    for (const auto& [low, high] : wordRanges) {
        if (c >= low && c <= high)
            return true;
    }
    return false;
}

bool ScrivelPointerSelectHelper::isWhitespace(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

std::optional<WordRange> ScrivelPointerSelectHelper::wordSelectionRange(
    const WordCharTest& isWordChar, qint64 offset, const QString& text)
{
    const QList<char32_t> chars = codePoints(text);
    const qint64 length = chars.size();
    // An offset equal to the length is valid: it is the position behind the last character.
    if (length == 0 || offset < 0 || offset > length)
        return std::nullopt;
    qint64 at = offset;
    // The end test must come first, since chars[length] does not exist. At the end or on
    // whitespace the character to the left is tried: in "foo bar" offset 3 selects foo as [0, 3).
    if (at == length || isWhitespace(chars[at])) {
        if (at == 0)
            return std::nullopt;
        --at;
    }
    if (isWhitespace(chars[at]))
        return std::nullopt;
    const bool word = isWordChar(chars[at]);
    // A run holds characters of one class, so punctuation is selected as a unit too: in "a += b"
    // offset 2 gives [2, 4).
    auto same = [&](qint64 i) { return !isWhitespace(chars[i]) && isWordChar(chars[i]) == word; };
    qint64 start = at;
    while (start > 0 && same(start - 1))
        --start;
    qint64 end = at + 1;
    while (end < length && same(end))
        ++end;
    if (end <= start)
        return std::nullopt;
    return WordRange{start, end};
}

bool ScrivelPointerSelectHelper::isWordDoubleClick(const WordCharTest& isWordChar, qint64 nowUs, qint64 offset,
    QPointF position, std::optional<qint64> previousUs, std::optional<qint64> previousOffset,
    std::optional<QPointF> previousPosition, const QString& text)
{
    if (!previousUs || !previousOffset || !previousPosition)
        return false;
    const qint64 elapsed = nowUs - *previousUs;
    if (elapsed < 40000 || elapsed > 600000)
        return false;
    const QPointF delta = position - *previousPosition;
    // Vertical drift is limited on its own, before the distance test: a move of 30 across and 11
    // down fails here although its length is under 32.
    if (std::abs(delta.y()) > 10)
        return false;
    if (std::hypot(delta.x(), delta.y()) <= 32)
        return true;
    const auto previous = wordSelectionRange(isWordChar, *previousOffset, text);
    // Clicks further apart still count when both hit the same word. The first test is needed
    // because two empty optionals compare equal.
    return previous && previous == wordSelectionRange(isWordChar, offset, text);
}

// Chips must be sorted by insertX, as the loop stops at the first one the point does not pass.
// With chips of width 12 at 10 and 30, x = 30 lies behind the first and maps to 18, while x = 50
// falls inside the second (42 to 54) and maps to its insertion point, 30.
double ScrivelPointerSelectHelper::visualXToParagraphX(const QList<ColorChipSlot>& chips, double x)
{
    double passed = 0;
    for (const ColorChipSlot& chip : chips) {
        const double start = chip.insertX + passed;
        const double end = start + chip.width;
        if (x > end) {
            passed += chip.width;
            continue;
        }
        if (x > start)
            return chip.insertX;
        break;
    }
    return x - passed;
}

double ScrivelPointerSelectHelper::colorBoxOffsetForColumn(const QList<int>& chipColumns, int column, double chipWidth)
{
    int count = 0;
    for (int chipColumn : chipColumns) {
        // A chip at the column itself counts as lying before it: chips at 2 and 5 shift column 5
        // by two widths.
        if (chipColumn <= column)
            ++count;
    }
    return chipWidth * count;
}
