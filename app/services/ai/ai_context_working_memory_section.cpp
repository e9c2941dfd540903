/*
 * Turns a loosely typed map into the text of a prompt section. All fields are read and cleaned
 * first, then the empty case returns early, and only after that are lines collected in a fixed
 * order. A missing key reads as empty, so a partial map yields just the blocks it has data for.
 */
#include "services/ai/ai_context_working_memory_section.h"

#include "model/ai/ai_context_last_touch.h"

#include <QStringList>
#include <QVariantList>

namespace {

// Trims entries and drops blank ones but keeps order and duplicates: " a ", "", "a" gives "a",
// "a".
QStringList textList(const QVariant& value)
{
    QStringList out;
    for (const QVariant& item : value.toList()) {
        const QString text = item.toString().trimmed();
        if (!text.isEmpty())
            out << text;
    }
    return out;
}

// The empty string becomes the blank line above the heading once the lines are joined; an empty
// list adds neither.
void appendList(QStringList& lines, const QString& heading, const QStringList& items)
{
    if (items.isEmpty())
        return;
    lines << QString() << heading;
    for (const QString& item : items)
        lines << QStringLiteral("- ") + item;
}

} // namespace

namespace AiContextWorkingMemorySection {

QString formatPromptSection(const QVariantMap& memory)
{
    const QString goal = memory.value(QStringLiteral("activeGoal")).toString().trimmed();
    const QString openFile = memory.value(QStringLiteral("openFilePath")).toString().trimmed();
    const QStringList targets = textList(memory.value(QStringLiteral("composerTargets")));
    const QStringList edited = textList(memory.value(QStringLiteral("editedPaths")));
    const QStringList constraints = textList(memory.value(QStringLiteral("constraints")));
    const QStringList facts = textList(memory.value(QStringLiteral("facts")));
    QStringList touches;
    // An entry that formats to nothing is dropped here, so it cannot keep an otherwise empty
    // section alive.
    for (const QVariant& item : memory.value(QStringLiteral("lastTouches")).toList()) {
        const QString line = AiContextLastTouch::fromMap(item.toMap()).formatLine();
        if (!line.isEmpty())
            touches << line;
    }
    // This tests the cleaned values, so a map holding only blanks counts as empty and the two
    // introductory lines are not sent alone.
    if (goal.isEmpty() && openFile.isEmpty() && targets.isEmpty() && edited.isEmpty() && touches.isEmpty()
        && constraints.isEmpty() && facts.isEmpty())
        return {};
    QStringList lines{QStringLiteral("## Working memory (this Orvane chat — binding)"),
                      QStringLiteral("Carry these facts forward. Follow-ups refer to this thread.")};
    if (!goal.isEmpty())
        lines << QString() << QStringLiteral("Active goal: ") + goal;
    // No blank line is added here: the file follows the goal directly, or the introduction when
    // there is no goal.
    if (!openFile.isEmpty())
        lines << QStringLiteral("Open file: ") + openFile;
    appendList(lines, QStringLiteral("Composer targets:"), targets);
    appendList(lines, QStringLiteral("Recently edited in this chat:"), edited);
    appendList(lines, QStringLiteral("Last edits (structured — prefer for follow-ups):"), touches);
    appendList(lines, QStringLiteral("User constraints:"), constraints);
    appendList(lines, QStringLiteral("Decisions / facts:"), facts);
    return lines.join(QLatin1Char('\n')).trimmed();
}

} // namespace AiContextWorkingMemorySection
