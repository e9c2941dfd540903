#pragma once
// The palette of the code editor theme the user chose. Stand-in until the IDE
// settings hold the chosen theme: the default theme's palette.

struct CodeEditorThemePalette;

const CodeEditorThemePalette& chosenCodeEditorPalette();
