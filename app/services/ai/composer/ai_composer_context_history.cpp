/*
 * Stores recent picks and pinned project ids as whole lists: a change reads the list, edits a copy
 * and writes it back. The public methods reach the store through read and write, which check
 * readiness and build the user's key. recordPick turns a menu row into an entry, and toSlashItem
 * turns an entry back into a row. Stored elements that do not fit are dropped one by one, so a
 * damaged element does not cost the rest of the list. Const methods still change the store, and
 * even a read can do so when it moves an old value.
 */
#include "services/ai/composer/ai_composer_context_history.h"

#include "infra/locale/get_storage_helper.h"
#include "kernels/js/js_text.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"

namespace {

// A missing key and a null value both give none, while an empty text counts as set.
std::optional<QString> optionalText(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return value.toString();
}

// A path in project-relative form when the root places it, else with "/" separators.
std::optional<QString> resolvedPath(const std::optional<QString>& path, const std::optional<QString>& projectRoot)
{
    if (!path)
        return std::nullopt;
    // Gives the same file one spelling, so that recordPick can compare paths as plain text.
    if (const std::optional<QString> relative =
            ProjectWorkspaceHelper::resolveProjectRelativePath(*path, {}, projectRoot))
        return relative;
    return ProjectDiskSyncHelper::normalizePath(*path);
}

// A list of texts has its own variant type, so both forms are accepted. Anything else gives none,
// which the callers treat as an empty list.
std::optional<QVariantList> asList(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantList)
        return value.toList();
    if (value.typeId() == QMetaType::QStringList) {
        QVariantList list;
        for (const QString& text : value.toStringList())
            list.append(text);
        return list;
    }
    return std::nullopt;
}

} // namespace

std::optional<AiComposerContextHistoryEntry> AiComposerContextHistoryEntry::fromJson(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const std::optional<QString> id = optionalText(map, QStringLiteral("id"));
    const std::optional<QString> label = optionalText(map, QStringLiteral("label"));
    const std::optional<QString> insertText = optionalText(map, QStringLiteral("insertText"));
    if (!id || !label || !insertText)
        return std::nullopt;
    return AiComposerContextHistoryEntry{*id,
                                         *label,
                                         *insertText,
                                         optionalText(map, QStringLiteral("projectId")),
                                         optionalText(map, QStringLiteral("projectName")),
                                         optionalText(map, QStringLiteral("path"))};
}

QVariantMap AiComposerContextHistoryEntry::toJson() const
{
    // Leaving unset fields out lets fromJson read them back as none, so an entry survives the
    // round trip unchanged.
    QVariantMap map{{QStringLiteral("id"), id}, {QStringLiteral("label"), label},
                    {QStringLiteral("insertText"), insertText}};
    if (projectId)
        map.insert(QStringLiteral("projectId"), *projectId);
    if (projectName)
        map.insert(QStringLiteral("projectName"), *projectName);
    if (path)
        map.insert(QStringLiteral("path"), *path);
    return map;
}

AiComposerSlashItem AiComposerContextHistoryEntry::toSlashItem() const
{
    AiComposerSlashItem item;
    // The prefix keeps this row's id apart from that of the row it was picked from: "a1" becomes
    // "recent:a1".
    item.id = QStringLiteral("recent:") + id;
    item.category = AiComposerSlashCategory::recent;
    item.label = label;
    item.insertText = insertText;
    item.projectId = projectId;
    item.projectName = projectName;
    item.path = path;
    item.keywords = {projectName.value_or(QString()), path.value_or(QString())};
    return item;
}

AiComposerContextHistory::AiComposerContextHistory(GetStorageHelper& store, std::optional<QString> userId)
    : m_store(store), m_userId(std::move(userId))
{
    // A blank id counts as signed out, so no list is stored under a key without a real user part.
    if (m_userId && m_userId->trimmed().isEmpty())
        m_userId.reset();
}

bool AiComposerContextHistory::ready() const
{
    // Asked anew on each call, so an object made before the store is ready starts working once it
    // is.
    return m_userId && m_store.isReady();
}

