/*
 * Keeps one table of editor themes, from which the list, the stored ids, the labels and the
 * reading of stored ids are all answered.
 */
#include "model/ide/code_editor_theme_id.h"

namespace {

struct ThemeIdRow {
    CodeEditorThemeId id;
    const char* storageId;
    const char* label;
};

// The row order is the order of all(), and the first row also serves as the fallback of rowOf.
// Labels can be reworded freely, but a changed storage id makes settings saved under the old one
// read as `orvane`.
constexpr ThemeIdRow themeRows[] = {
    {CodeEditorThemeId::orvane, "orvane", "Orvane"},
    {CodeEditorThemeId::oneDarkPro, "one_dark_pro", "Slate"},
    {CodeEditorThemeId::warmDark, "warm_dark", "Ember"},
    {CodeEditorThemeId::dracula, "dracula", "Orchid"},
    {CodeEditorThemeId::monokai, "monokai", "Arcade"},
    {CodeEditorThemeId::githubDark, "github_dark", "Midnight"},
    {CodeEditorThemeId::tokyoNight, "tokyo_night", "Indigo"},
    {CodeEditorThemeId::nord, "nord", "Frost"},
    {CodeEditorThemeId::gruvboxDark, "gruvbox_dark", "Clay"},
    {CodeEditorThemeId::solarizedDark, "solarized_dark", "Lagoon"},
    {CodeEditorThemeId::githubLight, "github_light", "Dawn"},
};

const ThemeIdRow& rowOf(CodeEditorThemeId id)
{
    for (const auto& row : themeRows)
        if (row.id == id)
            return row;
    return themeRows[0];
}

} // namespace

namespace CodeEditorThemeIds {

const QList<CodeEditorThemeId>& all()
{
    // Built from the table on the first call and kept for the life of the program, so the returned
    // reference stays valid.
    static const QList<CodeEditorThemeId> ids = [] {
        QList<CodeEditorThemeId> out;
        for (const auto& row : themeRows)
            out.append(row.id);
        return out;
    }();
    return ids;
}

QString storageId(CodeEditorThemeId id)
{
    return QString::fromLatin1(rowOf(id).storageId);
}

QString label(CodeEditorThemeId id)
{
    return QString::fromLatin1(rowOf(id).label);
}

CodeEditorThemeId fromStorageId(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return CodeEditorThemeId::orvane;
    // The comparison is case-sensitive and nothing is trimmed: "nord" is found, "Nord" falls
    // through to the default.
    for (const auto& row : themeRows)
        if (*text == QLatin1String(row.storageId))
            return row.id;
    return CodeEditorThemeId::orvane;
}

} // namespace CodeEditorThemeIds
