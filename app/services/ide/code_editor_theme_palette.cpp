/*
 * Holds the editor themes' colours as one table and turns it into palettes. Rows are colour fields
 * and columns are themes, so makePalettes walks the columns and writes each row's value through a
 * member pointer. The list is built once, on the first call of CodeEditorThemes::all, and byId
 * hands out references into it. From a finished palette, syntaxColors maps scope names to colours
 * and codeStyle fills a text style. Column order must match CodeEditorThemeIds::all, since nothing
 * else ties a colour to its theme.
 */
#include "services/ide/code_editor_theme_palette.h"

namespace {

// One row per colour field, one column per theme in the order of the ids.
struct ColorRow {
    // A pointer to a member, so one loop can fill differently named fields. It fits only quint32
    // fields of the palette.
    quint32 CodeEditorThemePalette::*field;
    // The size has to equal the number of theme ids. A row with too few values still compiles and
    // fills the rest with 0, so a forgotten value shows up as colour 0 in the last themes, not as
    // a build error.
    quint32 values[11];
};

// Every quint32 field of the palette has a row here; a new field without one would stay 0 in all
// themes. Row order doesn't matter, column order does: moving an id in CodeEditorThemeIds::all
// without moving the column in each row gives a theme the colours of another.
const ColorRow colorRows[] = {
    {&CodeEditorThemePalette::background,
     {0xFF1A1A26u, 0xFF1E2128u, 0xFF1A1B1Eu, 0xFF282A36u, 0xFF272822u, 0xFF0D1117u,
      0xFF1A1B26u, 0xFF2E3440u, 0xFF282828u, 0xFF002B36u, 0xFFFFFFFFu}},
    {&CodeEditorThemePalette::gutterBackground,
     {0xFF242736u, 0xFF1E2128u, 0xFF1A1B1Eu, 0xFF282A36u, 0xFF272822u, 0xFF0D1117u,
      0xFF1A1B26u, 0xFF2E3440u, 0xFF282828u, 0xFF002B36u, 0xFFF6F8FAu}},
    {&CodeEditorThemePalette::lineNumberColor,
     {0x99D5D2D0u, 0xFF636D83u, 0xFF6B6E76u, 0xFF6272A4u, 0xFF75715Eu, 0xFF6E7681u,
      0xFF565F89u, 0xFF4C566Au, 0xFF928374u, 0xFF586E75u, 0xFF8C959Fu}},
    {&CodeEditorThemePalette::activeLineNumberColor,
     {0xCCD5D2D0u, 0xFFABB2BFu, 0xFFD4D4D4u, 0xFFF8F8F2u, 0xFFF8F8F2u, 0xFFC9D1D9u,
      0xFFA9B1D6u, 0xFFD8DEE9u, 0xFFEBDBB2u, 0xFF839496u, 0xFF24292Fu}},
    {&CodeEditorThemePalette::selectionColor,
     {0x33A8C0D8u, 0x33455A88u, 0x334A5A66u, 0x33444475u, 0x33494942u, 0x332F81F7u,
      0x333B4261u, 0x334C566Au, 0x33504C4Au, 0x332C5F6Au, 0x3396C2F8u}},
    {&CodeEditorThemePalette::caretColor,
     {0xFFF26623u, 0xFF528BFFu, 0xFFD4D4D4u, 0xFFF8F8F0u, 0xFFF8F8F0u, 0xFF58A6FFu,
      0xFFC0CAF5u, 0xFFD8DEE9u, 0xFFEBDBB2u, 0xFF839496u, 0xFF0969DAu}},
    {&CodeEditorThemePalette::diagnosticLineNumberColor,
     {0xFFF26623u, 0xFFE06C75u, 0xFFE06B6Bu, 0xFFFF5555u, 0xFFF92672u, 0xFFFF7B72u,
      0xFFF7768Eu, 0xFFBF616Au, 0xFFFB4934u, 0xFFDC322Fu, 0xFFCF222Eu}},
    {&CodeEditorThemePalette::foreground,
     {0xCCD5D2D0u, 0xFFABB2BFu, 0xFFD4D4D4u, 0xFFF8F8F2u, 0xFFF8F8F2u, 0xFFC9D1D9u,
      0xFFA9B1D6u, 0xFFD8DEE9u, 0xFFEBDBB2u, 0xFF839496u, 0xFF24292Fu}},
    {&CodeEditorThemePalette::keywordColor,
     {0xFFF26623u, 0xFFC678DDu, 0xFFD97B6Bu, 0xFFFF79C6u, 0xFFF92672u, 0xFFFF7B72u,
      0xFFBB9AF7u, 0xFF81A1C1u, 0xFFFB4934u, 0xFF859900u, 0xFFCF222Eu}},
    {&CodeEditorThemePalette::literalColor,
     {0xFF7FD4E8u, 0xFF56B6C2u, 0xFF6CB6FFu, 0xFF8BE9FDu, 0xFFAE81FFu, 0xFF79C0FFu,
      0xFF7DCFFFu, 0xFF8FBCBBu, 0xFF8EC07Cu, 0xFF2AA198u, 0xFF0550AEu}},
    {&CodeEditorThemePalette::stringColor,
     {0xFFA8D89Au, 0xFF98C379u, 0xFF9DB982u, 0xFFF1FA8Cu, 0xFFE6DB74u, 0xFFA5D6FFu,
      0xFF9ECE6Au, 0xFFA3BE8Cu, 0xFFB8BB26u, 0xFF2AA198u, 0xFF0A3069u}},
    {&CodeEditorThemePalette::numberColor,
     {0xFFF7951Fu, 0xFFD19A66u, 0xFFD9A76Au, 0xFFBD93F9u, 0xFFAE81FFu, 0xFFA5D6FFu,
      0xFFFF9E64u, 0xFFB48EADu, 0xFFD3869Bu, 0xFFD33682u, 0xFF0550AEu}},
    {&CodeEditorThemePalette::functionColor,
     {0xFF7CB8F0u, 0xFF61AFEFu, 0xFF6CB6FFu, 0xFF50FA7Bu, 0xFFA6E22Eu, 0xFFD2A8FFu,
      0xFF7AA2F7u, 0xFF88C0D0u, 0xFF83A598u, 0xFF268BD2u, 0xFF8250DFu}},
    {&CodeEditorThemePalette::metaColor,
     {0xFFC8E088u, 0xFFD19A66u, 0xFFBFD084u, 0xFFBD93F9u, 0xFFAE81FFu, 0xFFFFA657u,
      0xFFFF9E64u, 0xFFD08770u, 0xFFFE8019u, 0xFFB58900u, 0xFF953800u}},
    {&CodeEditorThemePalette::operatorColor,
     {0xFFB8BCC8u, 0xFF56B6C2u, 0xFFD4D4D4u, 0xFFFF79C6u, 0xFFF92672u, 0xFFFF7B72u,
      0xFF89DDFFu, 0xFF81A1C1u, 0xFFFB4934u, 0xFF859900u, 0xFFCF222Eu}},
    {&CodeEditorThemePalette::builtInColor,
     {0xFFFFD48Au, 0xFFE5C07Bu, 0xFFDDBC9Bu, 0xFF8BE9FDu, 0xFF66D9EFu, 0xFFFFA657u,
      0xFF2AC3DEu, 0xFF8FBCBBu, 0xFFFE8019u, 0xFFB58900u, 0xFF953800u}},
    {&CodeEditorThemePalette::titleColor,
     {0xFFFFD48Au, 0xFFE5C07Bu, 0xFFDDBC9Bu, 0xFF8BE9FDu, 0xFF66D9EFu, 0xFFFFA657u,
      0xFF2AC3DEu, 0xFF8FBCBBu, 0xFFFE8019u, 0xFFB58900u, 0xFF953800u}},
    {&CodeEditorThemePalette::commentColor,
     {0xFF7A8499u, 0xFF5C6370u, 0xFF6E7A6Eu, 0xFF6272A4u, 0xFF75715Eu, 0xFF8B949Eu,
      0xFF565F89u, 0xFF616E88u, 0xFF928374u, 0xFF586E75u, 0xFF6E7781u}},
    {&CodeEditorThemePalette::punctuationColor,
     {0xFF9DA3B4u, 0xFFABB2BFu, 0xFFD4D4D4u, 0xFFF8F8F2u, 0xFFF8F8F2u, 0xFFC9D1D9u,
      0xFFA9B1D6u, 0xFFECEFF4u, 0xFFEBDBB2u, 0xFF93A1A1u, 0xFF24292Fu}},
    {&CodeEditorThemePalette::parameterColor,
     {0xFFF2B8A0u, 0xFFE06C75u, 0xFFD7AEFBu, 0xFFFFB86Cu, 0xFFFD971Fu, 0xFFFFE66Du,
      0xFFE0AF68u, 0xFFD8DEE9u, 0xFFEBDBB2u, 0xFF839496u, 0xFF24292Fu}},
    {&CodeEditorThemePalette::attributeColor,
     {0xFFD8B4FEu, 0xFFE06C75u, 0xFFD7AEFBu, 0xFFF8F8F2u, 0xFFF8F8F2u, 0xFFC9D1D9u,
      0xFFC0CAF5u, 0xFFD8DEE9u, 0xFFEBDBB2u, 0xFF839496u, 0xFF24292Fu}},
    {&CodeEditorThemePalette::diffAddedBackground,
     {0x332EA043u, 0x332EA043u, 0x339DB982u, 0x3350FA7Bu, 0x33A6E22Eu, 0x332EA043u,
      0x339ECE6Au, 0x33A3BE8Cu, 0x33B8BB26u, 0x33859900u, 0x332DA44Eu}},
    {&CodeEditorThemePalette::diffAddedColor,
     {0xFF3FB950u, 0xFF3FB950u, 0xFF9DB982u, 0xFF50FA7Bu, 0xFFA6E22Eu, 0xFF3FB950u,
      0xFF9ECE6Au, 0xFFA3BE8Cu, 0xFFB8BB26u, 0xFF859900u, 0xFF1A7F37u}},
    {&CodeEditorThemePalette::diffAddedHighlight,
     {0x663FB950u, 0x663FB950u, 0x669DB982u, 0x6650FA7Bu, 0x66A6E22Eu, 0x663FB950u,
      0x669ECE6Au, 0x66A3BE8Cu, 0x66B8BB26u, 0x66859900u, 0x4D2DA44Eu}},
    {&CodeEditorThemePalette::diffRemovedBackground,
     {0x33F85149u, 0x33F85149u, 0x33D97B6Bu, 0x33FF5555u, 0x33F92672u, 0x33F85149u,
      0x33F7768Eu, 0x33BF616Au, 0x33FB4934u, 0x33DC322Fu, 0x33FF8182u}},
    {&CodeEditorThemePalette::diffRemovedColor,
     {0xFFFF7B72u, 0xFFFF7B72u, 0xFFD97B6Bu, 0xFFFF5555u, 0xFFF92672u, 0xFFFF7B72u,
      0xFFF7768Eu, 0xFFBF616Au, 0xFFFB4934u, 0xFFDC322Fu, 0xFFCF222Eu}},
    {&CodeEditorThemePalette::diffRemovedHighlight,
     {0x66F85149u, 0x66F85149u, 0x66D97B6Bu, 0x66FF5555u, 0x66F92672u, 0x66F85149u,
      0x66F7768Eu, 0x66BF616Au, 0x66FB4934u, 0x66DC322Fu, 0x4DFF8182u}},
};

// Transposes the table into one palette per theme id. Column 0 of the background row, 0xFF1A1A26,
// goes to the first id's palette and column 10, 0xFFFFFFFF, to the eleventh's.
QList<CodeEditorThemePalette> makePalettes()
{
    QList<CodeEditorThemePalette> out;
    const QList<CodeEditorThemeId>& ids = CodeEditorThemeIds::all();
    // The bound is the number of ids, not the width of the rows, so a twelfth id needs a wider
    // values array and a twelfth value in each row first; otherwise the read below runs past the
    // array.
    for (int column = 0; column < ids.size(); ++column) {
        CodeEditorThemePalette palette;
        // Id and colours are taken with the same column index, which is what binds them together.
        // Font size, line height and family are static members and need no filling.
        palette.id = ids[column];
        for (const auto& row : colorRows)
            palette.*row.field = row.values[column];
        out.append(palette);
    }
    return out;
}

} // namespace

