/*
 * Compares pattern and path segment by segment, binding placeholders as it goes, so a path that
 * fails at a later segment can leave earlier bindings in `bound`.
 */
#include "firebase/rules/path_pattern.h"

namespace orvane::platform::firebase::rules {

bool matchPattern(const QStringList& pattern, const QStringList& path, Bindings& bound)
{
    const bool open = !pattern.isEmpty() && pattern.last() == anyRest;
    const qsizetype fixed = open ? pattern.size() - 1 : pattern.size();
    // This length check also keeps `path.at(i)` in range below.
    if (open ? path.size() <= fixed : path.size() != fixed)
        return false;
    for (qsizetype i = 0; i < fixed; ++i) {
        const QString& part = pattern.at(i);
        if (part.startsWith(QLatin1Char('{')) && part.endsWith(QLatin1Char('}')))
            bound.insert(part.mid(1, part.size() - 2), path.at(i));
        else if (part != path.at(i))
            return false;
    }
    return true;
}

} // namespace orvane::platform::firebase::rules
