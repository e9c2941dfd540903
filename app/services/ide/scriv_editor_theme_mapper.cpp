/*
 * Builds editor styles from a palette in two layers: the build methods make a fresh value, while
 * editorTheme and textStyle ask the warm-up's cache first. That cache fills itself through the
 * same build methods, so these must not ask it in turn, or the first ask would recurse without
 * end.
 */
#include "services/ide/scriv_editor_theme_mapper.h"

#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/editor_font_helper.h"
#include "services/ide/scrivel_editor_warmup_helper.h"
#include "infra/theme_helper/orvane_scrollbar_theme.h"

namespace {

// Sets the font metrics only; the caller adds the colours.
EditorTextStyle baseFontStyle()
{
    EditorTextStyle style;
    style.fontFamily = EditorFontHelper::family();
    style.fontSize = CodeEditorThemePalette::fontSize;
    style.height = CodeEditorThemePalette::lineHeight;
    style.letterSpacing = 0.0;
    return style;
}

} // namespace

EditorTheme ScrivEditorThemeMapper::buildEditorTheme(const CodeEditorThemePalette& palette)
{
    EditorTheme theme;
    EditorTextStyle root = baseFontStyle();
    root.color = palette.foreground;
    root.backgroundColor = palette.background;
    theme.insert(QStringLiteral("root"), root);
    for (const auto& [scope, color] : palette.syntaxColors()) {
        // The root entry already holds foreground and background; a style made here would carry
        // the foreground alone.
        if (scope == QLatin1String("root"))
            continue;
        theme.insert(scope, baseFontStyle().withColor(color));
    }
    return theme;
}

EditorTextStyle ScrivEditorThemeMapper::buildTextStyle(const CodeEditorThemePalette& palette)
{
    // Letter spacing and background stay at their defaults here, unlike in the root entry of the
    // theme map.
    EditorTextStyle style;
    style.fontFamily = EditorFontHelper::family();
    style.fontSize = CodeEditorThemePalette::fontSize;
    style.height = CodeEditorThemePalette::lineHeight;
    style.color = palette.foreground;
    return style;
}

EditorTheme ScrivEditorThemeMapper::editorTheme(const CodeEditorThemePalette& palette)
{
    // The cache goes by id alone: a hit was built from the registered palette of that id, not from
    // the other fields of the argument.
    if (auto cached = ScrivelEditorWarmupHelper::editorThemeIfCached(palette.id))
        return *cached;
    return buildEditorTheme(palette);
}

EditorTextStyle ScrivEditorThemeMapper::textStyle(const CodeEditorThemePalette& palette)
{
    if (auto cached = ScrivelEditorWarmupHelper::textStyleIfCached(palette.id))
        return *cached;
    return buildTextStyle(palette);
}

ScrollbarDecoration ScrivEditorThemeMapper::scrollbarDecoration(const CodeEditorThemePalette& palette)
{
    ScrollbarDecoration decoration;
    // Starting from the text style gives line numbers the font, size and line height of the code
    // beside them.
    decoration.lineNumberTextStyle = textStyle(palette).withColor(palette.lineNumberColor);
    decoration.lineNumberTextStyle.weight = 600;
    decoration.thumbColor = OrvaneScrollbarTheme::thumbColorFor({}).argb();
    decoration.crossAxisMargin = 3.0;
    decoration.radius = OrvaneScrollbarTheme::thumbBorderRadius();
    return decoration;
}

OrvaneScrollbarThemeData ScrivEditorThemeMapper::editorScrollbarTheme()
{
    return OrvaneScrollbarTheme::data();
}