QVariant AiComposerContextHistory::read(const char* key) const
{
    if (!ready())
        return {};
    // For user "u1" the pinned list lies under "ai_composer_pinned_projects_v1/u1".
    const QString userKey = QLatin1String(key) + QLatin1Char('/') + *m_userId;
    KeyValueContainer& user = m_store.getUserStorage();
    QVariant value = user.read(userKey);
    // An empty list is a valid value too, so a user who has unpinned everything does not get the
    // installation's old pins.
    if (value.isValid() && !value.isNull())
        return value;
    KeyValueContainer& installation = m_store.getStorage();
    const QVariant shared = installation.read(QLatin1String(key));
    if (!shared.isValid() || shared.isNull())
        return {};
    // Written before the old value is removed, so an interruption between the two leaves a copy
    // rather than none. The removal keeps the next user from inheriting the list.
    user.write(userKey, shared);
    installation.remove(QLatin1String(key));
    return shared;
}

void AiComposerContextHistory::write(const char* key, const QVariant& value) const
{
    if (!ready())
        return;
    // Without this, the old list would stay behind and pass to another user who reads the key
    // later.
    read(key); // an installation-wide value moves over before it is replaced
    m_store.getUserStorage().write(QLatin1String(key) + QLatin1Char('/') + *m_userId, value);
}

QList<AiComposerContextHistoryEntry> AiComposerContextHistory::recentEntries() const
{
    const std::optional<QVariantList> stored = asList(read(recentKey));
    if (!stored)
        return {};
    QList<AiComposerContextHistoryEntry> entries;
    for (const QVariant& element : *stored)
        if (const std::optional<AiComposerContextHistoryEntry> entry = AiComposerContextHistoryEntry::fromJson(element))
            entries.append(*entry);
    return entries;
}

void AiComposerContextHistory::recordPick(const AiComposerSlashItem& item,
                                          const std::optional<QString>& projectRoot) const
{
    if (item.category == AiComposerSlashCategory::commands || jsIsBlank(item.insertText) || !ready())
        return;
    const std::optional<QString> path = resolvedPath(item.path, projectRoot);
    const AiComposerContextHistoryEntry picked{item.id,          item.label,       item.insertText,
                                               item.projectId,   item.projectName, path};
    // The new pick takes the first place and counts toward the limit. With 12 stored entries and
    // no match, 11 are kept and the oldest drops out.
    QVariantList list{picked.toJson()};
    for (const AiComposerContextHistoryEntry& entry : recentEntries()) {
        if (list.size() >= maxRecent)
            break;
        // A row picked from the recent list carries the "recent:" prefix in its id, so the id test
        // alone would miss it; its context sentence still matches. Stored paths are resolved again
        // against the current root, and two entries without a path do not match on that ground.
        const bool samePick = entry.id == picked.id || entry.insertText == picked.insertText ||
                              (entry.path && path && resolvedPath(entry.path, projectRoot) == path);
        if (!samePick)
            list.append(entry.toJson());
    }
    write(recentKey, list);
}

QStringList AiComposerContextHistory::pinnedProjectIds() const
{
    const std::optional<QVariantList> stored = asList(read(pinnedKey));
    if (!stored)
        return {};
    QStringList ids;
    for (const QVariant& element : *stored) {
        const QString id = element.toString();
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

bool AiComposerContextHistory::isPinned(const QString& projectId) const
{
    return pinnedProjectIds().contains(projectId);
}

void AiComposerContextHistory::togglePinnedProject(const QString& projectId) const
{
    if (!ready())
        return;
    // With "a" and "b" pinned, toggling "a" leaves "b"; toggling it again gives "b", "a".
    QStringList ids = pinnedProjectIds();
    if (ids.contains(projectId))
        ids.removeAll(projectId);
    else
        ids.append(projectId);
    QVariantList list;
    for (const QString& id : ids)
        list.append(id);
    write(pinnedKey, list);
}
