// The open project's custom skills through the assistant: import, enable,
// remove and the built-in standards switch, stored per project and followed
// when the project opens; only users who may edit the workspace change them.

#include "controller/ai_assistant_controller/skills/ai_project_skills.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/project_application_neighbours.h"
#include "infra/locale/get_storage_helper.h"
#include "services/ai/context/ai_custom_skill_helper.h"
#include "support/coro_test.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/assistant_pieces.h"

#include <gtest/gtest.h>

TEST(AiProjectSkills, ImportEnableRemoveAndTheEditRole)
{
    // The store lives in the application container, which outlasts this test, so it may already be
    // initialised.
    if (!appContainer().read(localKeyValueStore).isReady())
        runTask(appContainer().read(localKeyValueStore).init());
    QTemporaryDir root;
    QTemporaryDir source;
    QFile file(source.path() + "/brand-voice.md");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Speak plainly.");
    // Closing flushes the buffered text, so the import below finds the whole skill on disk.
    file.close();

    ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
    ProjectModel project{"skills-p", "Project", "flutter_app"};
    project.isSkillChanged = true;
    assistant.setSelectedProjectSource([project] { return std::optional(project); });
    AiProjectSkills& skills = assistant.projectSkills();
    // The role source captures this by reference, so flipping the variable later turns the viewer
    // into an editor without registering a new source.
    bool mayEdit = false;
    skills.setProjectRootSource([&] { return root.path(); });
    skills.setMayEditSource([&] { return mayEdit; });
    skills.loadProjectSkillSettings("skills-p");

    EXPECT_EQ(skills.importCustomSkill(file.fileName()), AiProjectSkills::viewOnlyText);
    // A refused import must also leave the project folder untouched, not just return the message.
    EXPECT_FALSE(QDir(root.path() + "/.cursor/skills").exists());
    skills.setOrvaneSkillEnabled(false);
    EXPECT_TRUE(assistant.projectSkillsEnabled()) << "a viewer cannot switch the standards";

    mayEdit = true;
    EXPECT_EQ(skills.importCustomSkill(file.fileName()), std::nullopt);
    // The file name supplies the identity: brand-voice.md becomes the folder id brand-voice, the
    // label Brand Voice and the effective id user:brand-voice.
    EXPECT_EQ(assistant.enabledCustomSkillFolderIds(), QStringList({"brand-voice"}));
    EXPECT_EQ(assistant.skillDisplayLabel(), QString::fromUtf8("App standards \u00B7 Brand Voice"));
    EXPECT_TRUE(assistant.effectiveSkillIds().contains("user:brand-voice"));
    skills.setOrvaneSkillEnabled(false);
    // Parsed from the key-value store rather than asked of the assistant, so this covers what
    // survives a restart.
    const AiProjectSkillSettings stored = AiProjectSkillSettings::fromStorage(
        appContainer().read(localKeyValueStore).getByKey(AiCustomSkillHelper::storageKeyForProject("skills-p")));
    EXPECT_FALSE(stored.orvaneSkillEnabled);
    EXPECT_EQ(stored.enabledCustomSkillIds, QStringList({"brand-voice"}));
    // Opening the project for the editor follows its switch: no skill packs
    // to wait for; another project keeps the default.
    const ProjectEditorOpenHelper::Neighbours opening = ProjectApplicationNeighbours::editorOpen();
    EXPECT_FALSE(opening.preparation->skillsEnabled("skills-p"));
    EXPECT_TRUE(opening.preparation->skillsEnabled("skills-other"));

    // A fresh load reads the stored choices back.
    piecesOf(assistant).composer().setSkillChoices(true, {});
    // The composer was just set to the opposite, standards on and no custom skills, so the values
    // below can only come from the load.
    skills.loadProjectSkillSettings("skills-p");
    EXPECT_FALSE(assistant.projectSkillsEnabled());
    EXPECT_EQ(assistant.skillDisplayLabel(), "Brand Voice");

    EXPECT_EQ(skills.removeCustomSkill("brand-voice"), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/.cursor/skills/brand-voice"));
    EXPECT_TRUE(assistant.enabledCustomSkillFolderIds().isEmpty());
    // With the standards off and the last custom skill removed, the label has nothing left to
    // name.
    EXPECT_EQ(assistant.skillDisplayLabel(), "No standards");

    skills.setOrvaneSkillEnabled(true);
    // The same opening object answered false before the switch, so the setting is looked up at the
    // call and not fixed when the object was made.
    EXPECT_TRUE(opening.preparation->skillsEnabled("skills-p"));
    appContainer().read(localKeyValueStore).setByKey(AiCustomSkillHelper::storageKeyForProject("skills-p"), QVariant());
    // The assistant belongs to the container and outlives this test, while the sources refer to
    // its local variables; they have to be replaced before those go out of scope.
    skills.setProjectRootSource({});
    skills.setMayEditSource({});
    assistant.resetSessionState();
    assistant.setSelectedProjectSource([] { return std::optional<ProjectModel>(); });
}
