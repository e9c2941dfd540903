// The checklist of a plan.
#include "services/ai/tools/ai_plan_canvas_helper.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Compiled once, on the first call, and shared by the three methods below, so they agree on what a
// checklist line is.
const QRegularExpression& checklistLine()
{
    // Captures in order: indentation, marker, box character, text. "  2) [X] Ship" gives "  ",
    // "2)", "X" and "Ship". At least one blank must follow the box, so "- [ ]" with nothing after
    // it is prose.
    static const QRegularExpression pattern(QStringLiteral("^(\\s*)([-*+]|\\d+[.)])\\s+\\[([ xX])\\]\\s+(.*)$"));
    return pattern;
}

} // namespace

QList<AiPlanChecklistItem> AiPlanCanvasHelper::checklistItems(const QString& plan)
{
    QList<AiPlanChecklistItem> items;
    const QStringList lines = plan.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = checklistLine().match(lines[i]);
        // The index counts prose and blank lines too, so toggleChecklistAt finds the same line as
        // long as the plan has not changed in between.
        if (match.hasMatch())
            items.append({i, match.captured(3).toLower() == u"x", match.captured(4).trimmed()});
    }
    return items;
}

QString AiPlanCanvasHelper::proseWithoutChecklist(const QString& plan)
{
    QStringList prose;
    for (const QString& line : plan.split(u'\n')) {
        if (!checklistLine().match(line).hasMatch())
            prose.append(line);
    }
    // Trimming drops blank lines at both ends and the first line's indentation; blank lines
    // between paragraphs stay.
    return prose.join(u'\n').trimmed();
}

QString AiPlanCanvasHelper::toggleChecklistAt(const QString& plan, int lineIndex)
{
    QStringList lines = plan.split(u'\n');
    if (lineIndex < 0 || lineIndex >= lines.size())
        return plan;
    const QRegularExpressionMatch match = checklistLine().match(lines[lineIndex]);
    if (!match.hasMatch())
        return plan;
    const QString marker = match.captured(2).isEmpty() ? QStringLiteral("-") : match.captured(2);
    const QString box = match.captured(3).toLower() == u"x" ? QStringLiteral(" ") : QStringLiteral("x");
    // Indentation and marker are put back as captured: "  *   [X]   a" becomes "  * [ ] a".
    lines[lineIndex] = match.captured(1) + marker + QStringLiteral(" [") + box + QStringLiteral("] ") + match.captured(4);
    return lines.join(u'\n');
}
