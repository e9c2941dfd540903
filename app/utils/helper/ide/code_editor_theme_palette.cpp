/*
 * Builds the editor's colour themes once and hands out references to them. The local makePalettes
 * fills one CodeEditorThemePalette per theme; CodeEditorThemes::all keeps the finished list until
 * the program exits, and byId searches it, falling back to the first entry. From a chosen palette,
 * syntaxColors derives the colour for each highlighter scope name and codeStyle the base text
 * style, both worked out afresh per call from the palette's fields. Nothing alters the list after
 * it is built, so the order of themes and the uniqueness of their ids are what an edit has to
 * preserve.
 */
#include "utils/helper/ide/code_editor_theme_palette.h"

namespace {

// Colours are 32-bit values with opacity in the top byte, then red, green and blue, as in Qt's
// QRgb: 0xFF is opaque, 0x33 is 51 of 255, or 20%. Each theme has its own block and a fresh p, so
// a colour left out of one theme can't leak in from the theme before it. The font fields that
// codeStyle reads are not assigned here and so don't vary by theme.
QList<CodeEditorThemePalette> makePalettes()
{
    QList<CodeEditorThemePalette> out;
    {
        CodeEditorThemePalette p;
        // This theme has to stay first: byId returns the front of the list for an id it can't
        // find, so moving another block above this one changes the fallback theme.
        p.id = CodeEditorThemeId::orvane;
        p.background = 0xFF1A1A26u;
        p.gutterBackground = 0xFF242736u;
        // Both line number colours share one RGB value and differ in opacity alone: 0x99 is 60%,
        // 0xCC is 80%. Drawn over the gutter, the red channel of an inactive number comes to about
        // 213 * 0.6 + 36 * 0.4 = 142, so a change of gutterBackground also shifts how the numbers
        // look.
        p.lineNumberColor = 0x99D5D2D0u;
        p.activeLineNumberColor = 0xCCD5D2D0u;
        p.selectionColor = 0x33A8C0D8u;
        p.caretColor = 0xFFF26623u;
        p.diagnosticLineNumberColor = 0xFFF26623u;
        // Normal text is translucent in this theme, unlike the opaque foreground of the others.
        // Over the background its red channel comes to about 213 * 0.8 + 26 * 0.2 = 176, not 213.
        p.foreground = 0xCCD5D2D0u;
        p.keywordColor = 0xFFF26623u;
        p.literalColor = 0xFF7FD4E8u;
        p.stringColor = 0xFFA8D89Au;
        p.numberColor = 0xFFF7951Fu;
        p.functionColor = 0xFF7CB8F0u;
        p.metaColor = 0xFFC8E088u;
        p.operatorColor = 0xFFB8BCC8u;
        // builtInColor and titleColor hold the same value in every theme of this list.
        // syntaxColors gives the first to "type" and the second to "class", so changing one
        // without the other makes those two scopes differ on screen.
        p.builtInColor = 0xFFFFD48Au;
        p.titleColor = 0xFFFFD48Au;
        p.commentColor = 0xFF7A8499u;
        p.punctuationColor = 0xFF9DA3B4u;
        p.parameterColor = 0xFFF2B8A0u;
        p.attributeColor = 0xFFD8B4FEu;
        // The diff colours come in threes: a 20% background tint, an opaque text colour and a
        // stronger highlight at 40% (0x66 is 102 of 255). The tints must stay translucent, or they
        // would cover what is painted beneath them.
        p.diffAddedBackground = 0x332EA043u;
        p.diffAddedColor = 0xFF3FB950u;
        p.diffAddedHighlight = 0x663FB950u;
        p.diffRemovedBackground = 0x33F85149u;
        p.diffRemovedColor = 0xFFFF7B72u;
        p.diffRemovedHighlight = 0x66F85149u;
        out.append(p);
    }
    {
        CodeEditorThemePalette p;
        p.id = CodeEditorThemeId::oneDarkPro;
        p.background = 0xFF1E2128u;
        p.gutterBackground = 0xFF1E2128u;
        p.lineNumberColor = 0xFF636D83u;
        p.activeLineNumberColor = 0xFFABB2BFu;
        p.selectionColor = 0x33455A88u;
        p.caretColor = 0xFF528BFFu;
        p.diagnosticLineNumberColor = 0xFFE06C75u;
        p.foreground = 0xFFABB2BFu;
        p.keywordColor = 0xFFC678DDu;
        p.literalColor = 0xFF56B6C2u;
        p.stringColor = 0xFF98C379u;
        p.numberColor = 0xFFD19A66u;
        p.functionColor = 0xFF61AFEFu;
        p.metaColor = 0xFFD19A66u;
        p.operatorColor = 0xFF56B6C2u;
        p.builtInColor = 0xFFE5C07Bu;
        p.titleColor = 0xFFE5C07Bu;
        p.commentColor = 0xFF5C6370u;
        p.punctuationColor = 0xFFABB2BFu;
        // Parameters, attributes and diagnostic line numbers share one red here, so a parameter
        // can't be told from an attribute by colour.
        p.parameterColor = 0xFFE06C75u;
        p.attributeColor = 0xFFE06C75u;
        // These six diff values are the same as in the orvane and githubDark blocks. They are
        // written out in each, so a change meant for all three has to be made three times.
        p.diffAddedBackground = 0x332EA043u;
        p.diffAddedColor = 0xFF3FB950u;
        p.diffAddedHighlight = 0x663FB950u;
        p.diffRemovedBackground = 0x33F85149u;
        p.diffRemovedColor = 0xFFFF7B72u;
        p.diffRemovedHighlight = 0x66F85149u;
        out.append(p);
    }
    {
        CodeEditorThemePalette p;
        p.id = CodeEditorThemeId::warmDark;
        p.background = 0xFF1A1B1Eu;
        p.gutterBackground = 0xFF1A1B1Eu;
        p.lineNumberColor = 0xFF6B6E76u;
        p.activeLineNumberColor = 0xFFD4D4D4u;
        p.selectionColor = 0x334A5A66u;
        p.caretColor = 0xFFD4D4D4u;
        p.diagnosticLineNumberColor = 0xFFE06B6Bu;
        p.foreground = 0xFFD4D4D4u;
        p.keywordColor = 0xFFD97B6Bu;
        p.literalColor = 0xFF6CB6FFu;
        p.stringColor = 0xFF9DB982u;
        p.numberColor = 0xFFD9A76Au;
        p.functionColor = 0xFF6CB6FFu;
        p.metaColor = 0xFFBFD084u;
        p.operatorColor = 0xFFD4D4D4u;
        p.builtInColor = 0xFFDDBC9Bu;
        p.titleColor = 0xFFDDBC9Bu;
        p.commentColor = 0xFF6E7A6Eu;
        p.punctuationColor = 0xFFD4D4D4u;
        p.parameterColor = 0xFFD7AEFBu;
        p.attributeColor = 0xFFD7AEFBu;
        // The diff colours reuse this theme's stringColor for additions and keywordColor for
        // removals, with only the opacity changed. Nothing links the fields, so a new string or
        // keyword colour has to be repeated here by hand.
        p.diffAddedBackground = 0x339DB982u;
        p.diffAddedColor = 0xFF9DB982u;
        p.diffAddedHighlight = 0x669DB982u;
        p.diffRemovedBackground = 0x33D97B6Bu;
        p.diffRemovedColor = 0xFFD97B6Bu;
        p.diffRemovedHighlight = 0x66D97B6Bu;
        out.append(p);
    }
    {
        CodeEditorThemePalette p;
        p.id = CodeEditorThemeId::dracula;
        p.background = 0xFF282A36u;
        p.gutterBackground = 0xFF282A36u;
        p.lineNumberColor = 0xFF6272A4u;
        p.activeLineNumberColor = 0xFFF8F8F2u;
        p.selectionColor = 0x33444475u;
        // The caret is not quite the foreground: its blue channel is 0xF0 where the text has 0xF2.
        p.caretColor = 0xFFF8F8F0u;
        p.diagnosticLineNumberColor = 0xFFFF5555u;
        p.foreground = 0xFFF8F8F2u;
        p.keywordColor = 0xFFFF79C6u;
        p.literalColor = 0xFF8BE9FDu;
        p.stringColor = 0xFFF1FA8Cu;
        p.numberColor = 0xFFBD93F9u;
        p.functionColor = 0xFF50FA7Bu;
        p.metaColor = 0xFFBD93F9u;
        p.operatorColor = 0xFFFF79C6u;
        p.builtInColor = 0xFF8BE9FDu;
        p.titleColor = 0xFF8BE9FDu;
        p.commentColor = 0xFF6272A4u;
        p.punctuationColor = 0xFFF8F8F2u;
        p.parameterColor = 0xFFFFB86Cu;
        p.attributeColor = 0xFFF8F8F2u;
        // Additions take the RGB of functionColor, and removals that of diagnosticLineNumberColor.
        // Over this background the green channel of the added tint comes to 250 * 0.2 + 42 * 0.8 =
        // 84, and that of the highlight to 250 * 0.4 + 42 * 0.6 = 125, which is how the highlight
        // stands out from the rest of its line.
        p.diffAddedBackground = 0x3350FA7Bu;
        p.diffAddedColor = 0xFF50FA7Bu;
        p.diffAddedHighlight = 0x6650FA7Bu;
        p.diffRemovedBackground = 0x33FF5555u;
        p.diffRemovedColor = 0xFFFF5555u;
        p.diffRemovedHighlight = 0x66FF5555u;
        out.append(p);
    }
    {
        CodeEditorThemePalette p;
        p.id = CodeEditorThemeId::monokai;
        p.background = 0xFF272822u;
        p.gutterBackground = 0xFF272822u;
        p.lineNumberColor = 0xFF75715Eu;
        p.activeLineNumberColor = 0xFFF8F8F2u;
        p.selectionColor = 0x33494942u;
        p.caretColor = 0xFFF8F8F0u;
        p.diagnosticLineNumberColor = 0xFFF92672u;
        p.foreground = 0xFFF8F8F2u;
        // One pink serves keywords, operators, diagnostic line numbers and removed diff text, so
        // changing it in one field alone splits a group that now matches.
        p.keywordColor = 0xFFF92672u;
        p.literalColor = 0xFFAE81FFu;
        p.stringColor = 0xFFE6DB74u;
        p.numberColor = 0xFFAE81FFu;
        p.functionColor = 0xFFA6E22Eu;
        p.metaColor = 0xFFAE81FFu;
        p.operatorColor = 0xFFF92672u;
        p.builtInColor = 0xFF66D9EFu;
        p.titleColor = 0xFF66D9EFu;
        p.commentColor = 0xFF75715Eu;
        p.punctuationColor = 0xFFF8F8F2u;
        p.parameterColor = 0xFFFD971Fu;
        p.attributeColor = 0xFFF8F8F2u;
        p.diffAddedBackground = 0x33A6E22Eu;
        p.diffAddedColor = 0xFFA6E22Eu;
        p.diffAddedHighlight = 0x66A6E22Eu;
        p.diffRemovedBackground = 0x33F92672u;
        p.diffRemovedColor = 0xFFF92672u;
        p.diffRemovedHighlight = 0x66F92672u;
        out.append(p);
    }
    {
        CodeEditorThemePalette p;
        p.id = CodeEditorThemeId::githubDark;
        p.background = 0xFF0D1117u;
        p.gutterBackground = 0xFF0D1117u;
        p.lineNumberColor = 0xFF6E7681u;
        p.activeLineNumberColor = 0xFFC9D1D9u;
        p.selectionColor = 0x332F81F7u;
        p.caretColor = 0xFF58A6FFu;
        p.diagnosticLineNumberColor = 0xFFFF7B72u;
        p.foreground = 0xFFC9D1D9u;
        p.keywordColor = 0xFFFF7B72u;
        p.literalColor = 0xFF79C0FFu;
        // Strings and numbers look alike in this theme, while literalColor is a separate, deeper
        // blue.
        p.stringColor = 0xFFA5D6FFu;
        p.numberColor = 0xFFA5D6FFu;
        p.functionColor = 0xFFD2A8FFu;
        p.metaColor = 0xFFFFA657u;
        p.operatorColor = 0xFFFF7B72u;
        p.builtInColor = 0xFFFFA657u;
        p.titleColor = 0xFFFFA657u;
        p.commentColor = 0xFF8B949Eu;
        p.punctuationColor = 0xFFC9D1D9u;
        p.parameterColor = 0xFFFFE66Du;
        p.attributeColor = 0xFFC9D1D9u;
        p.diffAddedBackground = 0x332EA043u;
        p.diffAddedColor = 0xFF3FB950u;
        p.diffAddedHighlight = 0x663FB950u;
        p.diffRemovedBackground = 0x33F85149u;
        p.diffRemovedColor = 0xFFFF7B72u;
        p.diffRemovedHighlight = 0x66F85149u;
        out.append(p);
    }
    {
        CodeEditorThemePalette p;
        p.id = CodeEditorThemeId::tokyoNight;
        p.background = 0xFF1A1B26u;
        p.gutterBackground = 0xFF1A1B26u;
        p.lineNumberColor = 0xFF565F89u;
        p.activeLineNumberColor = 0xFFA9B1D6u;
        p.selectionColor = 0x333B4261u;
        p.caretColor = 0xFFC0CAF5u;
        p.diagnosticLineNumberColor = 0xFFF7768Eu;
        p.foreground = 0xFFA9B1D6u;
        p.keywordColor = 0xFFBB9AF7u;
        p.literalColor = 0xFF7DCFFFu;
        p.stringColor = 0xFF9ECE6Au;
        p.numberColor = 0xFFFF9E64u;
        p.functionColor = 0xFF7AA2F7u;
        p.metaColor = 0xFFFF9E64u;
        p.operatorColor = 0xFF89DDFFu;
        p.builtInColor = 0xFF2AC3DEu;
        p.titleColor = 0xFF2AC3DEu;
        p.commentColor = 0xFF565F89u;
        p.punctuationColor = 0xFFA9B1D6u;
        p.parameterColor = 0xFFE0AF68u;
        // Attributes take the caret's colour, which is lighter than the foreground, so they still
        // stand apart from plain text.
        p.attributeColor = 0xFFC0CAF5u;
        p.diffAddedBackground = 0x339ECE6Au;
        p.diffAddedColor = 0xFF9ECE6Au;
        p.diffAddedHighlight = 0x669ECE6Au;
        p.diffRemovedBackground = 0x33F7768Eu;
        p.diffRemovedColor = 0xFFF7768Eu;
        p.diffRemovedHighlight = 0x66F7768Eu;
        out.append(p);
    }
    {
        CodeEditorThemePalette p;
        p.id = CodeEditorThemeId::nord;
        p.background = 0xFF2E3440u;
        p.gutterBackground = 0xFF2E3440u;
        p.lineNumberColor = 0xFF4C566Au;
        p.activeLineNumberColor = 0xFFD8DEE9u;
        // Same RGB as the inactive line numbers, at 20% opacity.
        p.selectionColor = 0x334C566Au;
        p.caretColor = 0xFFD8DEE9u;
        p.diagnosticLineNumberColor = 0xFFBF616Au;
        p.foreground = 0xFFD8DEE9u;
        p.keywordColor = 0xFF81A1C1u;
        p.literalColor = 0xFF8FBCBBu;
        p.stringColor = 0xFFA3BE8Cu;
        p.numberColor = 0xFFB48EADu;
        p.functionColor = 0xFF88C0D0u;
        p.metaColor = 0xFFD08770u;
        p.operatorColor = 0xFF81A1C1u;
        p.builtInColor = 0xFF8FBCBBu;
        p.titleColor = 0xFF8FBCBBu;
        p.commentColor = 0xFF616E88u;
        // Punctuation is brighter than the foreground here, whereas parameters and attributes are
        // identical to it and so look like plain text.
        p.punctuationColor = 0xFFECEFF4u;
        p.parameterColor = 0xFFD8DEE9u;
        p.attributeColor = 0xFFD8DEE9u;
        p.diffAddedBackground = 0x33A3BE8Cu;
        p.diffAddedColor = 0xFFA3BE8Cu;
        p.diffAddedHighlight = 0x66A3BE8Cu;
        p.diffRemovedBackground = 0x33BF616Au;
        p.diffRemovedColor = 0xFFBF616Au;
        p.diffRemovedHighlight = 0x66BF616Au;
        out.append(p);
    }
    {
        CodeEditorThemePalette p;
        p.id = CodeEditorThemeId::gruvboxDark;
        p.background = 0xFF282828u;
        p.gutterBackground = 0xFF282828u;
        p.lineNumberColor = 0xFF928374u;
        p.activeLineNumberColor = 0xFFEBDBB2u;
        p.selectionColor = 0x33504C4Au;
        p.caretColor = 0xFFEBDBB2u;
        p.diagnosticLineNumberColor = 0xFFFB4934u;
        p.foreground = 0xFFEBDBB2u;
        p.keywordColor = 0xFFFB4934u;
        p.literalColor = 0xFF8EC07Cu;
        p.stringColor = 0xFFB8BB26u;
        p.numberColor = 0xFFD3869Bu;
        p.functionColor = 0xFF83A598u;
        // Meta, built-in and title colours are all this orange, so "meta", "type" and "class" come
        // out the same from syntaxColors.
        p.metaColor = 0xFFFE8019u;
        p.operatorColor = 0xFFFB4934u;
        p.builtInColor = 0xFFFE8019u;
        p.titleColor = 0xFFFE8019u;
        p.commentColor = 0xFF928374u;
        p.punctuationColor = 0xFFEBDBB2u;
        p.parameterColor = 0xFFEBDBB2u;
        p.attributeColor = 0xFFEBDBB2u;
        p.diffAddedBackground = 0x33B8BB26u;
        p.diffAddedColor = 0xFFB8BB26u;
        p.diffAddedHighlight = 0x66B8BB26u;
        p.diffRemovedBackground = 0x33FB4934u;
        p.diffRemovedColor = 0xFFFB4934u;
        p.diffRemovedHighlight = 0x66FB4934u;
        out.append(p);
    }
    {
        CodeEditorThemePalette p;
        p.id = CodeEditorThemeId::solarizedDark;
        p.background = 0xFF002B36u;
        p.gutterBackground = 0xFF002B36u;
        p.lineNumberColor = 0xFF586E75u;
        p.activeLineNumberColor = 0xFF839496u;
        p.selectionColor = 0x332C5F6Au;
        p.caretColor = 0xFF839496u;
        p.diagnosticLineNumberColor = 0xFFDC322Fu;
        p.foreground = 0xFF839496u;
        p.keywordColor = 0xFF859900u;
        // Literals and strings share one value, and numbers are kept apart from both.
        p.literalColor = 0xFF2AA198u;
        p.stringColor = 0xFF2AA198u;
        p.numberColor = 0xFFD33682u;
        p.functionColor = 0xFF268BD2u;
        p.metaColor = 0xFFB58900u;
        p.operatorColor = 0xFF859900u;
        p.builtInColor = 0xFFB58900u;
        p.titleColor = 0xFFB58900u;
        p.commentColor = 0xFF586E75u;
        p.punctuationColor = 0xFF93A1A1u;
        p.parameterColor = 0xFF839496u;
        p.attributeColor = 0xFF839496u;
        // Additions use the green of keywordColor. Removals use the red of
        // diagnosticLineNumberColor, which no syntax colour of this theme shares.
        p.diffAddedBackground = 0x33859900u;
        p.diffAddedColor = 0xFF859900u;
        p.diffAddedHighlight = 0x66859900u;
        p.diffRemovedBackground = 0x33DC322Fu;
        p.diffRemovedColor = 0xFFDC322Fu;
        p.diffRemovedHighlight = 0x66DC322Fu;
        out.append(p);
    }
    {
        CodeEditorThemePalette p;
        p.id = CodeEditorThemeId::githubLight;
        p.background = 0xFFFFFFFFu;
        // The gutter is slightly darker than the white page. Besides orvane, this is the only
        // theme whose two backgrounds differ; elsewhere both fields must change together to keep
        // the gutter seamless.
        p.gutterBackground = 0xFFF6F8FAu;
        p.lineNumberColor = 0xFF8C959Fu;
        p.activeLineNumberColor = 0xFF24292Fu;
        p.selectionColor = 0x3396C2F8u;
        p.caretColor = 0xFF0969DAu;
        p.diagnosticLineNumberColor = 0xFFCF222Eu;
        p.foreground = 0xFF24292Fu;
        p.keywordColor = 0xFFCF222Eu;
        p.literalColor = 0xFF0550AEu;
        p.stringColor = 0xFF0A3069u;
        p.numberColor = 0xFF0550AEu;
        p.functionColor = 0xFF8250DFu;
        p.metaColor = 0xFF953800u;
        p.operatorColor = 0xFFCF222Eu;
        p.builtInColor = 0xFF953800u;
        p.titleColor = 0xFF953800u;
        p.commentColor = 0xFF6E7781u;
        p.punctuationColor = 0xFF24292Fu;
        p.parameterColor = 0xFF24292Fu;
        p.attributeColor = 0xFF24292Fu;
        p.diffAddedBackground = 0x332DA44Eu;
        // On a light page the added text needs a darker green than the tint beneath it, so the two
        // RGB values differ.
        p.diffAddedColor = 0xFF1A7F37u;
        // The highlight is 0x4D, 77 of 255 or about 30%, where the dark themes use 40%.
        p.diffAddedHighlight = 0x4D2DA44Eu;
        p.diffRemovedBackground = 0x33FF8182u;
        p.diffRemovedColor = 0xFFCF222Eu;
        p.diffRemovedHighlight = 0x4DFF8182u;
        out.append(p);
    }
    return out;
}

} // namespace

