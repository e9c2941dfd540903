/*
 * Looks the orvane theme up by its id and returns its palette.
 */
#include "widgets/project_editor_view/find_in_files/code_editor_palette_least.h"

#include "services/ide/code_editor_theme_palette.h"

const CodeEditorThemePalette& chosenCodeEditorPalette()
{
    return CodeEditorThemes::byId(CodeEditorThemeId::orvane);
}
