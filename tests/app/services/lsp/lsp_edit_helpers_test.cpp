/*
 * Checks the helpers that turn language server answers into editor changes: workspace edits,
 * completion proposals with their imports, and code actions for a line. Input is built as the
 * variant maps and lists a server's JSON would give, including entries of the wrong shape, which
 * are skipped and do not fail the whole answer. Positions are counted from zero, and columns count
 * UTF-16 units. The file's URI decides which edits are taken, so the tests pair edits to the shown
 * file with edits to another one.
 */
#include "services/lsp/lsp_code_actions.h"
#include "services/lsp/lsp_completion.h"
#include "services/lsp/lsp_file_path.h"
#include "services/lsp/lsp_workspace_edit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Builds an edit that replaces the first character of the given line. The line and the text differ
// from call to call, so a test can tell which edits were taken.
QVariantMap edit(int line, const QString& text)
{
    return {{"range", QVariantMap{{"start", QVariantMap{{"line", line}, {"character", 0}}},
                                  {"end", QVariantMap{{"line", line}, {"character", 1}}}}},
            {"newText", text}};
}

} // namespace

TEST(LspWorkspaceEdits, UrisCompareByPathAcrossThePrivateVarAlias)
{
    EXPECT_TRUE(lspFileUrisEqual("file:///var/folders/x/a.dart", "file:///private/var/folders/x/a.dart"));
    EXPECT_TRUE(lspFileUrisEqual("file:///private/var", "file:///var"));
    // The alias applies to the whole folder name var. /variable only begins with the same letters,
    // so its two paths stay different.
    EXPECT_FALSE(lspFileUrisEqual("file:///variable/a.dart", "file:///private/variable/a.dart"));
    EXPECT_FALSE(lspFileUrisEqual("file:///a/b.dart", "file:///a/c.dart"));
    EXPECT_FALSE(lspFileUrisEqual("file:///a/b.dart", "untitled:b.dart"));
}

TEST(LspWorkspaceEdits, PlansTakeOnlyTheShownFilesEditsAndTheCommand)
{
    QTemporaryDir dir;
    const QString shown = dir.filePath("a.dart");
    QFile file(shown);
    // The file has to exist on disk, since the link to it must resolve to a real file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A link to the shown file names the same file.
    ASSERT_TRUE(QFile::link(shown, dir.filePath("link.dart")));
    const QString fileUri = lspFileUri(shown);
    const QString other = QUrl::fromLocalFile(dir.filePath("b.dart")).toString();
    const QString link = QUrl::fromLocalFile(dir.filePath("link.dart")).toString();

    const LspWorkspaceEditPlan mixed = parseLspWorkspaceEditAction(
        QVariantMap{{"edit", QVariantMap{{"changes", QVariantMap{{other, QVariantList{edit(1, "B")}}}},
                                         {"documentChanges",
                                          QVariantList{QVariantMap{{"textDocument", QVariantMap{{"uri", link}}},
                                                                   {"edits", QVariantList{edit(2, "A"), "junk"}}},
                                                       QVariantMap{{"kind", "rename"}, {"oldUri", fileUri}}}}}},
                    {"command", QVariantMap{{"command", "fix.all"}, {"arguments", QVariantList{1}}}}},
        fileUri);
    ASSERT_EQ(mixed.edits.size(), 1);
    EXPECT_EQ(mixed.edits[0].newText, "A");
    ASSERT_TRUE(mixed.command.has_value());
    EXPECT_EQ(mixed.command->command, "fix.all");
    EXPECT_EQ(mixed.command->arguments, QVariantList{1});

    // One other file only: its edits are never taken for the shown file.
    const LspWorkspaceEditPlan foreign = parseLspWorkspaceEditAction(
        QVariantMap{{"changes", QVariantMap{{other, QVariantList{edit(0, "X")}}}}}, fileUri);
    EXPECT_TRUE(foreign.isEmpty());

    // A bare list of edits names no file, so it is taken to be for the shown one.
    EXPECT_EQ(parseLspWorkspaceEditAction(QVariantList{edit(3, "L")}, fileUri).edits.size(), 1);
    EXPECT_TRUE(parseLspWorkspaceEditAction("text", fileUri).isEmpty());
    EXPECT_FALSE(parseLspWorkspaceEditAction(QVariantMap{{"command", "dart.logAction"}}, fileUri).command);
}