// Several scopes share a field, so changing one colour can recolour many: keywordColor also serves
// "meta-keyword", "variable.language" and "tag". No scope name occurs twice. The more specific
// name may differ from its parent, as "title" takes titleColor but "title.function" takes
// functionColor. The colours of gutter, caret, selection and diff are not scopes and are read from
// the fields. The table gives builtInColor and titleColor equal values in each theme, so "type"
// and "class" look alike until one of those rows is changed.
QList<std::pair<QString, quint32>> CodeEditorThemePalette::syntaxColors() const
{
    return {
        {QStringLiteral("root"), foreground},
        {QStringLiteral("keyword"), keywordColor},
        {QStringLiteral("built_in"), builtInColor},
        {QStringLiteral("literal"), literalColor},
        {QStringLiteral("type"), builtInColor},
        {QStringLiteral("title"), titleColor},
        {QStringLiteral("title.class"), titleColor},
        {QStringLiteral("title.class.inherited"), titleColor},
        {QStringLiteral("title.function"), functionColor},
        {QStringLiteral("class"), titleColor},
        {QStringLiteral("function"), functionColor},
        {QStringLiteral("string"), stringColor},
        {QStringLiteral("regexp"), stringColor},
        {QStringLiteral("number"), numberColor},
        {QStringLiteral("comment"), commentColor},
        {QStringLiteral("meta"), metaColor},
        {QStringLiteral("meta-keyword"), keywordColor},
        {QStringLiteral("params"), parameterColor},
        {QStringLiteral("parameter"), parameterColor},
        {QStringLiteral("attr"), attributeColor},
        {QStringLiteral("attribute"), attributeColor},
        {QStringLiteral("variable"), attributeColor},
        {QStringLiteral("variable.language"), keywordColor},
        {QStringLiteral("name"), functionColor},
        {QStringLiteral("symbol"), punctuationColor},
        {QStringLiteral("punctuation"), punctuationColor},
        {QStringLiteral("operator"), operatorColor},
        {QStringLiteral("subst"), foreground},
        {QStringLiteral("doctag"), commentColor},
        {QStringLiteral("section"), functionColor},
        {QStringLiteral("bullet"), functionColor},
        {QStringLiteral("selector-tag"), builtInColor},
        {QStringLiteral("selector-id"), functionColor},
        {QStringLiteral("property"), attributeColor},
        {QStringLiteral("tag"), keywordColor},
        {QStringLiteral("annotation"), metaColor},
    };
}

