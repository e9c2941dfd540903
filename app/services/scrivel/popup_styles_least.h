#pragma once
// Stand-in for the themed popup styles: until the editor themes supply a
// suggestion style and a hover-details style, the control derives both from
// the editor theme's "root" colours and its text style.

#include "services/scrivel/styling.h"

SuggestionStyle leastSuggestionStyle(const EditorTheme& theme, const EditorTextStyle& textStyle);
HoverDetailsStyle leastHoverDetailsStyle(const EditorTheme& theme, const EditorTextStyle& textStyle);
