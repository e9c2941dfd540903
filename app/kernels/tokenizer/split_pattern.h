#pragma once
// Splits UTF-8 text into the pieces of an encoding's split pattern, by hand:
// the two published patterns are walked as a backtracking engine would match
// them (leftmost alternative first, greedy quantifiers), which gives the same
// pieces many times faster than a general regular-expression engine.
//
// Meaning of the classes, as in the encodings' reference split:
//   \p{L}, \p{N}, \p{Lu}... - Unicode 16.0 general categories;
//   \s                      - Unicode White_Space (so U+0085 is space and
//                             U+FEFF is not);
//   the letter-case variants of the contraction group - those of simple case
//                             folding, which add U+017F (long s) to 's.
// The text must be valid UTF-8; pieces cover it without gaps.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace split_detail {

enum : std::uint8_t {
    letterClass = 0x01,
    numberClass = 0x02,
    spaceClass = 0x04,
    headClass = 0x08, // Lu Lt Lm Lo M
    tailClass = 0x10, // Ll Lm Lo M
};

// Generated tables (unicode_classes.inc): the class of code point c is
// classBlocks[classIndex[c >> 7] * 128 + (c & 127)].
extern const unsigned short classIndex[0x110000 >> 7];
extern const unsigned char classBlocks[];

struct Char {
    std::uint8_t cls;
    std::uint8_t length;
};

