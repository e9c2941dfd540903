// Language mapping, theme ids and theme maps, and the read-only highlighter.

#include "model/ide/code_editor_theme_id.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/dart_syntax_highlighter.h"
#include "services/ide/scriv_editor_language_mapper.h"
#include "services/ide/scriv_editor_theme_mapper.h"

#include <gtest/gtest.h>

TEST(ScrivEditorLanguageMapperTest, MapsPathsToGrammarServerAndMarkup)
{
    // An empty serverId means that no language server handles the file. The markup flag is
    // separate from the grammar: README.md has the plain grammar and is still markup.
    struct Row {
        const char* path;
        HighlightGrammar grammar;
        const char* languageId;
        std::optional<QString> serverId;
        bool markup;
    };
    // Grammar, language id and server are chosen separately. A .tsx file has its own language id
    // but the TypeScript grammar, and .mjs keeps the JavaScript id while using the TypeScript
    // server. Extensions match in any case, a name ending in a dot counts as having none, and the
    // @external: prefix with an absolute path, Windows or not, does not disturb the lookup.
    const Row rows[] = {
        {"lib/main.dart", HighlightGrammar::dart(), "dart", "dart", false},
        {"src/App.tsx", HighlightGrammar::typescript(), "typescriptreact", "typescript", false},
        {"src/a.mjs", HighlightGrammar::javascript(), "javascript", "typescript", false},
        {"web/INDEX.HTML", HighlightGrammar::xml(), "html", "html", true},
        {"styles/site.scss", HighlightGrammar::css(), "scss", "css", false},
        {"pubspec.yml", HighlightGrammar::yaml(), "yaml", "yaml", false},
        {"README.md", HighlightGrammar::plain(), "plaintext", std::nullopt, true},
        {"res/icon.svg", HighlightGrammar::plain(), "plaintext", std::nullopt, true},
        {"Makefile", HighlightGrammar::plain(), "plaintext", std::nullopt, false},
        {"notes.", HighlightGrammar::plain(), "plaintext", std::nullopt, false},
        {"@external:/home/u/other/app.ts", HighlightGrammar::typescript(), "typescript", "typescript", false},
        {"@external:C:\\work\\x.json", HighlightGrammar::json(), "json", "json", false},
    };
    for (const auto& row : rows) {
        const auto d = ScrivEditorLanguageMapper::forRelativePath(QString::fromLatin1(row.path));
        EXPECT_EQ(d.language, row.grammar) << row.path;
        EXPECT_EQ(d.languageId, QString::fromLatin1(row.languageId)) << row.path;
        EXPECT_EQ(d.serverId, row.serverId) << row.path;
        EXPECT_EQ(d.isMarkupDocument, row.markup) << row.path;
    }
}

TEST(DartSyntaxHighlighterTest, ReadOnlyGrammarByPath)
{
    // This table differs from the editor mapping above and must not be merged with it: .tsx is
    // highlighted as JavaScript here and as TypeScript there. .xml has no grammar although .html
    // uses the one called xml. Backslashes and upper-case extensions are accepted.
    const std::pair<const char*, std::optional<QString>> rows[] = {
        {"a/b.tsx", "javascript"}, {"a\\b.JSX", "javascript"}, {"b.ts", "typescript"}, {"b.cts", "typescript"},
        {"b.mjs", "javascript"},   {"site.html", "xml"},       {"x.xml", std::nullopt}, {"x.svg", std::nullopt},
        {"x.md", std::nullopt},    {"main.dart", "dart"},      {"c.yml", "yaml"},       {"d.json", "json"},
    };
    for (const auto& [path, grammar] : rows)
        EXPECT_EQ(DartSyntaxHighlighter::languageForPath(QString::fromLatin1(path)), grammar) << path;
}

