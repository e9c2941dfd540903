/*
 * Keeps three things in step: the skill choices held by the composer, their copy in the local
 * key-value store, and the skill folders on disk. A change is made in the composer first;
 * persist() then reads it back from there, stores it under the project's key and checks whether
 * the project must be marked. After that the effective skill is refreshed and the UI notified.
 * Loading a project runs the other way, from the store into the composer.
 */
#include "controller/ai_assistant_controller/skills/ai_project_skills.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/context/ai_assistant_conversation_context.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "model/project/project_model.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "infra/crash/guarded_scope.h"
#include "infra/locale/get_storage_helper.h"
#include "services/ai/context/ai_custom_skill_helper.h"

QString AiProjectSkills::projectRoot() const
{
    // An empty std::function tests false, so the session's export path is used until a source has
    // been set.
    if (m_root)
        return m_root();
    return appContainer().read(ideSessionController).lastExportPath().value_or(QString());
}

bool AiProjectSkills::mayEdit() const
{
    if (m_mayEdit)
        return m_mayEdit();
    return m_pieces.conversationContext.canMutateProjectWorkspace();
}

void AiProjectSkills::syncSkillsForProject()
{
    if (const std::optional<ProjectModel> project = m_pieces.host.selectedProject()) {
        loadProjectSkillSettings(project->uid);
        return;
    }
    // With no project the composer gets the defaults, built-in standards on and no custom skill.
    // They are not persisted, as there is no project to store them under.
    m_pieces.composer.setSkillChoices(true, {});
    m_pieces.composer.refreshDiscoveredCustomSkills(QString(), false);
    m_pieces.composer.refreshEffectiveSkill(false);
}

namespace {

// Builds its key with the same helper as persist(), so both must change together or saved choices
// would no longer be found.
AiProjectSkillSettings storedSkillSettingsOf(const QString& projectId)
{
    return AiProjectSkillSettings::fromStorage(
        appContainer().read(localKeyValueStore).getByKey(AiCustomSkillHelper::storageKeyForProject(projectId)));
}

} // namespace

bool AiProjectSkills::orvaneSkillEnabledFor(const QString& projectId)
{
    return storedSkillSettingsOf(projectId).orvaneSkillEnabled;
}

void AiProjectSkills::loadProjectSkillSettings(const QString& projectId)
{
    const AiProjectSkillSettings stored = storedSkillSettingsOf(projectId);
    AiAssistantComposer& composer = m_pieces.composer;
    composer.setSkillChoices(stored.orvaneSkillEnabled, stored.enabledCustomSkillIds);
    composer.refreshDiscoveredCustomSkills(projectRoot(), false);
    composer.refreshEffectiveSkill(false);
    // Comes after the choices and the discovered skills are set, because the check reads both from
    // the composer.
    maybeMarkProjectSkillChanged();
}

void AiProjectSkills::persist()
{
    // Without a selected project the choices stay in the composer and are not saved.
    const std::optional<ProjectModel> project = m_pieces.host.selectedProject();
    if (!project)
        return;
    const AiAssistantComposer& composer = m_pieces.composer;
    const AiProjectSkillSettings settings{composer.orvaneSkillEnabled(), composer.enabledCustomSkillFolderIds()};
    appContainer().read(localKeyValueStore).setByKey(AiCustomSkillHelper::storageKeyForProject(project->uid), settings.toMap());
    maybeMarkProjectSkillChanged();
}

// Marks the project when the built-in standards are off or when an enabled custom skill is a
// structure skill. With the standards on and just ordinary custom skills enabled, nothing happens.
void AiProjectSkills::maybeMarkProjectSkillChanged()
{
    const AiAssistantComposer& composer = m_pieces.composer;
    bool structure = false;
    // A folder name that is enabled but was not discovered does not count, so the discovered list
    // must be current before this runs.
    for (const AiCustomSkill& skill : composer.discoveredCustomSkills())
        structure = structure || (skill.isStructureSkill && composer.enabledCustomSkillFolderIds().contains(skill.folderName));
    if (composer.orvaneSkillEnabled() && !structure)
        return;
    const std::optional<ProjectModel> project = m_pieces.host.selectedProject();
    // A project that already has the mark is left alone, which avoids a new write at each load or
    // change.
    if (!project || project->isSkillChanged)
        return;
    GuardedScope::start(appContainer().read(projectController).markSkillChanged(project->uid));
}

