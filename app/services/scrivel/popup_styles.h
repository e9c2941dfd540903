#pragma once
// The looks of the editor control's popups, built from its theme: the
// suggestion style (completion list, code actions, context menu) and the
// hover-details style (hover card, detail panel). Both take the "root"
// entry's text colour C and background B, and the text style's size S
// (14 when unset).

#include "services/scrivel/styling.h"

namespace ScrivelPopupStyles {

SuggestionStyle suggestion(const EditorTheme& theme, const EditorTextStyle& textStyle);
HoverDetailsStyle hoverDetails(const EditorTheme& theme, const EditorTextStyle& textStyle);

} // namespace ScrivelPopupStyles
