#pragma once
// Builds a chat's working memory after each agent turn from what the turn did,
// and renders it as the binding section of the next task message, so that
// short follow-ups keep their meaning. Stateless.

#include "model/ai/ai_context_last_touch.h"
#include "model/ai/ai_context_working_memory.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct AiComposerContextChip;
struct AiTurnPlan;

namespace AiContextWorkingMemoryHelper {

// A fact is cut to this many characters, so the chat document stays small
// however long the summaries are.
inline constexpr qsizetype maxFactLength = 400;

struct TurnOutcome {
    QString assistantSummary;
    QList<AiComposerContextChip> composerChips;
    QStringList chatEditedPaths;
    std::optional<QString> openFilePath;
    const AiTurnPlan* plan = nullptr;
    QList<AiContextLastTouch> turnTouches;
    QString userMessage;
};

// The memory after a turn: lists merged with the old ones and bounded, the
// goal from the plan, the old goal or the message's first line.
AiContextWorkingMemory updateFromTurn(const AiContextWorkingMemory& previous, const TurnOutcome& turn);
// The user message as a constraint when it says what not to do or what must
// hold ("don't", "never", "only", "must", "keep", ...): the whole message.
QStringList constraintsOfUserMessage(const QString& message);
// The assistant's final text as one fact: its "### User-facing summary"
// section, else its first paragraph cut to 240 characters.
QString summarizeAssistantForMemory(const QString& assistantText);
// Empty for an empty memory, else the section headed
// "## Working memory (this Orvane chat — binding)".
QString formatPromptSection(const AiContextWorkingMemory& memory);

} // namespace AiContextWorkingMemoryHelper
