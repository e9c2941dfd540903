#pragma once
// The icon of each completion kind: a glyph and its colour. A glyph is either a
// code point of one of the editor's own icon families (see CustomIcons) or a
// Material icon named as the kit's icon font names it.

#include "infra/theme_helper/palette_color.h"

#include <QString>

enum class CompletionItemType; // services/lsp/lsp_completion.h

struct CompletionItemIcon {
    QString fontFamily;     // "Method", "Field", …; empty for a Material icon
    char32_t codePoint = 0; // the glyph in fontFamily
    QString materialName;   // the Material icon; empty for a family glyph
    PaletteColor color;
    double size = 18;

    bool operator==(const CompletionItemIcon&) const = default;
};

// The icon of `kind` at `size` px.
CompletionItemIcon completionItemIcon(CompletionItemType kind, double size = 18);
