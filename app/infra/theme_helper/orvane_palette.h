#pragma once
// The palette: the colour vocabulary of every screen. No screen or kit widget
// writes a colour literal of its own; it names one of these. A header of its
// own (PaletteColor only) so the kit's widely included headers can name a
// colour without pulling in the theme.

#include "infra/theme_helper/palette_color.h"

struct OrvanePalette {
    static constexpr PaletteColor primary{0xFFF26623u};
    static constexpr PaletteColor secondary{0xFFF7951Fu};
    static constexpr PaletteColor danger{0xFFEF4444u};
    static constexpr PaletteColor success{0xFF22C55Eu}; // a verified field
    static constexpr PaletteColor done{0xFF3FB950u};    // something finished, saved, ready or live
    static constexpr PaletteColor amber{0xFFFBB03Au};   // information marks, the cloud backend's mark
    static constexpr PaletteColor askModeAccent{0xF7D5D2D0u}; // the assistant's read-only Ask mode
    static constexpr PaletteColor logBackground{0xFF12131Au}; // behind log output
    static constexpr PaletteColor surface{0xFF1A1A26u};
    static constexpr PaletteColor panel{0xFF242736u};
    static constexpr PaletteColor hoverFill{0xFF323848u};
    static constexpr PaletteColor pressedFill{0xFF2A2D37u};
    static constexpr PaletteColor disabledFill{0xFF232630u}; // a disabled chip
    static constexpr PaletteColor text{0xFFF2F2F2u};
    static constexpr PaletteColor textSecondary{0xCCD5D2D0u};
    static constexpr PaletteColor textMuted{0x99D5D2D0u};
    static constexpr PaletteColor hairline{0x59242736u};
    static constexpr PaletteColor outline{0x2BD5D2D0u};
    static constexpr PaletteColor divider{0x33242736u};          // dialog dividers, header tile outlines
    static constexpr PaletteColor barrier{0x731A1A26u};          // behind a modal route
    static constexpr PaletteColor popupShadow{0x8A1A1A26u};      // under popup panels
    static constexpr PaletteColor hoverOverlay{0x0AFFFFFFu};     // over a hovered row or control
    static constexpr PaletteColor pressedOverlay{0x14FFFFFFu};   // over a pressed row
    static constexpr PaletteColor emphasizedRowFill{0x55242736u}; // an emphasized menu row
    static constexpr PaletteColor selection{0x33A8C0D8u};
    static constexpr PaletteColor neutralGrey{0xFF9E9E9Eu};   // quiet marks: hints, dim line numbers, plain kinds
    static constexpr PaletteColor codeCallable{0xFF9E74C0u};  // methods, functions, constructors
    static constexpr PaletteColor codeValue{0xFF75BEFFu};     // fields, variables, constants, members
    static constexpr PaletteColor codeType{0xFFEE9D28u};      // classes, enums, events
    static constexpr PaletteColor severityError{0xFFF44336u};   // error diagnostics
    static constexpr PaletteColor severityWarning{0xFFFF9800u}; // warning diagnostics in the hover card
    static constexpr PaletteColor severityInfo{0xFF2196F3u};    // information diagnostics, the active parameter
    static constexpr PaletteColor lightBulb{0xFFFFFF00u};       // the code-action bulb
    static constexpr PaletteColor editorPopupFallback{0xFF212121u}; // an editor popup when the theme has no background
    static constexpr PaletteColor editorPopupBorderFallback{0xFFBDBDBDu}; // its border when the theme has no text colour
    static constexpr PaletteColor editorPopupAccent{0xFF448AFFu};      // splashes and focus in editor popups
    static constexpr PaletteColor editorPopupFocus{0x6C024281u};       // the focused row of a suggestion list
    static constexpr PaletteColor editorPopupSelectedRow{0xFF094771u}; // the selected row of a suggestion list
    static constexpr PaletteColor schemeBackground{0xFF121212u}; // behind everything, a part that failed to build
    static constexpr PaletteColor white{0xFFFFFFFFu};
    static constexpr PaletteColor black{0xFF000000u};
    static constexpr PaletteColor transparent{0x00000000u};
};