// Of the palette's own colours only foreground goes in; the other values are the same for all
// themes. Members not set here keep the defaults of EditorTextStyle.
EditorTextStyle CodeEditorThemePalette::codeStyle() const
{
    EditorTextStyle style;
    style.color = foreground;
    style.fontSize = fontSize;
    style.letterSpacing = 0.0;
    // The factor 1.65 is handed on as it is, not multiplied by the font size of 13.
    style.height = lineHeight;
    style.fontFamily = QString::fromLatin1(fontFamily);
    return style;
}

namespace CodeEditorThemes {

const QList<CodeEditorThemePalette>& all()
{
    // A function-local static is built on first use, and the language guards that first build
    // against concurrent callers. The list then lives until the program ends and is never changed
    // here, so references to its palettes can be kept.
    static const QList<CodeEditorThemePalette> palettes = makePalettes();
    return palettes;
}

const CodeEditorThemePalette& byId(CodeEditorThemeId id)
{
    // The loop variable must stay a reference: with a copy, the returned reference would point to
    // a local that is gone after the return.
    for (const auto& palette : all())
        if (palette.id == id)
            return palette;
    // Falls back to the palette of the first id in CodeEditorThemeIds::all. The header promises
    // orvane for an unmatched id, so that id has to stay first there, and its colours in column 0.
    return all().front();
}

} // namespace CodeEditorThemes
