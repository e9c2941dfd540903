/*
 * Derives folds, bracket partners and indent guides from a rope by visiting its lines in order,
 * with two shared helpers: forEachBracket classifies the brackets of one line, and measureIndent
 * finds its indentation. Folds and guides keep a stack of headers whose indentation rises strictly
 * from bottom to top; a non-blank line closes those indented as deep as itself or deeper. The
 * bracket search needs only a depth counter and stops at the line that brings it back to zero. No
 * result is kept between calls.
 */
#include "kernels/text_store/document_analyses.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace scrivel_native {

namespace {

// Both brackets of a pair share a number, which also selects the opener stack in computeFolds; -1
// means no bracket.
int bracketKind(char32_t c)
{
    switch (c) {
    case U'(':
    case U')':
        return 0;
    case U'[':
    case U']':
        return 1;
    case U'{':
    case U'}':
        return 2;
    default:
        return -1;
    }
}

bool isOpener(char32_t c)
{
    return c == U'(' || c == U'[' || c == U'{';
}

// Calls fn(column, bracket, region) for each bracket of one line; region is 0
// for code and otherwise 1 + the column where the string or comment starts.
template <class Fn>
void forEachBracket(std::u32string_view line, Fn&& fn)
{
    const std::size_t size = line.size();
    std::size_t i = 0;
    while (i < size) {
        const char32_t c = line[i];
        const bool next = i + 1 < size;
        if (c == U'"' || c == U'\'') {
            // The added 1 keeps a string that starts at column 0 apart from code, which is region
            // 0.
            const std::uint64_t region = i + 1;
            ++i;
            while (i < size) {
                const char32_t d = line[i];
                if (d == U'\\') {
                    // May step past the end after a trailing backslash; the loop condition then
                    // ends the string with the line.
                    i += 2;
                    continue;
                }
                ++i;
                if (d == c)
                    break;
                if (bracketKind(d) >= 0)
                    fn(i - 1, d, region);
            }
        } else if (c == U'/' && next && line[i + 1] == U'/') {
            for (std::size_t j = i + 2; j < size; ++j) {
                if (bracketKind(line[j]) >= 0)
                    fn(j, line[j], i + 1);
            }
            return;
        } else if (c == U'/' && next && line[i + 1] == U'*') {
            const std::uint64_t region = i + 1;
            i += 2;
            while (i < size) {
                if (line[i] == U'*' && i + 1 < size && line[i + 1] == U'/') {
                    i += 2;
                    break;
                }
                if (bracketKind(line[i]) >= 0)
                    fn(i, line[i], region);
                ++i;
            }
        } else {
            if (bracketKind(c) >= 0)
                fn(i, c, std::uint64_t{0});
            ++i;
        }
    }
}

struct Indent {
    bool blank = true;
    std::uint64_t columns = 0;
    std::uint64_t firstNonBlank = 0;
};

// The width must be at least 1, as it is used as a divisor. The result holds both the visual
// column and the character index of the first non-blank, which differ once a wide tab occurs.
Indent measureIndent(std::u32string_view line, std::uint64_t tabWidth)
{
    Indent indent;
    std::uint64_t column = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char32_t c = line[i];
        if (c == U' ') {
            ++column;
        } else if (c == U'\t') {
            // With width 4, a tab at column 2 adds 4 - 2 = 2 and lands on column 4; at column 4 it
            // adds a full 4.
            column += tabWidth - column % tabWidth;
        } else if (c != U'\r' && c != U'\f' && c != U'\v') {
            indent.blank = false;
            indent.columns = column;
            indent.firstNonBlank = i;
            break;
        }
    }
    return indent;
}

struct OpenHeader {
    std::uint64_t line = 0;
    std::uint64_t indent = 0;
};

struct LineBracket {
    std::uint64_t column = 0;
    char32_t bracket = 0;
};

} // namespace

