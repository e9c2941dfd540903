/*
 * Moves the given line list into a new result instead of copying it, and serves one function-local
 * static as the shared empty result.
 */
#include "kernels/diff/text_diff_result.h"

#include <utility>

TextDiffResult::TextDiffResult(int additions, int deletions, QList<AiDiffLine> lines, int remainingLineCount, int hunkCount)
    : m_additions(additions)
    , m_deletions(deletions)
    , m_lines(std::move(lines))
    , m_remainingLineCount(remainingLineCount)
    , m_hunkCount(hunkCount)
{
}

const TextDiffResult& TextDiffResult::empty()
{
    static const TextDiffResult result;
    return result;
}
