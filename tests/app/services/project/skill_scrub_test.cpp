// The scrub of legacy skill material from a project folder: what counts (by
// content, never by name alone), that it is moved whole into the quarantine
// below the application's data folder and logged, never deleted, and that
// links are not followed.

#include "services/project/orvane_cursor_skill_sync_helper.h"

#include "infra/settings/app_paths.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/message_capture.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// These two texts are swapped between the same kinds of paths in the tests, so that a file's place
// and its content can be judged apart.
const QByteArray leak = "# Web standards\n\nThese are the Orvane private standards for sites.\n";
const QByteArray own = "# My skill\n\nHow I like my commits.\n";

// A file that can't be read gives an empty array. The expected values in these tests are not
// empty, so a missing file fails the comparison.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SkillScrubTest : public ::testing::Test {
protected:
    // The quarantine lies in the application's data folder, outside the temporary folder, and
    // would survive the fixture. A leftover would change the next numbered name and break the
    // check that no quarantine was made.
    void TearDown() override { QDir(AppPaths::dataDir() + "/skill-quarantine").removeRecursively(); }

    QStringList scrub(const QString& root)
    {
        return runTask(OrvaneCursorSkillSyncHelper::scrubLegacyProjectArtifacts(root));
    }

    QTemporaryDir dir;
    // The last part, "shop", returns at the end of the quarantine folder's name.
    QString project() const { return dir.path() + "/shop"; }
};

TEST_F(SkillScrubTest, MovesLeakMaterialIntoTheQuarantineAndLeavesTheUsersOwn)
{
    const QString p = project();
    // An item has to fit in both place and content to be moved. The files below vary one of the
    // two at a time: leaked text in a spot that does not count, or the user's own text under a
    // name that does.
    writeTreeFile(p + "/.cursor/skills/web-skill/SKILL.md", leak);
    writeTreeFile(p + "/.cursor/skills/web-skill/refs/motion.md", "details");
    writeTreeFile(p + "/.cursor/skills/ux-ui-guide/SKILL.md", own); // a leaked name, the user's own text
    writeTreeFile(p + "/.cursor/skills/commits/SKILL.md", own);
    writeTreeFile(p + "/.cursor/skills/notes.md", leak);           // a file, not a skill folder
    writeTreeFile(p + "/AGENTS.md", leak);
    writeTreeFile(p + "/.cursor/AGENTS.md", own);
    writeTreeFile(p + "/.cursor/rules/orvane-web.mdc", leak);
    writeTreeFile(p + "/.cursor/rules/my-orvane-notes.md", own);
    writeTreeFile(p + "/.cursor/rules/style.mdc", leak);           // no "orvane" in the name

    FakeClock clock;
    // Holds the time still, so the quarantine path can be written out below and a second scrub
    // meets a folder name already in use.
    FakeClockScope scope(clock);
    MessageCapture log;
    const QStringList moved = scrub(p);
    // Paths are relative to the project, in a fixed order: skills, AGENTS.md, rules. A skill
    // folder is one entry however many files it has.
    EXPECT_EQ(moved, (QStringList{".cursor/skills/web-skill", "AGENTS.md", ".cursor/rules/orvane-web.mdc"}));

    const QString quarantine = AppPaths::dataDir() + "/skill-quarantine/20260101-120000-000-shop";
    EXPECT_EQ(readBytes(quarantine + "/.cursor/skills/web-skill/SKILL.md"), leak);
    EXPECT_EQ(readBytes(quarantine + "/.cursor/skills/web-skill/refs/motion.md"), "details") << "the folder whole";
    EXPECT_EQ(readBytes(quarantine + "/AGENTS.md"), leak);
    EXPECT_EQ(readBytes(quarantine + "/.cursor/rules/orvane-web.mdc"), leak);
    for (const QString& gone : moved)
        EXPECT_FALSE(QFileInfo::exists(p + "/" + gone)) << gone.toStdString();
    for (const char* kept : {"/.cursor/skills/ux-ui-guide/SKILL.md", "/.cursor/skills/commits/SKILL.md",
                             "/.cursor/skills/notes.md", "/.cursor/AGENTS.md", "/.cursor/rules/my-orvane-notes.md",
                             "/.cursor/rules/style.mdc"})
        EXPECT_TRUE(QFileInfo::exists(p + kept)) << kept;
    // One message per moved item, not per file: four files went, but web-skill with its two files
    // counts once.
    EXPECT_EQ(log.startingWith("OrvaneCursorSkillSyncHelper: moved Orvane skill material").size(), 3);

    EXPECT_EQ(scrub(p), QStringList()) << "a second run finds nothing more";
    writeTreeFile(p + "/AGENTS.md", leak);
    // The name with this time is taken, so the second scrub gets the suffix "-2".
    EXPECT_EQ(scrub(p), QStringList{"AGENTS.md"});
    EXPECT_EQ(readBytes(quarantine + "-2/AGENTS.md"), leak) << "a later scrub at the same time never overwrites";
    EXPECT_EQ(readBytes(quarantine + "/AGENTS.md"), leak);
}

TEST_F(SkillScrubTest, LinksAreNotFollowedAndABlankRootDoesNothing)
{
    const QString p = project();
    const QString outside = dir.path() + "/outside";
    writeTreeFile(outside + "/skill/SKILL.md", leak);
    writeTreeFile(outside + "/AGENTS.md", leak);
    writeTreeFile(outside + "/orvane-web.mdc", leak);
    // Also creates .cursor, which the rules link below needs as its parent.
    QDir().mkpath(p + "/.cursor/skills");
    ASSERT_TRUE(QFile::link(outside + "/skill", p + "/.cursor/skills/linked"));
    ASSERT_TRUE(QFile::link(outside + "/AGENTS.md", p + "/AGENTS.md"));
    // Here the parent folder is the link. The orvane-web.mdc behind it has a matching name and
    // text, so looking only at the file itself would move it out of a folder that isn't the
    // project's.
    ASSERT_TRUE(QFile::link(outside, p + "/.cursor/rules"));

    EXPECT_EQ(scrub(p), QStringList());
    EXPECT_EQ(readBytes(outside + "/skill/SKILL.md"), leak);
    EXPECT_EQ(readBytes(outside + "/AGENTS.md"), leak);
    EXPECT_EQ(readBytes(outside + "/orvane-web.mdc"), leak);
    EXPECT_EQ(scrub("  "), QStringList());
    // The quarantine folder is made only when there is something to move.
    EXPECT_FALSE(QFileInfo::exists(AppPaths::dataDir() + "/skill-quarantine"));
}

} // namespace
