/*
 * Follows a custom skill from its SKILL.md text to the section an agent receives: parsing,
 * classification as structure or design guidance, discovery, import, deletion and stored settings.
 * Tests that need files build a fresh temporary project with skills under .cursor/skills and call
 * the helper's static functions on its root. The folder name identifies a skill when it is
 * enabled, deleted or, with a "user:" prefix, turned into a section. The name in the frontmatter
 * is for display, and on import it is also the source of the new folder name.
 */
#include "services/ai/context/ai_custom_skill_helper.h"
#include "services/ai/core/ai_token_estimator.h"
#include "services/ai/context/ai_skill_catalog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE needs a function that returns void and leaves only this function, so after a failed
// open the calling test still runs on. The QFile destructor closes the file, so its content is on
// disk when the caller continues.
void write(const QString& path, const QByteArray& text)
{
    // Opening a QFile for writing does not create missing parent folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(AiCustomSkillDiscovery, FrontmatterIsReadKeyByKeyAndAMissingCloseKeepsTheWholeFile)
{
    // The opening line may follow a blank line and be indented. "Brand Voice" is kept rather than
    // "First", values are trimmed, and lines with an empty key or without a colon are passed over.
    // The value of "type" ends up in kindText.
    const AiParsedSkillMarkdown parsed = AiCustomSkillHelper::parseMarkdown(
        "\n  ---\nName: First\nname: Brand Voice\ndescription:   Tone  \n: skipped\nnocolon\ntype: ui\n---\nBody line\n");
    EXPECT_EQ(parsed.name, "Brand Voice");
    EXPECT_EQ(parsed.description, "Tone");
    EXPECT_EQ(parsed.kindText, "ui");
    EXPECT_EQ(parsed.body, "Body line\n");

    // Without a closing line there is no frontmatter: the body is the full text, opening dashes
    // included, and "name: x" is not taken as the name.
    const QString open = QStringLiteral("---\nname: x\nno closing line");
    EXPECT_EQ(AiCustomSkillHelper::parseMarkdown(open).body, open);
    EXPECT_TRUE(AiCustomSkillHelper::parseMarkdown(open).name.isEmpty());
}

TEST(AiCustomSkillDiscovery, KindClassificationOrder)
{
    struct Case {
        const char* name;
        QString content, description, folder, kind;
        bool structure;
    };
    // The rows fix the order of the rules. A known kind decides first, whatever its case: "Design"
    // beats "project structure" in the content, and "mvc" counts as structure. An unknown kind
    // such as "banana" is ignored and the text decides. There a design phrase comes before
    // structure words, so "A design system with folder structure" is no structure skill.
    const QList<Case> cases{
        {"explicit kind wins", "project structure everywhere", "", "x", "Design", false},
        {"explicit structure", "colours", "", "x", "mvc", true},
        {"design phrase wins over structure words", "", "A design system with folder structure", "x", "", false},
        {"structure phrase", "", "Replace Orvane layout", "x", "", true},
        {"architecture with naming", "", "Uses mvc naming", "arch", "", true},
        {"structure with rules", "These rules set the architecture.", "", "x", "", true},
        {"plain design", "Use warm colours and soft motion.", "", "x", "", false},
        {"unknown kind falls through", "Folder structure for the app", "", "x", "banana", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AiCustomSkillHelper::classifyAsStructure(c.content, c.description, c.folder, c.kind, QString()),
                  c.structure)
            << c.name;
}

TEST(AiCustomSkillDiscovery, FolderNamesFollowThePattern)
{
    // A name starts with a lower-case letter or digit and may go on with hyphens, even at its end.
    for (const char* valid : {"a", "brand-voice", "9lives", "x-"})
        EXPECT_TRUE(AiCustomSkillHelper::isValidFolderName(valid)) << valid;
    // "." and ".." must fail because the name is appended to the skills folder, where they would
    // point at that folder itself or its parent.
    for (const char* invalid : {"", ".", "..", "-lead", "Upper", "with space", "dot.name", "under_score"})
        EXPECT_FALSE(AiCustomSkillHelper::isValidFolderName(invalid)) << invalid;
}

TEST(AiCustomSkillDiscovery, DiscoversLoadableFoldersSortedByName)
{
    QTemporaryDir root;
    const QString skills = root.path() + "/.cursor/skills/";
    // With no frontmatter the display name comes from the folder, "brand-voice" to "Brand Voice",
    // and the description is a default text.
    write(skills + "brand-voice/SKILL.md", "Speak plainly.");
    write(skills + "alpha/SKILL.md", "---\nname: zeta rules\ndescription: d\n---\nFolder structure guidance.");
    // Has valid frontmatter but only white space after it, so there is nothing to load.
    write(skills + "empty/SKILL.md", "---\nname: e\n---\n   \n");
    write(skills + "Bad Name/SKILL.md", "ignored");
    write(skills + "no-file/readme.txt", "ignored");
    const QList<AiCustomSkill> found = AiCustomSkillHelper::discover(root.path());
    ASSERT_EQ(found.size(), 2);
    // Order follows the display name, not the folder: "Brand Voice" comes before "zeta rules",
    // although the folder alpha would sort before brand-voice.
    EXPECT_EQ(found[0].name, "Brand Voice");
    EXPECT_EQ(found[0].description, "Custom project skill");
    EXPECT_FALSE(found[0].isStructureSkill);
    EXPECT_EQ(found[1].folderName, "alpha");
    EXPECT_EQ(found[1].name, "zeta rules");
    EXPECT_TRUE(found[1].isStructureSkill);
    EXPECT_TRUE(AiCustomSkillHelper::discover(root.path() + "/missing").isEmpty());

    // The label finds the skill by its folder name and shows its display name.
    EXPECT_EQ(AiSkillAutoInfo::composerLabel(found, {"brand-voice"}, false, "flutter_app"), "Brand Voice");
    EXPECT_EQ(AiSkillAutoInfo::composerLabel(found, {}, false, "flutter_app"), "No standards");
}

TEST(AiCustomSkillImport, FilesAndFoldersGetUniqueNamesAndSkipDotFilesAndLinks)
{
    QTemporaryDir root;
    QTemporaryDir source;
    write(source.path() + "/brand/SKILL.md", "---\nname: My Skill\n---\nWarm colours.");
    write(source.path() + "/brand/palette.txt", "p");
    write(source.path() + "/brand/.secret", "s");
    write(source.path() + "/brand/nested/more.md", "m");
    QFile::link(source.path() + "/brand/palette.txt", source.path() + "/brand/link.txt");
    // A folder of the same name that does not load still counts as taken.
    write(root.path() + "/.cursor/skills/my-skill/readme.txt", "not a skill");

    // The name "My Skill" gives "my-skill", which is taken, so the copy becomes "my-skill-2". The
    // source folder's own name, "brand", plays no part.
    const AiCustomSkillImportResult folder = AiCustomSkillHelper::importFromSource(root.path(), source.path() + "/brand");
    ASSERT_TRUE(folder.isSuccess()) << folder.error.value_or("").toStdString();
    EXPECT_EQ(folder.folderName, "my-skill-2");
    const QString copied = root.path() + "/.cursor/skills/my-skill-2/";
    EXPECT_TRUE(QFile::exists(copied + "palette.txt"));
    EXPECT_TRUE(QFile::exists(copied + "nested/more.md"));
    EXPECT_FALSE(QFile::exists(copied + ".secret"));
    // QFileInfo::exists follows links and is false for a broken one. The target palette.txt still
    // exists, so a copied link would be noticed here.
    EXPECT_FALSE(QFileInfo::exists(copied + "link.txt"));
    EXPECT_TRUE(QFile::exists(root.path() + "/.cursor/skills/my-skill/readme.txt")) << "left as it was";

    write(source.path() + "/loose/Tone Guide.md", "Short sentences.");
    // This file has no frontmatter name, so the folder name comes from the file name without its
    // extension: "Tone Guide" to "tone-guide".
    const AiCustomSkillImportResult file =
        AiCustomSkillHelper::importFromSource(root.path(), source.path() + "/loose/Tone Guide.md");
    EXPECT_EQ(file.folderName, "tone-guide");

    struct Case {
        const char* name;
        QString path;
        const char* error;
    };
    write(source.path() + "/blank.md", "---\nname: x\n---\n  ");
    write(source.path() + "/nofile/readme.txt", "r");
    for (const Case& c : {Case{"missing", source.path() + "/none", "Could not read the selected skill path."},
                          Case{"no instructions", source.path() + "/blank.md",
                               "The skill file has no instructions after the frontmatter."},
                          Case{"no SKILL.md", source.path() + "/nofile", "Skill folder must contain SKILL.md at its root."}}) {
        const AiCustomSkillImportResult failed = AiCustomSkillHelper::importFromSource(root.path(), c.path);
        EXPECT_FALSE(failed.isSuccess()) << c.name;
        EXPECT_EQ(failed.error, QString(c.error)) << c.name;
    }
    // The three are my-skill, my-skill-2 and tone-guide. The count has to come before the
    // deletions below.
    EXPECT_EQ(QDir(root.path() + "/.cursor/skills").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3)
        << "a failed import leaves no folder behind";

    EXPECT_TRUE(AiCustomSkillHelper::deleteSkill("tone-guide", root.path()));
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/.cursor/skills/tone-guide"));
    // Deleting a skill that does not exist succeeds, as the wanted state is already reached; only
    // an invalid name such as ".." is refused.
    EXPECT_TRUE(AiCustomSkillHelper::deleteSkill("never-there", root.path()));
    EXPECT_FALSE(AiCustomSkillHelper::deleteSkill("..", root.path()));
    // Each run of other characters becomes one hyphen, as ", " and "__" do, and none is left at
    // the ends. "!!!" leaves nothing, so a fixed name steps in and the result is still a valid
    // folder name.
    EXPECT_EQ(AiCustomSkillHelper::slugFromName("  Hello, World__Two!  "), "hello-world-two");
    EXPECT_EQ(AiCustomSkillHelper::slugFromName("!!!"), "custom-skill");
}

TEST(AiCustomSkillImport, StoredSettingsReadLeniently)
{
    // A stored value of the wrong kind gives the default settings instead of an error.
    EXPECT_EQ(AiProjectSkillSettings::fromStorage(QVariant(QStringLiteral("junk"))), AiProjectSkillSettings{});
    const AiProjectSkillSettings read = AiProjectSkillSettings::fromStorage(QVariantMap{
        {"orvaneSkillEnabled", false}, {"enabledCustomSkillIds", QVariantList{" a ", "", "b"}}});
    EXPECT_FALSE(read.orvaneSkillEnabled);
    // Ids are trimmed and empty ones dropped, so " a ", "" and "b" leave two.
    EXPECT_EQ(read.enabledCustomSkillIds, QStringList({"a", "b"}));
    EXPECT_TRUE(AiProjectSkillSettings::fromStorage(QVariantMap{{"orvaneSkillEnabled", "no"}}).orvaneSkillEnabled);
    EXPECT_EQ(AiProjectSkillSettings::fromStorage(read.toMap()), read);
}

TEST(AiCustomSkillDiscovery, AnEnabledSkillGivesTheAgentOneWrappedSection)
{
    QTemporaryDir root;
    write(root.path() + "/.cursor/skills/layout/SKILL.md", "---\nkind: structure\n---\nFeature folders.");
    AiTokenEstimator estimator;
    // The "user:" prefix is required: further down, plain "layout" finds nothing although the
    // folder exists.
    const QList<OrvaneSkillSection> sections = AiCustomSkillHelper::sectionsFor(estimator, root.path(), "user:layout");
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].tier, "custom");
    EXPECT_EQ(sections[0].assetPath, ".cursor/skills/layout/SKILL.md");
    EXPECT_EQ(sections[0].tags, QStringList({"custom-structure"}));
    // The body is an introduction for the kind of skill, a blank line, then the skill's own text
    // without its frontmatter.
    EXPECT_TRUE(sections[0].body.startsWith("This is user **structure** guidance."));
    EXPECT_TRUE(sections[0].body.endsWith("\n\nFeature folders."));
    EXPECT_TRUE(AiCustomSkillHelper::sectionsFor(estimator, root.path(), "user:missing").isEmpty());
    EXPECT_TRUE(AiCustomSkillHelper::sectionsFor(estimator, root.path(), "layout").isEmpty());
    EXPECT_EQ(AiCustomSkillHelper::customGuidanceBinding(sections),
              "## User-uploaded guidance (binding)\n- Structure skills may override Orvane architecture when they "
              "conflict.");
}