// Collects indentation blocks and bracket pairs in a single pass, then sorts them and keeps one
// region per header line. The two kinds may report the same header with different ends.
std::vector<FoldRegion> computeFolds(const ScalarRope& rope)
{
    std::vector<FoldRegion> found;
    std::vector<std::uint64_t> openers[3];
    std::vector<OpenHeader> headers;
    std::uint64_t lastNonBlank = 0;

    rope.forEachLine(0, [&](std::uint64_t line, std::uint64_t, std::u32string_view text) {
        const Indent indent = measureIndent(text, 1);
        if (!indent.blank) {
            while (!headers.empty() && headers.back().indent >= indent.columns) {
                if (lastNonBlank > headers.back().line)
                    found.push_back({headers.back().line, lastNonBlank});
                headers.pop_back();
            }
            headers.push_back({line, indent.columns});
            lastNonBlank = line;
        }
        forEachBracket(text, [&](std::uint64_t column, char32_t bracket, std::uint64_t region) {
            const int kind = bracketKind(bracket);
            if (region != 0 || kind < 0)
                return;
            // One stack per kind, so an unclosed "(" does not keep "{" and "}" from pairing.
            auto& stack = openers[kind];
            if (isOpener(bracket)) {
                stack.push_back(line);
                return;
            }
            if (stack.empty())
                return;
            const std::uint64_t header = stack.back();
            stack.pop_back();
            if (line == header)
                return;
            // A closer that opens its line stays visible below the fold. Since line > header here,
            // line - 1 cannot wrap; a closer directly below its header leaves nothing to fold.
            const std::uint64_t end = column == indent.firstNonBlank ? line - 1 : line;
            if (end > header)
                found.push_back({header, end});
        });
        return true;
    });
    // Headers still open at the end of the text run to the last non-blank line.
    for (const OpenHeader& header : headers) {
        if (lastNonBlank > header.line)
            found.push_back({header.line, lastNonBlank});
    }

    // Of regions with the same start the longest comes first, and std::unique keeps the first of
    // each run.
    std::sort(found.begin(), found.end(), [](const FoldRegion& a, const FoldRegion& b) {
        return a.startLine != b.startLine ? a.startLine < b.startLine : a.endLine > b.endLine;
    });
    found.erase(std::unique(found.begin(), found.end(),
                    [](const FoldRegion& a, const FoldRegion& b) { return a.startLine == b.startLine; }),
        found.end());
    return found;
}

// Scans forward from an opener and backward from a closer, counting only brackets of the same kind
// and region. The starting bracket's own line is classified from its beginning, since only that
// tells whether the offset lies in code, a string or a comment.
std::int64_t findMatchingBracket(const ScalarRope& rope, std::uint64_t offset)
{
    const char32_t bracket = rope.charAt(offset);
    const int kind = bracketKind(bracket);
    if (kind < 0)
        return -1;
    const bool forward = isOpener(bracket);
    const std::uint64_t line = rope.charToLine(offset);
    const std::uint64_t lineStart = rope.lineToChar(line);
    const std::uint64_t column = offset - lineStart;
    const std::u32string text = rope.slice(lineStart, rope.lineEnd(line));

    std::uint64_t region = 0;
    bool seen = false;
    forEachBracket(text, [&](std::uint64_t at, char32_t, std::uint64_t atRegion) {
        if (at == column) {
            region = atRegion;
            seen = true;
        }
    });
    // An escaped bracket ("\(" in a string) is no bracket at all.
    if (!seen)
        return -1;

    std::vector<LineBracket> brackets;
    auto collect = [&](std::u32string_view lineText) {
        brackets.clear();
        forEachBracket(lineText, [&](std::uint64_t at, char32_t c, std::uint64_t atRegion) {
            if (atRegion == region && bracketKind(c) == kind)
                brackets.push_back({at, c});
        });
    };
    // Feeds the brackets of one line in scan order; true with the partner's
    // column once the depth returns to zero.
    std::int64_t depth = 0;
    std::uint64_t partnerColumn = 0;
    auto scan = [&](bool firstLine) {
        auto step = [&](const LineBracket& b) {
            // Skips what lies behind the starting bracket in scan direction; the bracket itself
            // counts first and makes the depth 1.
            if (firstLine && (forward ? b.column < column : b.column > column))
                return false;
            // In "(a(b))" from offset 0 the depth goes 1, 2, 1, 0 and the partner is at 5.
            // Backward from 5, ")" counts up and "(" down, which leads to 0.
            depth += b.bracket == bracket ? 1 : -1;
            if (depth == 0) {
                partnerColumn = b.column;
                return true;
            }
            return false;
        };
        if (forward)
            return std::any_of(brackets.begin(), brackets.end(), step);
        return std::any_of(brackets.rbegin(), brackets.rend(), step);
    };

    collect(text);
    if (scan(true))
        return static_cast<std::int64_t>(lineStart + partnerColumn);
    // Brackets inside a string or comment pair only within it, so on this line.
    if (region != 0)
        return -1;

    std::int64_t partner = -1;
    // The depth carries over from line to line; returning false ends the walk once the partner is
    // found.
    auto visitLine = [&](std::uint64_t, std::uint64_t start, std::u32string_view lineText) {
        collect(lineText);
        if (!scan(false))
            return true;
        partner = static_cast<std::int64_t>(start + partnerColumn);
        return false;
    };
    if (forward)
        rope.forEachLine(line + 1, visitLine);
    else if (line > 0)
        rope.forEachLineReverse(line - 1, visitLine);
    return partner;
}