TEST(LspWorkspaceEdits, TextEditsApplyToAFilesTextInTheServersPositions)
{
    // An edit is written as start line, start column, end line, end column and new text.
    struct Case {
        const char* name;
        QString text;
        QList<LspTextEdit> edits;
        QString expected;
    };
    const QList<Case> cases{
        {"edits on several lines, read against the text as given", "int a = 1;\nint b = a;\n",
         {{1, 8, 1, 9, "total"}, {0, 4, 0, 5, "total"}}, "int total = 1;\nint b = total;\n"},
        {"columns in UTF-16 after a character outside the BMP", QString::fromUtf8("// \xF0\x9F\x98\x80 x\n"),
         {{0, 6, 0, 7, "y"}}, QString::fromUtf8("// \xF0\x9F\x98\x80 y\n")},
        {"a line ending in CRLF keeps its CR", "ab\r\ncd", {{0, 1, 0, 9, "X"}}, "aX\r\ncd"},
        {"a position past the last line clamps to the end", "ab", {{7, 0, 9, 0, "!"}}, "ab!"},
        {"two insertions at one place keep their order", "ab", {{0, 1, 0, 1, "1"}, {0, 1, 0, 1, "2"}}, "a12b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lspApplyTextEdits(c.text, c.edits), c.expected) << c.name;
}

TEST(LspCompletionEdits, ImportsGoAfterTheLastDirective)
{
    struct Case {
        const char* text;
        // The fields are the line, the column, the text to put before the import and the text to
        // put after it.
        LspImportInsertionPoint point;
    };
    const std::vector<Case> cases{
        {"/* c\n * c\n */\nlibrary x;\nimport 'a';\nimport 'b';\nvoid main() {}\n", {6, 0, "", "\n"}},
        {"import 'a';", {0, 11, "\n", "\n"}},
        {"library x;", {0, 10, "\n\n", "\n"}},
        {"library x;\nvoid f() {}\n", {1, 0, "\n", "\n"}},
        {"void main() {}\nimport 'a';\n", {0, 0, "", "\n\n"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lspImportInsertionPoint(c.text), c.point) << c.text;

    // The directive is found even inside a comment, so the import is taken as present and no edit
    // is made. An export of the same library does not bring its names into the file, so the import
    // is still added.
    EXPECT_FALSE(lspSynthesizeImportEdit("// import 'package:a/a.dart';\n", "package:a/a.dart")) << "a comment counts";
    EXPECT_TRUE(lspSynthesizeImportEdit("export 'package:a/a.dart';\n", "package:a/a.dart")) << "an export does not";
    // A file URI or a blank one gives no edit, even when the text has no imports.
    EXPECT_FALSE(lspSynthesizeImportEdit("", "file:///a.dart"));
    EXPECT_FALSE(lspSynthesizeImportEdit("", "  "));
    EXPECT_EQ(lspSynthesizeImportEdit("", "package:a/a.dart")->newText, "import 'package:a/a.dart';\n\n");
}

TEST(LspCompletionEdits, ProposalsParseAndTheirEditsLoseSnippetPlaceholders)
{
    int skipped = 0;
    const QList<LspCompletion> items = lspCompletionsFromResult(
        QVariantMap{{"isIncomplete", true},
                    {"items", QVariantList{QVariantMap{{"label", "a"}, {"kind", 99}},
                                           QVariantMap{{"label", "b"}, {"kind", 3},
                                                       {"data", QVariantMap{{"importUris", QVariantList{"package:x", 7}}}}}}}},
        &skipped);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(items[0].kind, CompletionItemType::text);
    EXPECT_EQ(items[1].kind, CompletionItemType::function);
    // The number 7 in the list is turned into text, not dropped.
    EXPECT_EQ(items[1].importUris, (QStringList{"package:x", "7"}));
    // Neither entry can be used: one is not a map, and the other has a label that is not text.
    // Both are counted, where the well-formed list above left the count at 0.
    lspCompletionsFromResult(QVariantList{"not an item", QVariantMap{{"label", 3}}}, &skipped);
    EXPECT_EQ(skipped, 2);

    // A placeholder with a default keeps the default, so ${1:a} becomes a. ${2} and $0 vanish,
    // which leaves two spaces before $$, and $$ itself stays as it is.
    EXPECT_EQ(lspStripSnippetPlaceholders("f(${1:a}, ${2}) $0 $$ x"), "f(a, )  $$ x");
    const QVariantMap replace{{"start", QVariantMap{{"line", 0}, {"character", 1}}},
                              {"end", QVariantMap{{"line", 0}, {"character", 4}}}};
    const QVariantMap insert{{"start", QVariantMap{{"line", 0}, {"character", 1}}},
                             {"end", QVariantMap{{"line", 0}, {"character", 2}}}};
    // The server offers two ranges, columns 1 to 2 for inserting and 1 to 4 for replacing. The
    // replace range is the one used, and the placeholder in the new text becomes x.
    const auto primary = lspCompletionPrimaryTextEdit(
        {{"textEdit", QVariantMap{{"insert", insert}, {"replace", replace}, {"newText", "go(${1:x})"}}}});
    ASSERT_TRUE(primary);
    EXPECT_EQ(*primary, (LspTextEdit{0, 1, 0, 4, "go(x)"}));
    EXPECT_EQ(lspCompletionInsertText({{"label", "l"}, {"insertText", "i$1"}}, "f"), "i");
    // With neither a label nor an insert text the given fallback is returned.
    EXPECT_EQ(lspCompletionInsertText({}, "f"), "f");
}

namespace {

// The arguments are start line, start column, end line and end column.
QVariantMap lineRange(int sl, int sc, int el, int ec)
{
    return {{"start", QVariantMap{{"line", sl}, {"character", sc}}}, {"end", QVariantMap{{"line", el}, {"character", ec}}}};
}

} // namespace

TEST(LspCodeActionLines, RangesEndingAtCharacterZeroStopOnTheLineBefore)
{
    const std::vector<std::tuple<QVariantMap, int, bool>> cases{
        {lineRange(3, 4, 5, 0), 3, true},  {lineRange(3, 4, 5, 0), 4, true}, {lineRange(3, 4, 5, 0), 5, false},
        {lineRange(5, 0, 5, 0), 5, true},  {lineRange(5, 0, 6, 1), 6, true}, {QVariantMap{{"start", "x"}}, 0, false},
    };
    for (const auto& [range, line, covered] : cases)
        EXPECT_EQ(lspRangeCoversLine(range, line), covered) << line;

    // Ranges nested in command arguments count down to the seventh level.
    QVariant nested = QVariantMap{{"range", lineRange(9, 0, 9, 3)}};
    // Six lists around the map are still searched. The further list in the second check below puts
    // the range one level too deep, and it is not found.
    for (int i = 0; i < 6; ++i)
        nested = QVariantList{nested};
    EXPECT_TRUE(codeActionCoversLine({{"arguments", nested}}, std::nullopt, 9));
    EXPECT_FALSE(codeActionCoversLine({{"arguments", QVariantList{nested}}}, std::nullopt, 9));

    // A quick fix that comes as a command applying a workspace edit covers
    // the lines its edits to this file touch.
    const QString file = "file:///p/app/page.tsx";
    const auto fixOf = [&](const QString& uri, const char* form) {
        const QVariantList edits{QVariantMap{{"range", lineRange(4, 17, 4, 26)}, {"newText", "roadWidth"}}};
        const QVariantMap edit = QString(form) == "documentChanges"
                                     ? QVariantMap{{"documentChanges", QVariantList{QVariantMap{
                                                                           {"textDocument", QVariantMap{{"uri", uri}}}, {"edits", edits}}}}}
                                     : QVariantMap{{"changes", QVariantMap{{uri, edits}}}};
        return QVariantMap{{"title", "Change spelling to 'roadWidth'"}, {"kind", "quickfix"},
                           {"command", QVariantMap{{"command", "_typescript.applyWorkspaceEdit"}, {"arguments", QVariantList{edit}}}}};
    };
    for (const char* form : {"documentChanges", "changes"}) {
        EXPECT_TRUE(codeActionCoversLine(fixOf(file, form), file, 4)) << form;
        EXPECT_FALSE(codeActionCoversLine(fixOf(file, form), file, 3)) << form;
        // The line matches here, but the edit is for another file, so line numbers alone must not
        // decide.
        EXPECT_FALSE(codeActionCoversLine(fixOf("file:///p/lib/other.ts", form), file, 4)) << form << ": another file's edit";
    }
    const QVariantMap unused{{"title", "Remove all unused code"}, {"edit", QVariantMap{{"changes", QVariantMap{{file, QVariantList{
                                 QVariantMap{{"range", lineRange(4, 0, 4, 28)}, {"newText", ""}}}}}}}}};
    const QVariantList shown = codeActionsForDisplay({fixOf(file, "documentChanges"), unused}, file, 4);
    EXPECT_EQ(shown.size(), 2) << "the command's fix is listed beside the edit";
}

TEST(LspCodeActionLines, TheMenuListsPreferredThenImportsThenByTitle)
{
    const QVariantMap onSeven{{"title", "b fix"}, {"diagnostics", QVariantList{QVariantMap{{"range", lineRange(7, 0, 7, 4)}}}}};
    const QVariantList actions{onSeven,
                               QVariantMap{{"title", "A fix"}},
                               QVariantMap{{"title", "Import library 'x'"}},
                               QVariantMap{{"title", "Zed"}, {"isPreferred", true}}};
    EXPECT_EQ(codeActionsForDisplay(actions, std::nullopt, 7), QVariantList{onSeven});
    const QVariantList all = codeActionsForDisplay(actions, std::nullopt, 8);
    QStringList titles;
    for (const QVariant& action : all)
        titles.append(action.toMap().value("title").toString());
    EXPECT_EQ(titles, (QStringList{"Zed", "Import library 'x'", "A fix", "b fix"})) << "nothing on line 8: all of them";
    EXPECT_EQ(codeActionsForDisplay(actions, std::nullopt, 7, true).size(), 2);
}
