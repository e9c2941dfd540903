#pragma once
// Shared by the line diff tests: the plain table diff (the oracle every faster
// walk must equal), random texts from a small alphabet of lines, and a compact
// notation for display lines.

#include "kernels/diff/diff_ops.h"
#include "kernels/diff/text_diff_result.h"

#include <QHash>
#include <QStringList>

#include <random>
#include <vector>

namespace difftest {

// The edit script straight from the (n + 1) x (m + 1) table of common
// subsequence lengths: the definition the engine is held to.
inline std::vector<DiffOp> tableOps(const std::vector<int>& oldIds, const std::vector<int>& newIds)
{
    const int n = static_cast<int>(oldIds.size());
    const int m = static_cast<int>(newIds.size());
    const auto width = static_cast<std::size_t>(m + 1);
    std::vector<int> cell(static_cast<std::size_t>(n + 1) * width, 0);
    const auto at = [&](int i, int j) -> int& { return cell[static_cast<std::size_t>(i) * width + static_cast<std::size_t>(j)]; };
    for (int i = n - 1; i >= 0; --i) {
        for (int j = m - 1; j >= 0; --j)
            at(i, j) = oldIds[i] == newIds[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }
    std::vector<DiffOp> ops;
    int i = 0;
    int j = 0;
    while (i < n && j < m) {
        if (oldIds[i] == newIds[j]) {
            ops.push_back({DiffOpKind::equal, i++, j++});
        } else if (at(i + 1, j) < at(i, j + 1)) {
            ops.push_back({DiffOpKind::insert, i, j++});
        } else {
            ops.push_back({DiffOpKind::remove, i++, j});
        }
    }
    for (; i < n; ++i)
        ops.push_back({DiffOpKind::remove, i, j});
    for (; j < m; ++j)
        ops.push_back({DiffOpKind::insert, i, j});
    return ops;
}

// "=" equal, "+" insert, "-" remove: readable in a failure message.
inline std::string kinds(const std::vector<DiffOp>& ops)
{
    std::string text;
    for (const DiffOp& op : ops)
        text += op.kind == DiffOpKind::equal ? '=' : op.kind == DiffOpKind::insert ? '+' : '-';
    return text;
}

// Lines drawn from `alphabet` values; small alphabets make ties frequent.
inline std::vector<int> randomIds(std::mt19937& random, int length, int alphabet)
{
    std::uniform_int_distribution<int> value(0, alphabet - 1);
    std::vector<int> ids(static_cast<std::size_t>(length));
    for (int& id : ids)
        id = value(random);
    return ids;
}

// A copy of `ids` with a few lines removed, inserted or replaced.
inline std::vector<int> mutated(std::mt19937& random, std::vector<int> ids, int edits, int alphabet)
{
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_int_distribution<int> value(0, alphabet - 1);
    for (int e = 0; e < edits; ++e) {
        const int k = kind(random);
        if (k == 0 && !ids.empty()) {
            ids.erase(ids.begin() + std::uniform_int_distribution<int>(0, int(ids.size()) - 1)(random));
        } else if (k == 1 || ids.empty()) {
            ids.insert(ids.begin() + std::uniform_int_distribution<int>(0, int(ids.size()))(random), value(random));
        } else {
            ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(random)] = value(random);
        }
    }
    return ids;
}

// Line texts for ids: "a", "b", ... and, with `emptyLines`, an empty line for
// id 0 (so texts also end in a line break).
inline QString textOf(const std::vector<int>& ids, bool emptyLines = true)
{
    QStringList lines;
    for (const int id : ids)
        lines << (id == 0 && emptyLines ? QString() : QString(QChar(u'a' + id)));
    return lines.join(u'\n');
}

// "-3 text" removed (old number), "+4 text" added (new number), " 3,4 text"
// context, "…" separator.
inline QStringList notation(const QList<AiDiffLine>& lines)
{
    QStringList out;
    for (const AiDiffLine& line : lines) {
        const auto number = [](const std::optional<int>& value) { return value ? QString::number(*value) : QStringLiteral("_"); };
        switch (line.type) {
        case AiDiffLineType::remove:
            out << QStringLiteral("-%1 %2").arg(number(line.oldLineNumber), line.text);
            break;
        case AiDiffLineType::add:
            out << QStringLiteral("+%1 %2").arg(number(line.newLineNumber), line.text);
            break;
        case AiDiffLineType::context:
            if (!line.oldLineNumber && !line.newLineNumber)
                out << line.text;
            else
                out << QStringLiteral(" %1,%2 %3").arg(number(line.oldLineNumber), number(line.newLineNumber), line.text);
            break;
        }
    }
    return out;
}

} // namespace difftest