TEST(DartSyntaxHighlighterTest, ColoursFromThePaletteWithSharedStyles)
{
    const auto& palette = CodeEditorThemes::byId(CodeEditorThemeId::nord);
    const HighlightSpan empty = DartSyntaxHighlighter::highlight(QString(), "a.dart", palette, 13);
    EXPECT_TRUE(empty.text.isEmpty());
    EXPECT_TRUE(empty.children.isEmpty());
    // Empty input still gives a root span with the palette's code style, so a caller can draw it
    // without a special case.
    EXPECT_EQ(empty.style, palette.codeStyle());

    const HighlightSpan plain = DartSyntaxHighlighter::highlight("<a/>", "x.xml", palette, 12);
    // Without a grammar the whole text sits in the root span, and the style takes the font size
    // passed in, 12 here.
    EXPECT_EQ(plain.text, QStringLiteral("<a/>"));
    EXPECT_EQ(plain.style->fontSize, 12.0);

    const QString code = QStringLiteral("final a = 1;\n// c\n.x { color: red }");
    const HighlightSpan dart = DartSyntaxHighlighter::highlight(code, "lib/a.dart", palette, 13);
    // Joining the pieces must give back the input exactly, including line breaks and the CSS-like
    // last line that is not valid Dart.
    EXPECT_EQ(dart.plainText(), code);
    ASSERT_FALSE(dart.children.isEmpty());
    EXPECT_EQ(dart.children[0].text, QStringLiteral("final"));
    EXPECT_EQ(dart.children[0].style->color, palette.keywordColor);

    // A scope the palette does not list is drawn in the root colour; a child
    // without a scope takes its parent's.
    DartSyntaxHighlighter::Node unknown{QStringLiteral("selector-class"), QStringLiteral(".x"), {}};
    // Nodes are built by hand here to reach cases that depend on the scope alone, without relying
    // on what the grammar produces.
    EXPECT_EQ(DartSyntaxHighlighter::spanFromNode(unknown, palette, 13)[0].style->color, palette.foreground);
    DartSyntaxHighlighter::Node parent{QStringLiteral("string"), std::nullopt, {{std::nullopt, QStringLiteral("s"), {}}}};
    // The child has no scope of its own, so the string colour can only come from its parent.
    EXPECT_EQ(DartSyntaxHighlighter::spanFromNode(parent, palette, 13)[0].style->color, palette.stringColor);

    // A comment that opens on one line of a snippet colours the next ones.
    const HighlightSpan commented =
        DartSyntaxHighlighter::highlight(QStringLiteral("/* a\nfinal b\n*/ final"), "a.dart", palette, 13);
    // A span may carry no style, so the colour is kept as an optional and a missing one cannot be
    // mistaken for a colour.
    QList<std::pair<QString, std::optional<quint32>>> pieces;
    for (const HighlightSpan& child : commented.children)
        pieces.append({child.text, child.style ? child.style->color : std::nullopt});
    // Fatal, because fixed positions are read below.
    ASSERT_GE(pieces.size(), 4);
    EXPECT_EQ(pieces[0], std::pair(QStringLiteral("/* a"), std::optional<quint32>(palette.commentColor)));
    // The line break takes position 1, so the second line is at position 2. Its "final" would be a
    // keyword if each line were parsed alone. The comment colour shows that the open comment
    // carries over, and the last piece shows that it ends at the closing mark.
    EXPECT_EQ(pieces[2], std::pair(QStringLiteral("final b"), std::optional<quint32>(palette.commentColor)));
    EXPECT_EQ(pieces.last(), std::pair(QStringLiteral("final"), std::optional<quint32>(palette.keywordColor)));

    // Thousands of lines share one style per colour.
    const int before = DartSyntaxHighlighter::cachedStyleCount();
    QString many;
    for (int i = 0; i < 2000; ++i)
        many += QStringLiteral("final v%1 = 'x';\n").arg(i);
    DartSyntaxHighlighter::highlight(many, "a.dart", palette, 13);
    // The cache outlives a single call and already holds styles from the highlighting above, so
    // only the growth is measured. 2000 lines may add at most four styles, which rules out one
    // style per line or per span.
    EXPECT_LE(DartSyntaxHighlighter::cachedStyleCount() - before, 4);
}

