#pragma once
// The behavioural rule packs that close every system-prompt instruction of the
// coding agent, after the skill documentation: how it decides between
// answering and acting, how it works with its tools, and how it sounds.

#include <QList>
#include <QString>

enum class AiRulePack { conversational, agentHarnessNative, nativeFormatOverride };

// "AiRulePack." followed by the value's name.
QString toString(AiRulePack pack);

namespace AiRulePackRegistry {
// Every turn gets all three, in this order: conversational,
// agentHarnessNative, nativeFormatOverride.
QList<AiRulePack> packsFor();
// The Markdown text of one pack; it ends with a line feed.
QString textOf(AiRulePack pack);
// The texts of packsFor in order, a line feed between two (so a blank line
// separates them), trimmed.
QString compose();
} // namespace AiRulePackRegistry

namespace AiRulePackResolver {
// The instruction, a blank line and the composed rules.
QString appendRules(const QString& instruction);
} // namespace AiRulePackResolver
