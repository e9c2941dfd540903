#include "services/scrivel/grammar/grammar_line_states.h"

#include <algorithm>
#include <iterator>

void GrammarLineStates::reset()
{
    m_end.clear();
    m_sure = 0;
    m_broken.clear();
}

bool GrammarLineStates::isBroken(int line) const
{
    auto after = m_broken.upper_bound(line);
    if (after == m_broken.begin())
        return false;
    return std::prev(after)->second > line;
}

int GrammarLineStates::nextBroken(int from) const
{
    if (isBroken(from))
        return from;
    const auto next = m_broken.lower_bound(from);
    return next == m_broken.end() ? int(m_end.size()) : std::min(next->first, int(m_end.size()));
}

void GrammarLineStates::breakAt(int from, int to)
{
    if (from >= to)
        return;
    // Merge with the runs it touches.
    auto it = m_broken.upper_bound(from);
    if (it != m_broken.begin() && std::prev(it)->second >= from)
        --it;
    while (it != m_broken.end() && it->first <= to) {
        from = std::min(from, it->first);
        to = std::max(to, it->second);
        it = m_broken.erase(it);
    }
    m_broken.emplace(from, to);
}

void GrammarLineStates::forgetBrokenBelow(int line)
{
    while (!m_broken.empty() && m_broken.begin()->first < line) {
        const auto [from, to] = *m_broken.begin();
        m_broken.erase(m_broken.begin());
        if (to > line)
            m_broken.emplace(line, to);
    }
}

GrammarLineState GrammarLineStates::startState(int line, GrammarLanguage language, const LineReader& readLine)
{
    if (line <= 0)
        return grammarLineOpen;
    while (m_sure < line) {
        const int k = m_sure;
        const GrammarLineState start = k == 0 ? grammarLineOpen : m_end[std::size_t(k - 1)];
        const GrammarLineState end = tokenizeLine(language, readLine(k), start, nullptr);
        const bool kept = std::size_t(k) < m_end.size();
        const bool unchanged = kept && m_end[std::size_t(k)] == end;
        if (!kept)
            m_end.resize(std::size_t(k) + 1, grammarLineOpen);
        m_end[std::size_t(k)] = end;
        m_sure = k + 1;
        // The line leaves what it left before and the kept lines after it
        // follow from it: they hold up to the next broken line.
        if (unchanged && !isBroken(k + 1))
            m_sure = std::max(m_sure, nextBroken(k + 1));
        forgetBrokenBelow(m_sure);
    }
    return m_end[std::size_t(line - 1)];
}

void GrammarLineStates::applyEdit(int line, int removedLines, int addedLines)
{
    if (line < 0 || removedLines < 0 || addedLines < 0)
        return;
    const int oldLast = line + removedLines;
    const int newLast = line + addedLines;
    const int shift = addedLines - removedLines;
    // The line that was next to work out follows from a line about to
    // change: it is broken too.
    if (m_sure > line)
        breakAt(m_sure, m_sure + 1);
    // What the edit's last line left before lands on its new last line, so
    // that a line reading as it did lets the kept lines after it hold.
    if (std::size_t(line) < m_end.size()) {
        if (shift > 0)
            m_end.insert(m_end.begin() + line, std::size_t(shift), grammarLineOpen);
        else if (shift < 0)
            m_end.erase(m_end.begin() + line,
                        m_end.begin() + std::ptrdiff_t(std::min(m_end.size(), std::size_t(line - shift))));
    }
    std::map<int, int> moved;
    for (const auto& [from, to] : m_broken) {
        if (from < line)
            moved.emplace(from, std::min(to, line));
        if (to > oldLast + 1)
            moved.emplace(std::max(from, oldLast + 1) + shift, to + shift);
    }
    m_broken = std::move(moved);
    breakAt(line, newLast + 1);
    m_sure = std::min(m_sure, line);
    // Runs past the kept entries say nothing.
    while (!m_broken.empty() && std::prev(m_broken.end())->first >= int(m_end.size()))
        m_broken.erase(std::prev(m_broken.end()));
}

bool GrammarLineStates::noteLineText(int line, QStringView text, GrammarLanguage language)
{
    if (line < 0)
        return false;
    if (line >= m_sure) {
        // Not worked out yet: it is read when it is asked for.
        breakAt(line, line + 1);
        return false;
    }
    const GrammarLineState start = line == 0 ? grammarLineOpen : m_end[std::size_t(line - 1)];
    const GrammarLineState end = tokenizeLine(language, text, start, nullptr);
    if (end == m_end[std::size_t(line)])
        return false;
    m_end[std::size_t(line)] = end;
    breakAt(m_sure, m_sure + 1);
    breakAt(line + 1, line + 2);
    m_sure = line + 1;
    forgetBrokenBelow(m_sure);
    return true;
}
