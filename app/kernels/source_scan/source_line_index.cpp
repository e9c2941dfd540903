/*
 * Records every line start in one pass, then answers each lookup by binary search.
 */
#include "kernels/source_scan/source_line_index.h"

#include <algorithm>

SourceLineIndex::SourceLineIndex(QStringView text) : m_length(text.size())
{
    m_lineStarts.append(0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            m_lineStarts.append(i + 1);
    }
}

std::pair<int, int> SourceLineIndex::at(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, m_length);
    auto next = std::upper_bound(m_lineStarts.cbegin(), m_lineStarts.cend(), offset);
    const qsizetype line = next - m_lineStarts.cbegin(); // at least 1: the first start is 0
    const qsizetype start = m_lineStarts[line - 1];
    return {int(line), int(offset - start + 1)};
}