// Works in three steps: take the indentation at the first line, walk up to find the headers
// enclosing it, then walk down, opening and closing blocks. Blocks are appended as they close, so
// an inner block comes before the one around it.
std::vector<IndentBlock> computeGuides(
    const ScalarRope& rope, std::uint64_t firstLine, std::uint64_t lastLine, std::uint64_t tabWidth)
{
    std::vector<IndentBlock> blocks;
    const std::uint64_t lineCount = rope.lineCount();
    if (firstLine >= lineCount || firstLine > lastLine)
        return blocks;
    lastLine = std::min(lastLine, lineCount - 1);
    const std::uint64_t tab = std::max<std::uint64_t>(tabWidth, 1);

    // The indentation that decides which blocks enclose the first line: that of
    // the first non-blank line from there on.
    bool haveReference = false;
    std::uint64_t reference = 0;
    rope.forEachLine(firstLine, [&](std::uint64_t line, std::uint64_t, std::u32string_view text) {
        const Indent indent = measureIndent(text, tab);
        if (!indent.blank) {
            haveReference = true;
            reference = indent.columns;
            return false;
        }
        return line < lastLine + guideScanLines;
    });

    // The enclosing headers: walking up, each non-blank line indented less than
    // everything below it so far.
    std::vector<OpenHeader> open;
    // A reference at column 0 has no enclosing block, and the firstLine test keeps firstLine - 1
    // from wrapping.
    if (haveReference && reference > 0 && firstLine > 0) {
        std::uint64_t current = reference;
        std::uint64_t scanned = 0;
        std::uint64_t topScanned = firstLine;
        rope.forEachLineReverse(firstLine - 1, [&](std::uint64_t line, std::uint64_t, std::u32string_view text) {
            topScanned = line;
            const Indent indent = measureIndent(text, tab);
            if (!indent.blank && indent.columns < current) {
                open.push_back({line, indent.columns});
                current = indent.columns;
                if (current == 0)
                    return false;
            }
            return ++scanned < guideScanLines;
        });
        if (current > 0 && topScanned > 0)
            open.push_back({topScanned - 1, 0});
        // Found from the inside out; reversed, the innermost header is at the back, where close()
        // takes it.
        std::reverse(open.begin(), open.end());
    }

    std::uint64_t lastNonBlank = firstLine;
    auto close = [&](std::uint64_t endExclusive) {
        const OpenHeader header = open.back();
        open.pop_back();
        // Drops headers without a line below them in their block, and blocks that end before the
        // requested lines. The headers left on the stack give the nesting level.
        if (endExclusive > header.line + 1 && endExclusive > firstLine) {
            blocks.push_back({header.line, endExclusive, static_cast<std::uint32_t>(open.size()), header.indent});
        }
    };
    std::uint64_t scannedBelow = 0;
    rope.forEachLine(firstLine, [&](std::uint64_t line, std::uint64_t, std::u32string_view text) {
        // Below the requested lines the walk goes on only to find the ends of blocks still open.
        // The counter stops it after guideScanLines lines, blank ones included.
        if (line > lastLine && (open.empty() || ++scannedBelow > guideScanLines))
            return false;
        const Indent indent = measureIndent(text, tab);
        if (indent.blank)
            return true;
        while (!open.empty() && open.back().indent >= indent.columns)
            close(lastNonBlank + 1);
        // Lines past lastLine can close blocks but start none, as such blocks would lie outside
        // the request.
        if (line <= lastLine)
            open.push_back({line, indent.columns});
        lastNonBlank = line;
        return true;
    });
    while (!open.empty())
        close(lastNonBlank + 1);
    return blocks;
}

} // namespace scrivel_native
