/*
 * Cuts a reported path down to its project-relative form by text alone, without looking at the
 * disk.
 */
#include "utils/helper/project/project_workspace_helper.h"

#include "utils/helper/js/js_text.h"

std::optional<QString> ProjectWorkspaceHelper::resolveProjectRelativePath(const QString& path)
{
    QString cleaned = jsTrim(path);
    cleaned.replace(u'\\', u'/');
    if (cleaned.isEmpty())
        return std::nullopt;
    if (cleaned.startsWith(u'/'))
        cleaned.remove(0, 1);
    while (cleaned.startsWith(u"./"))
        cleaned.remove(0, 2);
    static const char16_t* const topFolders[] = {u"lib/", u"app/", u"assets/", u"test/", u"web/", u"src/",
                                                 u"public/", u"components/", u"pages/", u"functions/",
                                                 u"android/"};
    for (const char16_t* folder : topFolders) {
        const QStringView name(folder);
        if (cleaned.startsWith(name))
            return cleaned;
        // The slash in front makes the folder match as a whole segment, so mylib/ is not taken for
        // lib/. For home/u/p/lib/main.dart the result is lib/main.dart.
        const qsizetype at = cleaned.indexOf(u'/' + name.toString());
        if (at >= 0)
            return cleaned.sliced(at + 1);
    }
    // A path such as "/" is empty only after the stripping, hence the second check.
    return cleaned.isEmpty() ? std::nullopt : std::optional<QString>(cleaned);
}
