/*
 * Checks the state behind the dialog for a new file, without a window. The state starts from a
 * folder, the kind of project and the names already taken, and proposes a kind and a free name.
 * Choosing a kind or typing a name changes what the name resolves to, and submitting gives an
 * answer only while the file can be created. Searching narrows the list of kinds but leaves the
 * selection alone.
 */
#include "services/ide/new_file_dialog_state.h"

#include <gtest/gtest.h>

namespace {

// Finds a kind by its extension or fixed name; an empty text finds the custom kind. An unknown
// text fails the test but still returns an empty kind, as ADD_FAILURE does not stop the run.
ProjectNewFileType typeWith(const QString& trailing)
{
    for (const ProjectNewFileType& type : ProjectNewFileTypesHelper::types())
        if (NewFileDialogState::trailingText(type) == trailing || (trailing.isEmpty() && type.isCustom()))
            return type;
    ADD_FAILURE() << "no type " << qPrintable(trailing);
    return {};
}

QStringList headingsOf(const QList<ProjectNewFileType>& types)
{
    QStringList headings;
    for (const ProjectNewFileType& type : types) {
        const QString heading = NewFileDialogState::groupHeading(type.category);
        // Only a change of heading is added, so a group split into two runs would show its heading
        // twice and the comparison would notice.
        if (headings.isEmpty() || headings.last() != heading)
            headings << heading;
    }
    return headings;
}

} // namespace

TEST(NewFileDialogState, OpensOnDartWithItsBaseNameAndResolvesTypedNames)
{
    // The space after the folder is cut; otherwise it would end up inside the previewed path.
    NewFileDialogState state("lib/view ");
    EXPECT_EQ(state.selectedType().extension, ".dart");
    EXPECT_EQ(state.name(), "home_view");
    EXPECT_EQ(state.previewPath(), "lib/view/home_view.dart");

    struct Row {
        QString trailing; // the kind, by its extension or fixed name ("" for custom)
        QString typed;
        QString resolved;
        bool canCreate;
    };
    // An extension already typed is not added again, whatever its case: "Main.DART" stays, "main"
    // becomes "main.dart". An empty name falls back to the kind's base name or "untitled". A
    // slash, a line break or a null character still resolves to a text but blocks creation. A
    // fixed name such as ".gitignore" ignores what was typed.
    for (const Row& row : {Row{".dart", "", "home_view.dart", true}, Row{".dart", "Main.DART", "Main.DART", true},
                           Row{".dart", "main", "main.dart", true}, Row{".png", "", "untitled.png", true},
                           Row{".dart", "a/b", "a/b.dart", false}, Row{"", "", "", false},
                           Row{"", " Makefile ", "Makefile", true}, Row{".gitignore", "x", ".gitignore", true},
                           Row{"", "a\nb.txt", "a\nb.txt", false},
                           Row{"", QString("a") + QChar(0) + ".txt", QString("a") + QChar(0) + ".txt", false}}) {
        // A new state for each row, so that no name or kind carries over from the row before.
        NewFileDialogState typed("");
        typed.selectType(typeWith(row.trailing));
        typed.setName(row.typed);
        EXPECT_EQ(typed.resolvedFileName(), row.resolved) << qPrintable(row.trailing + " " + row.typed);
        EXPECT_EQ(typed.canCreate(), row.canCreate) << qPrintable(row.trailing + " " + row.typed);
        // Submitting follows the same condition as the button: no answer comes out for a name that
        // can't be created.
        EXPECT_EQ(typed.submit().has_value(), row.canCreate);
    }
    // A web project's dialog starts on TSX.
    NewFileDialogState web("app", false);
    EXPECT_EQ(web.selectedType().extension, ".tsx");
    EXPECT_EQ(web.previewPath(), "app/page.tsx");

    NewFileDialogState atRoot("  ");
    // A blank folder is the project's root, and the path then has no leading slash.
    EXPECT_EQ(atRoot.previewPath(), "home_view.dart");
    const auto answer = atRoot.submit();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->fileName, "home_view.dart");
    EXPECT_EQ(answer->type.id, ProjectNewFileTypesHelper::defaultType().id);
}

TEST(NewFileDialogState, ChoosingAKindSetsOrKeepsTheName)
{
    NewFileDialogState state("lib");
    state.setName("my_page");
    state.selectType(typeWith(".json"));
    // A kind with a base name of its own replaces even a typed name: "my_page" becomes "data".
    EXPECT_EQ(state.name(), "data");
    state.setName("typed");
    state.selectType(typeWith(""));
    // The custom kind has no base name to offer, so the typed one is kept.
    EXPECT_EQ(state.name(), "typed");
    state.selectType(typeWith(".gitignore"));
    // The whole name is fixed, so nothing is left to edit; the preview still shows the full file
    // name.
    EXPECT_EQ(state.name(), "");
    EXPECT_EQ(state.previewPath(), "lib/.gitignore");
}

