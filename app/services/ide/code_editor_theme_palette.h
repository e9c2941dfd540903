#pragma once
// The colours of the eleven editor themes and what the highlighters derive
// from them. All themes share one font; they differ only in colours.

#include "model/ide/code_editor_theme_id.h"
#include "services/scrivel/editor_text_style.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <utility>

struct CodeEditorThemePalette {
    CodeEditorThemeId id = CodeEditorThemeId::orvane;
    quint32 background = 0;
    quint32 gutterBackground = 0;
    quint32 lineNumberColor = 0;
    quint32 activeLineNumberColor = 0;
    quint32 selectionColor = 0;
    quint32 caretColor = 0;
    quint32 diagnosticLineNumberColor = 0;
    quint32 foreground = 0;
    quint32 keywordColor = 0;
    quint32 literalColor = 0;
    quint32 stringColor = 0;
    quint32 numberColor = 0;
    quint32 functionColor = 0;
    quint32 metaColor = 0;
    quint32 operatorColor = 0;
    quint32 builtInColor = 0;
    quint32 titleColor = 0;
    quint32 commentColor = 0;
    quint32 punctuationColor = 0;
    quint32 parameterColor = 0;
    quint32 attributeColor = 0;
    quint32 diffAddedBackground = 0;
    quint32 diffAddedColor = 0;
    quint32 diffAddedHighlight = 0;
    quint32 diffRemovedBackground = 0;
    quint32 diffRemovedColor = 0;
    quint32 diffRemovedHighlight = 0;

    static constexpr double fontSize = 13.0;
    static constexpr double lineHeight = 1.65;
    static constexpr const char* fontFamily = "JetBrains Mono";

    QString label() const { return CodeEditorThemeIds::label(id); }
    // Scope name to colour, in the order the editor theme map adds them.
    QList<std::pair<QString, quint32>> syntaxColors() const;
    // The plain code style of read-only views: the plain family name.
    EditorTextStyle codeStyle() const;
};

namespace CodeEditorThemes {

const QList<CodeEditorThemePalette>& all();
// The palette of the id; `orvane` when none has it.
const CodeEditorThemePalette& byId(CodeEditorThemeId id);

} // namespace CodeEditorThemes