inline Char charAt(const std::uint8_t* s, std::size_t i)
{
    const std::uint8_t b = s[i];
    if (b < 0x80) {
        return {classBlocks[b], 1}; // block 0 holds ASCII
    }
    std::uint32_t cp;
    std::uint8_t length;
    if (b < 0xE0) {
        cp = (std::uint32_t(b & 0x1F) << 6) | (s[i + 1] & 0x3F);
        length = 2;
    } else if (b < 0xF0) {
        cp = (std::uint32_t(b & 0x0F) << 12) | (std::uint32_t(s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
        length = 3;
    } else {
        cp = (std::uint32_t(b & 0x07) << 18) | (std::uint32_t(s[i + 1] & 0x3F) << 12) |
             (std::uint32_t(s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
        length = 4;
    }
    return {classBlocks[std::size_t(classIndex[cp >> 7]) * 128 + (cp & 127)], length};
}

// The end of the run from i of characters whose class has one of `bits`
// (inClass) or none of them (!inClass).
template <bool inClass = true>
inline std::size_t runEnd(const std::uint8_t* s, std::size_t n, std::size_t i, std::uint8_t bits)
{
    while (i < n) {
        const Char c = charAt(s, i);
        if (bool(c.cls & bits) != inClass) {
            break;
        }
        i += c.length;
    }
    return i;
}

// [^\s\p{L}\p{N}]+ from i
inline std::size_t otherRunEnd(const std::uint8_t* s, std::size_t n, std::size_t i)
{
    return runEnd<false>(s, n, i, spaceClass | letterClass | numberClass);
}

inline bool isLineBreak(std::uint8_t b) { return b == '\r' || b == '\n'; }

// Length of (?i:'s|'t|'re|'ve|'m|'ll|'d) at p, or 0.
inline std::size_t contractionLength(const std::uint8_t* s, std::size_t n, std::size_t p)
{
    if (s[p] != '\'' || p + 1 >= n) {
        return 0;
    }
    switch (s[p + 1]) {
    case 's': case 'S': case 't': case 'T': case 'm': case 'M': case 'd': case 'D':
        return 2;
    case 0xC5: // U+017F LATIN SMALL LETTER LONG S, which folds to s
        return p + 2 < n && s[p + 2] == 0xBF ? 3 : 0;
    case 'r': case 'R': case 'v': case 'V':
        return p + 2 < n && (s[p + 2] | 0x20) == 'e' ? 3 : 0;
    case 'l': case 'L':
        return p + 2 < n && (s[p + 2] | 0x20) == 'l' ? 3 : 0;
    default:
        return 0;
    }
}

// \p{N}{1,3} from i, where the character at i is a number.
inline std::size_t numberEnd(const std::uint8_t* s, std::size_t n, std::size_t i)
{
    i += charAt(s, i).length;
    for (int more = 0; more < 2 && i < n; ++more) {
        const Char c = charAt(s, i);
        if (!(c.cls & numberClass)) {
            break;
        }
        i += c.length;
    }
    return i;
}

// \s*[\r\n]+|\s+(?!\S)|\s+ from i, where the character at i is white space.
inline std::size_t spaceEnd(const std::uint8_t* s, std::size_t n, std::size_t i)
{
    std::size_t j = i;
    std::size_t last = i;       // start of the run's last character
    std::size_t lineBreakEnd = 0; // just past the run's last \r or \n
    while (j < n) {
        const Char c = charAt(s, j);
        if (!(c.cls & spaceClass)) {
            break;
        }
        if (isLineBreak(s[j])) {
            lineBreakEnd = j + 1;
        }
        last = j;
        j += c.length;
    }
    if (lineBreakEnd != 0) {
        return lineBreakEnd; // \s*[\r\n]+ backtracks to the last line break
    }
    if (j == n || last == i) {
        return j; // the whole run: at the end of text, or a single character
    }
    return last; // \s+(?!\S): all but the character before the non-space
}

// ` ?[^\s\p{L}\p{N}]+` followed by the trailing characters, or
// `\s*[\r\n]+|\s+(?!\S)|\s+`, from i, where c (the character at i) is neither
// a letter nor a number. Line breaks trail the run; with slashTrails so does "/".
template <bool slashTrails>
inline std::size_t symbolOrSpaceEnd(const std::uint8_t* s, std::size_t n, std::size_t i, Char c)
{
    const std::size_t next = i + c.length;
    std::size_t end = 0;
    if (!(c.cls & spaceClass)) {
        end = otherRunEnd(s, n, next);
    } else if (s[i] == ' ' && next < n && !(charAt(s, next).cls & (spaceClass | letterClass | numberClass))) {
        end = otherRunEnd(s, n, next);
    } else {
        return spaceEnd(s, n, i);
    }
    while (end < n && (isLineBreak(s[end]) || (slashTrails && s[end] == '/'))) {
        ++end;
    }
    return end;
}

// The end of the piece that starts at i under cl100k_base:
// (?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\r\n\p{L}\p{N}]?\p{L}+|\p{N}{1,3}
// | ?[^\s\p{L}\p{N}]+[\r\n]*|\s*[\r\n]+|\s+(?!\S)|\s+
inline std::size_t cl100kPieceEnd(const std::uint8_t* s, std::size_t n, std::size_t i)
{
    const std::uint8_t b = s[i];
    if (b == '\'') {
        if (const std::size_t length = contractionLength(s, n, i)) {
            return i + length;
        }
    }
    const Char c = charAt(s, i);
    if (c.cls & letterClass) {
        return runEnd(s, n, i + c.length, letterClass);
    }
    if (c.cls & numberClass) {
        return numberEnd(s, n, i);
    }
    const std::size_t next = i + c.length;
    if (!isLineBreak(b) && next < n) {
        const Char d = charAt(s, next);
        if (d.cls & letterClass) {
            return runEnd(s, n, next + d.length, letterClass);
        }
    }
    return symbolOrSpaceEnd<false>(s, n, i, c);
}

// [\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]*[\p{Ll}\p{Lm}\p{Lo}\p{M}]+ from i; 0 when it does not match.
inline std::size_t headTailWordEnd(const std::uint8_t* s, std::size_t n, std::size_t i)
{
    std::size_t lastTailEnd = 0;
    while (i < n) {
        const Char c = charAt(s, i);
        if (!(c.cls & headClass)) {
            break;
        }
        i += c.length;
        if (c.cls & tailClass) {
            lastTailEnd = i;
        }
    }
    if (i < n) {
        const Char c = charAt(s, i);
        if (c.cls & tailClass) {
            return runEnd(s, n, i + c.length, tailClass);
        }
    }
    // The greedy head gives back characters until one that is also a tail.
    return lastTailEnd;
}

// [\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]+[\p{Ll}\p{Lm}\p{Lo}\p{M}]* from i; 0 when it does not match.
inline std::size_t headWordEnd(const std::uint8_t* s, std::size_t n, std::size_t i)
{
    if (i >= n) {
        return 0;
    }
    const Char c = charAt(s, i);
    if (!(c.cls & headClass)) {
        return 0;
    }
    return runEnd(s, n, runEnd(s, n, i + c.length, headClass), tailClass);
}

// The end of the piece that starts at i under o200k_base:
// [^\r\n\p{L}\p{N}]?[\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]*[\p{Ll}\p{Lm}\p{Lo}\p{M}]+(?i:'s|'t|'re|'ve|'m|'ll|'d)?
// |[^\r\n\p{L}\p{N}]?[\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]+[\p{Ll}\p{Lm}\p{Lo}\p{M}]*(?i:'s|'t|'re|'ve|'m|'ll|'d)?
// |\p{N}{1,3}| ?[^\s\p{L}\p{N}]+[\r\n/]*|\s*[\r\n]+|\s+(?!\S)|\s+
inline std::size_t o200kPieceEnd(const std::uint8_t* s, std::size_t n, std::size_t i)
{
    const std::uint8_t b = s[i];
    const Char c = charAt(s, i);
    const std::size_t next = i + c.length;
    const bool prefixed = !(c.cls & (letterClass | numberClass)) && !isLineBreak(b) && next < n;
    std::size_t end = 0;
    if (prefixed) {
        end = headTailWordEnd(s, n, next);
    }
    if (end == 0) {
        end = headTailWordEnd(s, n, i);
    }
    if (end == 0 && prefixed) {
        end = headWordEnd(s, n, next);
    }
    if (end == 0) {
        end = headWordEnd(s, n, i);
    }
    if (end != 0) {
        return end < n ? end + contractionLength(s, n, end) : end;
    }
    if (c.cls & numberClass) {
        return numberEnd(s, n, i);
    }
    return symbolOrSpaceEnd<true>(s, n, i, c);
}

} // namespace split_detail

class SplitPattern {
public:
    enum class Kind { Cl100k, O200k };

    // The split of one of the two published pattern texts; nothing for any other text.
    static std::optional<SplitPattern> forPattern(const QString& pattern);
    static const QString& cl100kPattern();
    static const QString& o200kPattern();

    Kind kind() const { return m_kind; }

    // Calls sink(begin, end) for each piece of the UTF-8 text s[0, n), in order.
    template <typename Sink>
    void split(const std::uint8_t* s, std::size_t n, Sink&& sink) const
    {
        if (m_kind == Kind::Cl100k) {
            splitBy<split_detail::cl100kPieceEnd>(s, n, sink);
        } else {
            splitBy<split_detail::o200kPieceEnd>(s, n, sink);
        }
    }

private:
    explicit SplitPattern(Kind kind) : m_kind(kind) {}

    // The piece end is a template argument, so each loop calls it directly.
    template <std::size_t (*PieceEnd)(const std::uint8_t*, std::size_t, std::size_t), typename Sink>
    static void splitBy(const std::uint8_t* s, std::size_t n, Sink& sink)
    {
        for (std::size_t i = 0; i < n;) {
            const std::size_t end = PieceEnd(s, n, i);
            sink(i, end);
            i = end;
        }
    }

    Kind m_kind;
};
