#pragma once
// Document analyses over a rope snapshot: foldable regions, bracket partners
// and indentation blocks.
//
// Brackets are classified one line at a time: a bracket inside a quoted string
// ("..." or '...', backslash escapes, ending at the closing quote or the line's
// end), after // or between /* and */ on the same line is not code. Keeping the
// classification local to a line lets a bracket search cost only the lines it
// crosses; the price is that lines inside a block comment spanning several lines
// count as code.
//
// Indentation: leading spaces count one column, a tab moves to the next multiple
// of the tab width; a line of only blanks has no indentation of its own. A header
// is a non-blank line whose next non-blank line is indented deeper; its block
// runs to the last non-blank line before the first non-blank line indented no
// deeper than the header.

#include "kernels/text_store/scalar_rope.h"

#include <cstdint>
#include <vector>

namespace scrivel_native {

struct FoldRegion {
    std::uint64_t startLine = 0; // header line
    std::uint64_t endLine = 0;   // last hidden line, inclusive
    bool operator==(const FoldRegion&) const = default;
};

struct IndentBlock {
    std::uint64_t startLine = 0; // header line
    std::uint64_t endLine = 0;   // exclusive
    std::uint32_t indentLevel = 0;
    std::uint64_t leadingColumns = 0;
    bool operator==(const IndentBlock&) const = default;
};

// Lines scanned above the first and below the last requested line when looking
// for the headers and ends of the blocks around a viewport. A block whose header
// lies further up is reported as one outermost block at column 0 starting just
// above the scanned lines; one that ends further down ends at the last scanned
// line.
inline constexpr std::uint64_t guideScanLines = 10000;

// Foldable regions of the whole text, sorted by header line, one per header
// line (the longest): multi-line bracket pairs and indentation blocks. A
// bracket region ends on the line before its closing bracket when that bracket
// opens its line, else on the closing bracket's line.
std::vector<FoldRegion> computeFolds(const ScalarRope& rope);

// The offset of the partner of the bracket at the offset, or -1 when the offset
// holds no bracket or the bracket has no partner. A code bracket pairs with code
// brackets of its kind; one inside a string or comment with brackets of the same
// string or comment.
std::int64_t findMatchingBracket(const ScalarRope& rope, std::uint64_t offset);

// The indentation blocks overlapping lines firstLine to lastLine (inclusive).
std::vector<IndentBlock> computeGuides(
    const ScalarRope& rope, std::uint64_t firstLine, std::uint64_t lastLine, std::uint64_t tabWidth);

} // namespace scrivel_native