void AiProjectSkills::setOrvaneSkillEnabled(bool on)
{
    AiAssistantComposer& composer = m_pieces.composer;
    // Setting the value it already has ends here, without a save or a notification.
    if (!mayEdit() || on == composer.orvaneSkillEnabled())
        return;
    composer.setSkillChoices(on, composer.enabledCustomSkillFolderIds());
    persist();
    composer.refreshEffectiveSkill(false);
    m_pieces.host.notifyUi();
}

void AiProjectSkills::setCustomSkillEnabled(const QString& folderName, bool on)
{
    if (!mayEdit())
        return;
    AiAssistantComposer& composer = m_pieces.composer;
    QStringList enabled = composer.enabledCustomSkillFolderIds();
    // The check keeps a folder name from being listed twice when a skill is switched on again.
    if (on && !enabled.contains(folderName))
        enabled.append(folderName);
    if (!on)
        enabled.removeAll(folderName);
    composer.setSkillChoices(composer.orvaneSkillEnabled(), enabled);
    persist();
    composer.refreshEffectiveSkill(false);
    m_pieces.host.notifyUi();
}

void AiProjectSkills::reportSkillWrite(const QString& folderName)
{
    // For a folder named "demo" this gives the skills folder followed by "/demo/SKILL.md",
    // relative to the project root.
    const QString relative = AiCustomSkillHelper::skillsFolder + QLatin1Char('/') + folderName + QStringLiteral("/SKILL.md");
    appContainer().read(ideSessionController).notifyLocalDiskWrite(relative);
    // The session hears of the change in any case, the sync just when a project is selected. This
    // also runs after a removal, when the path named here may be gone.
    const std::optional<ProjectModel> project = m_pieces.host.selectedProject();
    if (project)
        appContainer().read(projectSyncController).noteLocalPathChanged(relative, project->uid, true, true);
}

std::optional<QString> AiProjectSkills::importCustomSkill(const QString& sourcePath)
{
    // The folder is checked before the right to edit, so a viewer without an open folder is told
    // about the folder.
    const QString root = projectRoot();
    if (root.isEmpty())
        return noFolderImportText;
    if (!mayEdit())
        return viewOnlyText;
    const AiCustomSkillImportResult result = AiCustomSkillHelper::importFromSource(root, sourcePath);
    if (!result.isSuccess())
        return result.error.value_or(importFailedText);
    AiAssistantComposer& composer = m_pieces.composer;
    // Discovery must come before persist(): its mark check looks through the discovered skills and
    // would otherwise miss a structure skill that was just imported.
    composer.refreshDiscoveredCustomSkills(root, false);
    QStringList enabled = composer.enabledCustomSkillFolderIds();
    // Reading folderName relies on a successful result carrying one. Importing over a skill that
    // is already enabled leaves the stored choices as they are.
    if (!enabled.contains(*result.folderName)) {
        enabled.append(*result.folderName);
        composer.setSkillChoices(composer.orvaneSkillEnabled(), enabled);
        persist();
    }
    reportSkillWrite(*result.folderName);
    composer.refreshEffectiveSkill(false);
    m_pieces.host.notifyUi();
    return std::nullopt;
}

std::optional<QString> AiProjectSkills::removeCustomSkill(const QString& folderName)
{
    const QString root = projectRoot();
    if (root.isEmpty())
        return noFolderRemoveText;
    if (!mayEdit())
        return viewOnlyText;
    AiAssistantComposer& composer = m_pieces.composer;
    // Kept so that a failed deletion can restore the whole list in its old order.
    const QStringList before = composer.enabledCustomSkillFolderIds();
    QStringList without = before;
    without.removeAll(folderName);
    composer.setSkillChoices(composer.orvaneSkillEnabled(), without);
    // The skill is switched off and saved before its folder goes, so the stored choices do not
    // name a folder that is already deleted.
    persist();
    if (!AiCustomSkillHelper::deleteSkill(folderName, root)) {
        // The folder could not be deleted, so the earlier choices are put back in the composer and
        // in the store, and discovery runs again to show what is really on disk.
        composer.setSkillChoices(composer.orvaneSkillEnabled(), before);
        persist();
        composer.refreshDiscoveredCustomSkills(root, true);
        return removeFailedText;
    }
    composer.refreshDiscoveredCustomSkills(root, false);
    reportSkillWrite(folderName);
    composer.refreshEffectiveSkill(false);
    m_pieces.host.notifyUi();
    return std::nullopt;
}
