/*
 * Checks how the command palette's registry finds, orders and drops commands. A query is split
 * into lower-case tokens, each token collects points from a command's title, category and
 * keywords, and one token without a match brings the whole score to 0. Filtering lists the
 * commands that score, best first, while a blank query lists all in order of registration. The
 * tests build definitions with a small helper and compare the ids that come back.
 */
#include "services/ide/ide_command_registry.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

// A command without an extension id belongs to no extension, so unregistering one leaves it in
// place.
IdeCommandDefinition commandOf(QString id, QString title, QString category, QStringList keywords,
                               std::optional<QString> extensionId = std::nullopt)
{
    IdeCommandDefinition command;
    command.id = std::move(id);
    command.title = std::move(title);
    command.category = std::move(category);
    command.keywords = std::move(keywords);
    command.extensionId = std::move(extensionId);
    return command;
}

const IdeCommandDefinition pubGet = commandOf("deps.pubGet", "Pub: Get Packages", "Dependencies",
                                              {"flutter", "pub", "get", "packages", "pubspec"});
const IdeCommandDefinition pubAdd = commandOf("deps.pubAdd", QString::fromUtf8("Pub: Add Package\xE2\x80\xA6"),
                                              "Dependencies", {"flutter", "pub", "add", "dependency"});

QStringList idsOf(const QList<IdeCommandDefinition>& commands)
{
    QStringList ids;
    for (const IdeCommandDefinition& command : commands)
        ids << command.id;
    return ids;
}

class IdeCommandRegistryTest : public ::testing::Test {
protected:
    // Emptied first, so that the expected lists hold only what the test itself registers.
    void SetUp() override { IdeCommandRegistry::Testing::clear(registry); }
    void TearDown() override { IdeCommandRegistry::Testing::clear(registry); }
    IdeCommandRegistry registry;
};

} // namespace

TEST(IdeCommandScore, AddsEveryMatchingTermPerTokenAndNeedsEveryToken)
{
    struct Row {
        const char* query;
        const IdeCommandDefinition& command;
        int score;
    };
    // "dependencies" gets 120 from the equal category alone, as the keyword "dependency" doesn't
    // contain it. "depend" starts both, 80 + 80, and "endenc" lies inside both, 40 + 40.
    // "deps.pubadd" gets 0 because the id is not searched.
    const Row rows[] = {
        // pub: title prefix 80 + keyword 120 + "pubspec" prefix 80; get: title contains 40 + keyword 120.
        {"pub get", pubGet, 440},
        {"  PUB   GET ", pubGet, 440},
        {"pub get", pubAdd, 0},
        {"dependencies", pubAdd, 120},
        {"depend", pubAdd, 80 + 80},
        {"endenc", pubAdd, 40 + 40},
        {"deps.pubadd", pubAdd, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IdeCommandRegistry::score(row.command, IdeCommandRegistry::tokensOf(row.query)), row.score)
            << row.query;
    // The bytes C2 A0 are a no-break space, which splits tokens like a plain space, a tab or a
    // line end.
    EXPECT_EQ(IdeCommandRegistry::tokensOf(QString::fromUtf8("a\xC2\xA0 b\tc\n")), QStringList({"a", "b", "c"}));
}

TEST_F(IdeCommandRegistryTest, ABlankQueryListsEveryCommandInRegistrationOrderAndReRegisteringMovesToTheEnd)
{
    registry.registerAll({pubGet, pubAdd, commandOf("x.other", "Other", "View", {})});
    // The copy keeps its id, so registering it replaces the first entry: the list still has three
    // commands, with this one last.
    IdeCommandDefinition replaced = pubGet;
    replaced.title = "Pub: Get";
    registry.registerCommand(replaced);

    const QList<IdeCommandDefinition> all = registry.filter(" \t ");
    EXPECT_EQ(idsOf(all), QStringList({"deps.pubAdd", "x.other", "deps.pubGet"}));
    EXPECT_EQ(all.last().title, "Pub: Get");
}

TEST_F(IdeCommandRegistryTest, SortsByScoreThenTitleAndLeavesOutCommandsThatMissAToken)
{
    // "symbol" equals a keyword of four commands, 120 each. Zeta gets 80 more for "symbolic",
    // which starts with the token, and leads with 200. "Other" has no match and is left out.
    registry.registerAll({commandOf("editor.goToDefinition", "Go to Definition", "Editor", {"symbol"}),
                          commandOf("editor.findReferences", "Find All References", "Editor", {"symbol"}),
                          commandOf("apple", "apple", "Editor", {"symbol"}),
                          commandOf("zeta", "Zeta", "View", {"symbol", "symbolic"}),
                          commandOf("other", "Other", "View", {})});
    // Equal scores in code-unit order of the titles: capitals first.
    EXPECT_EQ(idsOf(registry.filter("SYMBOL")),
              QStringList({"zeta", "editor.findReferences", "editor.goToDefinition", "apple"}));
    // Each command matches at most one of the two tokens, so none is listed.
    EXPECT_EQ(idsOf(registry.filter("symbol other")), QStringList());
}

TEST_F(IdeCommandRegistryTest, UnregisteringAnExtensionRemovesOnlyItsCommands)
{
    registry.registerAll({pubGet, commandOf("ext.a.run", "Run A", "A", {}, "ext.a"),
                          commandOf("ext.b.run", "Run B", "B", {}, "ext.b")});
    registry.unregisterExtensionCommands("ext.a");
    EXPECT_EQ(idsOf(registry.commands()), QStringList({"deps.pubGet", "ext.b.run"}));
}
