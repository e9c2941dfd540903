/*
 * Makes chips from picked menu rows and explorer entries, and derives from a chip its label, its
 * icon, its token for the outgoing text and its key for telling duplicates. Both factories copy
 * what they need, so a chip keeps no link to its row. Each answer depends first on the category,
 * then on which optional fields are present. Quoting is left to the mention formatter, which has
 * to find the tokens again in the text.
 */
#include "services/ai/context/ai_composer_context_chip.h"

#include "infra/clock/app_clock.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "services/ai/context/ai_composer_mention_formatter.h"

namespace {

using Category = AiComposerSlashCategory;
namespace Mention = AiComposerMentionFormatter;

QString slashes(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// The path with "/" separators; none when absent or empty.
std::optional<QString> pathOf(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    return slashes(*path);
}

// "lib/a.dart" gives "a.dart" and a path without "/" comes back whole. A path ending in "/" gives
// the empty text, so displayLabel chops a folder's slash first.
QString lastSegment(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

// "src" and "src/" both give "src/". The empty text becomes "/", which is why contextToken rules
// out an empty folder beforehand.
QString withTrailingSlash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

bool hasText(const std::optional<QString>& value)
{
    return value && !value->trimmed().isEmpty();
}

// The "@" token of a path, prefixed by the project name when one is given.
QString atAlias(const QString& path, const std::optional<QString>& projectName)
{
    // Project "Shop" and path "lib\a.dart" give "@Shop:lib/a.dart". The name joins the body before
    // quoting, so a blank in either part puts quotes round both. The ":" is what categoryForToken
    // later reads as another project.
    const QString body = slashes(path);
    if (hasText(projectName))
        return Mention::atTokenFor(projectName->trimmed() + QLatin1Char(':') + body);
    return Mention::atTokenFor(body);
}

// The clock value is in milliseconds and is only scaled here, so the last three digits are always
// 0.
QString microsecondsNow()
{
    return QString::number(AppClock::instance().nowUtc().toMSecsSinceEpoch() * 1000);
}

} // namespace

// These names go into the keys of dedupeKey, so two categories must not share one.
QString aiComposerSlashCategoryName(AiComposerSlashCategory category)
{
    switch (category) {
    case Category::recent:
        return QStringLiteral("recent");
    case Category::pinnedProjects:
        return QStringLiteral("pinnedProjects");
    case Category::project:
        return QStringLiteral("project");
    case Category::pages:
        return QStringLiteral("pages");
    case Category::files:
        return QStringLiteral("files");
    case Category::folders:
        return QStringLiteral("folders");
    case Category::otherProjects:
        return QStringLiteral("otherProjects");
    case Category::commands:
        return QStringLiteral("commands");
    }
    return {};
}

QString AiComposerSlashItem::chipLabel() const
{
    // With the path "lib/home.dart" a page row shows "/home.dart" and a file row "@home.dart";
    // without a path the row's label stands in.
    const QString base = path ? lastSegment(*path) : label;
    switch (category) {
    case Category::commands:
        return QLatin1Char('/') + label;
    case Category::pages:
        return QLatin1Char('/') + base;
    case Category::files:
        return QLatin1Char('@') + base;
    // Folders show the whole path, not `base`, which is empty for a path ending in "/".
    case Category::folders:
        if (path && path->endsWith(QLatin1Char('/')))
            return *path;
        return (path ? *path : label) + QLatin1Char('/');
    // The scope rows are told apart by id. fromSlashItem hands the same id on as slashItemId,
    // where contextToken compares it again, so a changed id must change in both places.
    case Category::project:
        if (id == QLatin1String("project:all"))
            return QStringLiteral("this project");
        if (id == QLatin1String("project:active"))
            return QStringLiteral("active file");
        if (id == QLatin1String("project:tabs"))
            return QStringLiteral("open tabs");
        return label;
    case Category::otherProjects:
    case Category::pinnedProjects:
        if (projectName && path)
            return *projectName + QStringLiteral(" · ") + base;
        return projectName ? *projectName : label;
    case Category::recent:
        return label;
    }
    return label;
}

bool AiComposerSlashItem::matchesQuery(const QString& query) const
{
    const QString needle = jsTrim(query).toLower();
    if (needle.isEmpty())
        return true;
    QStringList parts{label, subtitle.value_or(QString()), path.value_or(QString()), projectName.value_or(QString()),
                      chipLabel()};
    parts.append(keywords);
    // The parts are joined by a blank and a query word holds none, so a word matches within one
    // part and never across two. Word order is free: "dart home" finds "lib/home.dart".
    const QString haystack = parts.join(QLatin1Char(' ')).toLower();
    static const JsRegex blanks(uR"re(\s+)re");
    for (const QString& word : blanks.split(needle))
        if (!word.isEmpty() && !haystack.contains(word))
            return false;
    return true;
}

namespace AiComposerContextInjection {

QString file(const QString& path)
{
    return QStringLiteral("Use `") + path + QStringLiteral("` as context when responding.");
}

QString folder(const QString& folder)
{
    return QStringLiteral("Use all files under `") + withTrailingSlash(folder) +
           QStringLiteral("` as context when responding.");
}

QString projectAll(const QString& name)
{
    return QStringLiteral("Use all files from project \"") + name + QStringLiteral("\" as context when responding.");
}

QString fullProject()
{
    return QStringLiteral("Use the full project as context when responding.");
}

} // namespace AiComposerContextInjection

AiComposerContextChip AiComposerContextChip::fromSlashItem(const AiComposerSlashItem& item)
{
    AiComposerContextChip chip;
    // The time suffix sets apart picks of one row made at different moments; slashItemId stays
    // equal between them, and dedupeKey relies on that.
    chip.id = item.id + QLatin1Char(':') + microsecondsNow();
    chip.category = item.category;
    chip.label = item.chipLabel();
    chip.insertText = item.insertText;
    chip.slashItemId = item.id;
    chip.path = item.path;
    chip.projectId = item.projectId;
    chip.projectName = item.projectName;
    return chip;
}

// The project id and name stay absent, so the chip's token carries no project prefix.
AiComposerContextChip AiComposerContextChip::fromExplorer(AiComposerSlashCategory category, const QString& insertText,
                                                          const QString& path, std::optional<QString> slashItemId)
{
    const QString normalized = slashes(path);
    AiComposerContextChip chip;
    chip.category = category;
    if (category == Category::folders)
        chip.label = withTrailingSlash(normalized);
    else if (category == Category::project)
        chip.label = QStringLiteral("this project");
    else
        chip.label = lastSegment(normalized);
    chip.id = QStringLiteral("explorer:") + normalized + QLatin1Char(':') + microsecondsNow();
    chip.insertText = insertText;
    chip.slashItemId = std::move(slashItemId);
    if (!normalized.isEmpty())
        chip.path = normalized;
    return chip;
}

QString AiComposerContextChip::contextToken() const
{
    const std::optional<QString> chipPath = pathOf(path);
    switch (category) {
    case Category::recent:
    case Category::files:
        return chipPath ? atAlias(*chipPath, projectName) : Mention::atTokenFor(label);
    case Category::folders: {
        const QString folder = chipPath ? *chipPath : label;
        // Without this check an empty folder would become the token "@/".
        if (folder.isEmpty())
            return {};
        return atAlias(withTrailingSlash(folder), projectName);
    }
    case Category::pages:
        // A picked row's label already begins with "/" (see chipLabel), so the fallback is used as
        // it stands.
        return chipPath ? Mention::slashTokenFor(*chipPath) : label;
    case Category::project: {
        // The three tokens below must stay the same as those of isScopeToken in the mention
        // formatter, or they are no longer recognised in the text. A project chip with another
        // item id, or none, adds nothing.
        const QString item = slashItemId.value_or(QString());
        if (item == QLatin1String("project:all"))
            return QStringLiteral("/this-project");
        if (item == QLatin1String("project:active"))
            return QStringLiteral("/active-file");
        if (item == QLatin1String("project:tabs"))
            return QStringLiteral("/open-tabs");
        return {};
    }
    case Category::pinnedProjects:
    case Category::otherProjects: {
        const bool named = projectName && !projectName->isEmpty();
        if (chipPath && named)
            return atAlias(*chipPath, projectName);
        if (named)
            return QLatin1Char('/') + *projectName;
        return label;
    }
    case Category::commands:
        return {};
    }
    return {};
}

// Compares by the row's id, else by the path with its category and project, else by the label. The
// chip's own id is left out because it contains the time. An absent project field is written as
// "null" to keep its place: "path:files:null:null:lib/a.dart".
QString AiComposerContextChip::dedupeKey() const
{
    if (slashItemId && !slashItemId->isEmpty())
        return QStringLiteral("slash:") + *slashItemId;
    if (path && !path->isEmpty()) {
        const auto orNull = [](const std::optional<QString>& value) {
            return value ? *value : QStringLiteral("null");
        };
        return QStringLiteral("path:") + aiComposerSlashCategoryName(category) + QLatin1Char(':') +
               orNull(projectId) + QLatin1Char(':') + orNull(projectName) + QLatin1Char(':') + *path;
    }
    return QStringLiteral("label:") + aiComposerSlashCategoryName(category) + QLatin1Char(':') + label;
}

QString AiComposerContextChip::displayLabel() const
{
    switch (category) {
    case Category::pinnedProjects:
    case Category::project:
    case Category::otherProjects:
    case Category::commands:
        return label;
    case Category::folders: {
        // "lib/src/" loses its slash and shows "src". For "/" nothing remains, and the label is
        // shown instead.
        QString folder = slashes(path && !path->isEmpty() ? *path : label);
        if (folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        const QString segment = lastSegment(folder);
        return segment.isEmpty() ? label : segment;
    }
    case Category::recent:
    case Category::pages:
    case Category::files: {
        // The path wins over the label, so a chip labelled "@a.dart" with the path "lib/a.dart"
        // shows "a.dart" without the sigil.
        const QString segment = lastSegment(slashes(path && !path->isEmpty() ? *path : label));
        return segment.isEmpty() ? label : segment;
    }
    }
    return label;
}

QString AiComposerContextChip::icon() const
{
    switch (category) {
    case Category::folders:
        return QStringLiteral("folder");
    case Category::files:
    case Category::pages:
    case Category::recent:
        return QStringLiteral("description");
    case Category::project:
        return QStringLiteral("inventory_2");
    case Category::otherProjects:
    case Category::pinnedProjects:
        return QStringLiteral("folder_special");
    case Category::commands:
        return QStringLiteral("terminal");
    }
    return QStringLiteral("description");
}
