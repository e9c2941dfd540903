// Rebuilds the text before an edit from the text after it and a unified diff of the edit.
#include "kernels/diff/unified_diff_apply_helper.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

enum class OpKind { add, remove, context };

struct Op {
    OpKind kind = OpKind::context;
    // The line without its one-character marker.
    QString text;
};

struct Hunk {
    // The 1-based first line in the new text, from the header; for a hunk of
    // no new lines ("+4,0"), the line after which its lines were removed.
    int newStart = 1;
    // The header's count of new lines (1 when the header leaves it out).
    int newCount = 1;
    QList<Op> ops;
};

const QRegularExpression& hunkHeaderPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^@@\s+-(\d+)(?:,(\d+))?\s+\+(\d+)(?:,(\d+))?\s+@@)"));
    return pattern;
}

QList<Hunk> parseHunks(const QString& diffText)
{
    QList<Hunk> hunks;
    bool inHunk = false;
    for (const QString& line : diffText.split(u'\n')) {
        if (line.startsWith(QLatin1String("@@"))) {
            const QRegularExpressionMatch match = hunkHeaderPattern().match(line);
            if (match.hasMatch()) {
                bool ok = false;
                const int newStart = match.captured(3).toInt(&ok);
                bool countOk = false;
                const int newCount = match.captured(4).toInt(&countOk);
                hunks.append(Hunk{ok ? newStart : 1, match.captured(4).isEmpty() || !countOk ? 1 : newCount, {}});
                inHunk = true;
            }
            // A broken header line is skipped; the hunk in progress stays open.
            continue;
        }
        if (!inHunk)
            continue;
        // "---" is tested before "-", so a removed line whose text starts with
        // two hyphens is skipped as a file header too.
        if (line.startsWith(QLatin1String("---")) || line.startsWith(QLatin1String("+++"))
            || line.startsWith(u'\\'))
            continue;
        Op op;
        if (line.isEmpty())
            op = {OpKind::context, QString()};
        else if (line.startsWith(u'+'))
            op = {OpKind::add, line.mid(1)};
        else if (line.startsWith(u'-'))
            op = {OpKind::remove, line.mid(1)};
        else if (line.startsWith(u' '))
            op = {OpKind::context, line.mid(1)};
        else
            op = {OpKind::context, line};
        hunks.last().ops.append(std::move(op));
    }
    return hunks;
}

} // namespace

std::optional<QString> UnifiedDiffApplyHelper::reconstructBefore(const QString& afterText, const QString& diffText)
{
    if (diffText.trimmed().isEmpty())
        return std::nullopt;
    // An empty after text is one empty line.
    QStringList lines = afterText.split(u'\n');
    const QList<Hunk> hunks = parseHunks(diffText);
    if (hunks.isEmpty())
        return std::nullopt;

    // From the last hunk to the first, so earlier positions stay valid.
    for (auto hunk = hunks.crbegin(); hunk != hunks.crend(); ++hunk) {
        // A hunk without new lines is numbered by the line before it, so its
        // lines go back just after that line; every other hunk starts at its line.
        const bool onlyRemoves = std::all_of(hunk->ops.cbegin(), hunk->ops.cend(),
                                             [](const Op& op) { return op.kind == OpKind::remove; });
        qint64 position = qint64(hunk->newStart) - (hunk->newCount == 0 && onlyRemoves ? 0 : 1);
        for (const Op& op : hunk->ops)
            position += op.kind != OpKind::remove;
        // Now just past the hunk in the after text; undo its ops backwards.
        for (auto op = hunk->ops.crbegin(); op != hunk->ops.crend(); ++op) {
            switch (op->kind) {
            case OpKind::context:
                --position;
                break;
            case OpKind::add:
                --position;
                if (position < 0 || position >= lines.size())
                    return std::nullopt;
                lines.removeAt(position);
                break;
            case OpKind::remove:
                if (position < 0 || position > lines.size())
                    return std::nullopt;
                lines.insert(position, op->text);
                break;
            }
        }
    }
    return lines.join(u'\n');
}
