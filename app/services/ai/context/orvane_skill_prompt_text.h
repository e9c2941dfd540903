#pragma once
// The text of the skill system prompt's instruction, segment by segment in a
// fixed order: identity, editing intro, engineering judgment, README rules,
// security rules, tone, the web site-creation and stack overlays, the chat
// protocol, the design brief (when the turn produces UI), the response format,
// the stack's file rules and, when skills are attached, the skill
// documentation. The rule packs are appended by the caller.

#include <QString>
#include <QStringList>

#include <optional>

namespace OrvaneSkillPromptText {

QString buildInstruction(bool skillsAttached, const QString& projectTypeId, const QStringList& renderedSections,
                         const std::optional<QString>& loadedSectionsSummary, bool designBriefRequired);

// Empty for Flutter stacks; each starts with a line feed.
QString webStackOverlay(const QString& projectTypeId);
QString webSiteCreationOverlay(const QString& projectTypeId);

} // namespace OrvaneSkillPromptText
