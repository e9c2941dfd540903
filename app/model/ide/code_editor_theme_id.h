#pragma once
// The editor's colour themes, in the order the settings list them. The
// storage id is what the IDE settings keep.

#include <QList>
#include <QString>

#include <optional>

enum class CodeEditorThemeId {
    orvane,
    oneDarkPro,
    warmDark,
    dracula,
    monokai,
    githubDark,
    tokyoNight,
    nord,
    gruvboxDark,
    solarizedDark,
    githubLight,
};

namespace CodeEditorThemeIds {

const QList<CodeEditorThemeId>& all();
QString storageId(CodeEditorThemeId id);
QString label(CodeEditorThemeId id);
// The id whose storage id equals the text exactly; `orvane` for none, an
// empty text or a text no theme has.
CodeEditorThemeId fromStorageId(const std::optional<QString>& text);

} // namespace CodeEditorThemeIds
