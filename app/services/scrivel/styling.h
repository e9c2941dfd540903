#pragma once
// The style records the editor control and its render box take as settings;
// the editor host fills them from the chosen theme.

#include "services/scrivel/editor_text_style.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// A glyph of an icon font: the family and the code point.
struct EditorGlyph {
    QString fontFamily;
    char32_t codePoint = 0;
    bool operator==(const EditorGlyph&) const = default;
};

struct GutterStyle {
    EditorTextStyle lineNumberStyle;
    quint32 backgroundColor = 0;
    double gutterWidth = 72.0;
    EditorGlyph unfoldedIcon;
    EditorGlyph foldedIcon;
    std::optional<quint32> activeLineNumberColor;
    std::optional<quint32> errorLineNumberColor;
    std::optional<quint32> warningLineNumberColor;
};

struct CodeSelectionStyle {
    quint32 cursorColor = 0;
    quint32 selectionColor = 0;
    quint32 handleColor = 0;
};

struct DefinitionLinkStyle {
    quint32 color = 0;
    double radius = 5.0;
    double thickness = 2.0;
    double gap = 2.0;
};

// Base of the popup styles. The shape is an outlined border.
struct OverlayStyle {
    double elevation = 0.0;
    quint32 backgroundColor = 0;
    quint32 focusColor = 0;
    quint32 hoverColor = 0;
    quint32 splashColor = 0;
    quint32 shapeBorderColor = 0;
    double shapeBorderRadius = 0.0;
    double shapeBorderWidth = 1.0;
    EditorTextStyle textStyle;
};

struct SuggestionStyle : OverlayStyle {
    SuggestionStyle() { elevation = 8.0; }
    quint32 selectedBackgroundColor = 0;
    EditorTextStyle labelTextStyle;
    EditorTextStyle detailTextStyle;
};

struct HoverDetailsStyle : OverlayStyle {};

struct ScrollbarDecoration {
    EditorTextStyle lineNumberTextStyle;
    quint32 thumbColor = 0;
    double crossAxisMargin = 3.0;
    double radius = 3.0; // every corner
};