TEST(NewFileDialogState, ListsTheKindsInGroupsAndFiltersThem)
{
    NewFileDialogState state("");
    EXPECT_EQ(state.filteredTypes().size(), 58);
    // The headings also fix the order of the groups, with the custom kind under "Other" at the
    // end.
    EXPECT_EQ(headingsOf(state.filteredTypes()),
              (QStringList{"Text & code", "Images", "Video", "Audio", "Special", "Other"}));
    struct Row {
        QString query;
        QString finds; // one kind it must list, by its trailing text
    };
    for (const Row& row : {Row{"audio", ".mp3"}, Row{" PNG ", ".png"}, Row{"markdown", ".md"}, Row{"git", ".gitignore"},
                           Row{"other", ""}}) {
        state.setQuery(row.query);
        bool found = false;
        for (const ProjectNewFileType& type : state.filteredTypes())
            found = found || type.id == typeWith(row.finds).id;
        EXPECT_TRUE(found) << qPrintable(row.query);
        // A filter that let everything through would also find the wanted kind, so the list must
        // have become shorter.
        EXPECT_LT(state.filteredTypes().size(), 58) << qPrintable(row.query);
    }
    state.setQuery("audio");
    EXPECT_EQ(headingsOf(state.filteredTypes()), QStringList{"Audio"});
    // Nothing matches: the list is empty, the selection and the answer stay.
    state.setQuery("zzz");
    EXPECT_TRUE(state.filteredTypes().isEmpty());
    EXPECT_EQ(state.selectedType().extension, ".dart");
    EXPECT_TRUE(state.canCreate());
}

TEST(NewFileDialogState, ProposesAFreeNameAndSaysWhenTheTypedOneIsTaken)
{
    // The proposal skips the taken names, whatever their case.
    NewFileDialogState state("lib", true, {"home_view.dart", "HOME_VIEW_2.dart", "widgets"});
    // "home_view" is taken, and so is number 2, in capitals; 3 is the first free one.
    EXPECT_EQ(state.name(), "home_view_3");
    EXPECT_TRUE(state.canCreate());
    EXPECT_EQ(state.takenText(), "");

    // A typed name is never renumbered. It stays as typed and is reported as taken, which blocks
    // creation.
    state.setName("home_view");
    EXPECT_TRUE(state.nameTaken());
    EXPECT_FALSE(state.canCreate());
    EXPECT_FALSE(state.submit().has_value());
    EXPECT_EQ(state.takenText(), "\"home_view.dart\" already exists in this folder.");
    // Typed in full and in another case, it still collides with "home_view.dart".
    state.setName("Home_View.dart");
    EXPECT_TRUE(state.nameTaken());
    state.setName("home_view_4");
    EXPECT_FALSE(state.nameTaken());
    EXPECT_TRUE(state.canCreate());

    // Choosing a kind proposes a free name of its own; a fixed name that
    // exists is named taken; a kind without a base name numbers "untitled".
    NewFileDialogState other("", true, {"data.json", ".gitignore", "untitled.png"});
    other.selectType(typeWith(".json"));
    // "data.json" is taken, so numbering starts at 2.
    EXPECT_EQ(other.name(), "data_2");
    other.selectType(typeWith(".gitignore"));
    EXPECT_FALSE(other.canCreate());
    EXPECT_EQ(other.takenText(), "\".gitignore\" already exists in this folder.");
    other.selectType(typeWith(".png"));
    EXPECT_EQ(other.resolvedFileName(), "untitled_2.png");

    // A web project's dialog proposes its own default kind's free name.
    NewFileDialogState web("app", false, {"page.tsx"});
    EXPECT_EQ(web.previewPath(), "app/page_2.tsx");
}

TEST(NewFileDialogState, TheSearchHintNamesTheProjectsOwnKindsOfFiles)
{
    // The three bytes at the end are the UTF-8 form of the ellipsis character.
    EXPECT_EQ(NewFileDialogState::searchHint(true), QString::fromUtf8("dart, markdown, png\xE2\x80\xA6"));
    EXPECT_EQ(NewFileDialogState::searchHint(false), QString::fromUtf8("tsx, css, png\xE2\x80\xA6"));
}