// Maps the palette's few colours onto the larger set of scope names, in the dotted and hyphenated
// style of highlight.js. Several names share a field, so one edit to a field recolours all of
// them. Backgrounds, selection, caret, line numbers and diff colours are not scopes and have to be
// read from the palette directly.
QList<std::pair<QString, quint32>> CodeEditorThemePalette::syntaxColors() const
{
    // Some names follow a different field than their spelling suggests: "title.function" takes
    // functionColor although "title" takes titleColor, and "variable.language" takes keywordColor
    // although "variable" takes attributeColor. In the dracula theme "title" is thus 0xFF8BE9FD
    // and "title.function" 0xFF50FA7B. "root" carries the foreground, the same colour codeStyle
    // uses.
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

// Gives the base style for code text. Its colour equals the "root" entry of syntaxColors, so text
// without a scope of its own matches in both.
EditorTextStyle CodeEditorThemePalette::codeStyle() const
{
    EditorTextStyle style;
    style.color = foreground;
    style.fontSize = fontSize;
    style.letterSpacing = 0.0;
    style.height = lineHeight;
    style.fontFamily = QString::fromLatin1(fontFamily);
    return style;
}

namespace CodeEditorThemes {

const QList<CodeEditorThemePalette>& all()
{
    // A function-local static is built on the first call, and C++ makes concurrent first calls
    // wait for that one construction. Being const, the list never reallocates, which keeps the
    // references returned by all and byId valid until static objects are destroyed at exit.
    static const QList<CodeEditorThemePalette> palettes = makePalettes();
    return palettes;
}

// Linear search that returns a reference into the shared list, not a copy. If two themes had the
// same id, the earlier one would win.
const CodeEditorThemePalette& byId(CodeEditorThemeId id)
{
    for (const auto& palette : all())
        if (palette.id == id)
            return palette;
    // Calling front is valid only because makePalettes always adds entries; on an empty list it
    // would be undefined behaviour.
    return all().front();
}

} // namespace CodeEditorThemes