TEST(CodeEditorThemesTest, IdsFallBackToOrvane)
{
    // Stored ids are matched exactly, case included, so "Dracula" is unknown while "dracula" is
    // found. Empty, absent and unknown values all end at the default, so an old or damaged setting
    // still gives a usable theme.
    const std::pair<std::optional<QString>, CodeEditorThemeId> rows[] = {
        {QStringLiteral("dracula"), CodeEditorThemeId::dracula},
        {QStringLiteral("github_light"), CodeEditorThemeId::githubLight},
        {QStringLiteral("Dracula"), CodeEditorThemeId::orvane},
        {QString(), CodeEditorThemeId::orvane},
        {std::nullopt, CodeEditorThemeId::orvane},
        {QStringLiteral("solarized"), CodeEditorThemeId::orvane},
    };
    for (const auto& [text, id] : rows)
        EXPECT_EQ(CodeEditorThemeIds::fromStorageId(text), id) << text.value_or("<none>").toStdString();
    ASSERT_EQ(CodeEditorThemes::all().size(), 11);
    // Each id must find the palette that carries the same id. An id added without its palette
    // fails here.
    for (const auto id : CodeEditorThemeIds::all())
        EXPECT_EQ(CodeEditorThemes::byId(id).id, id);
    // The label shown to users is independent of the id, so it cannot serve as the stored value.
    EXPECT_EQ(CodeEditorThemeIds::label(CodeEditorThemeId::oneDarkPro), QStringLiteral("Slate"));
    EXPECT_EQ(CodeEditorThemes::byId(CodeEditorThemeId::githubLight).background, 0xFFFFFFFFu);
    EXPECT_EQ(CodeEditorThemes::byId(CodeEditorThemeId::orvane).selectionColor, 0x33A8C0D8u);
}

TEST(CodeEditorThemesTest, ThemeMapOrderRootBackgroundAndScrollbarLabel)
{
    // The list is compared in order, so moving a key in the mapper fails as surely as dropping
    // one.
    const QStringList expectedKeys{
        "root", "keyword", "built_in", "literal", "type", "title", "title.class", "title.class.inherited",
        "title.function", "class", "function", "string", "regexp", "number", "comment", "meta", "meta-keyword",
        "params", "parameter", "attr", "attribute", "variable", "variable.language", "name", "symbol",
        "punctuation", "operator", "subst", "doctag", "section", "bullet", "selector-tag", "selector-id",
        "property", "tag", "annotation"};
    // Going through all palettes means that a newly added one is held to the same rules without a
    // change here.
    for (const auto& palette : CodeEditorThemes::all()) {
        const EditorTheme theme = ScrivEditorThemeMapper::buildEditorTheme(palette);
        ASSERT_EQ(theme.keys(), expectedKeys);
        for (const QString& key : theme.keys()) {
            // The key comes from the theme's own list, so the lookup finds an entry and the
            // pointer can be used directly.
            const EditorTextStyle* style = theme.find(key);
            // Only root may set a background. The comparison checks both directions: root must
            // have one and the other keys must not.
            EXPECT_EQ(style->backgroundColor.has_value(), key == QLatin1String("root")) << key.toStdString();
            EXPECT_EQ(style->fontFamily, QStringLiteral("JetBrains Mono"));
            EXPECT_EQ(style->height, 1.65);
        }
        EXPECT_EQ(theme.find("root")->backgroundColor, palette.background);
        EXPECT_EQ(theme.find("root")->color, palette.foreground);
        // The palette has no separate colour checked for tags: they share the keyword colour, so
        // changing that one recolours both.
        EXPECT_EQ(theme.find("tag")->color, palette.keywordColor);
        const ScrollbarDecoration decoration = ScrivEditorThemeMapper::scrollbarDecoration(palette);
        // Line numbers take their colour from the palette, while the weight and margin below are
        // the same for every theme.
        EXPECT_EQ(decoration.lineNumberTextStyle.color, palette.lineNumberColor);
        EXPECT_EQ(decoration.lineNumberTextStyle.weight, 600);
        EXPECT_EQ(decoration.crossAxisMargin, 3.0);
    }
}
