#pragma once
// Turns a theme palette into what the editor takes: the scope-to-style map of
// the highlighters, the base text style and the scrollbar decoration.

#include "services/scrivel/editor_text_style.h"
#include "services/scrivel/styling.h"
#include "infra/theme_helper/orvane_theme_data.h"

struct CodeEditorThemePalette;

class ScrivEditorThemeMapper {
public:
    // "root" (foreground and background) then every other syntax key in order.
    static EditorTheme buildEditorTheme(const CodeEditorThemePalette& palette);
    static EditorTextStyle buildTextStyle(const CodeEditorThemePalette& palette);
    // The warm-up's cached value when there is one, else built now.
    static EditorTheme editorTheme(const CodeEditorThemePalette& palette);
    static EditorTextStyle textStyle(const CodeEditorThemePalette& palette);
    static ScrollbarDecoration scrollbarDecoration(const CodeEditorThemePalette& palette);
    // The scrollbar theme the host puts around the editor: the application's
    // shared one.
    static OrvaneScrollbarThemeData editorScrollbarTheme();

    ScrivEditorThemeMapper() = delete;
};
