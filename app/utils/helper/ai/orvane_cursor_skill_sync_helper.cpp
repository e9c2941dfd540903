#include "utils/helper/ai/orvane_cursor_skill_sync_helper.h"

namespace {
// The product word that names the managed rule files and skill folders.
const QLatin1String productWord("orvane");
} // namespace

namespace OrvaneCursorSkillSyncHelper {

bool isOrvaneLeakPath(const QString& path)
{
    // Called for every entry of large folder walks: most paths are neither
    // under ".cursor" nor "assets", which is decided without allocating.
    const QStringView trimmed = QStringView(path).trimmed();
    if (!trimmed.startsWith(QLatin1String(".cursor"), Qt::CaseInsensitive) &&
        !trimmed.startsWith(QLatin1String("assets"), Qt::CaseInsensitive))
        return false;
    const QString normal = path.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/')).toLower();
    if (normal.isEmpty())
        return false;
    if (normal == QLatin1String(".cursor/agents.md"))
        return true;
    if (normal.startsWith(QLatin1String(".cursor/rules/")) && normal.contains(productWord))
        return true;
    if (normal == QLatin1String("assets/skills") || normal.startsWith(QLatin1String("assets/skills/")))
        return true;
    const QLatin1String skills(".cursor/skills/");
    if (normal.startsWith(skills)) {
        const QString folder = normal.mid(skills.size()).section(QLatin1Char('/'), 0, 0);
        return folder.startsWith(productWord);
    }
    return false;
}

bool isOrvaneLeakText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    return trimmed.startsWith(QString::fromUtf8(managedHeader));
}

} // namespace OrvaneCursorSkillSyncHelper
