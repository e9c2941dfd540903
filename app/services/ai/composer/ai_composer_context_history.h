#pragma once
// The composer's recent context picks (offered first in the "/" and "@"
// menus, newest first, at most 12) and its pinned projects (offered in the
// "/" menu), kept in the key-value store. Both lists belong to the signed-in
// user: they live in the user container under a key that carries the
// user's id. Lists that an older build kept for the whole installation move
// to the first user who reads them. Without a ready store or a signed-in
// user every read is empty and every write does nothing.
//
// Nothing is held in memory: every call reads or writes the store.

#include "services/ai/context/ai_composer_context_chip.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class GetStorageHelper;

struct AiComposerContextHistoryEntry {
    QString id;
    QString label;
    QString insertText;
    std::optional<QString> projectId;
    std::optional<QString> projectName;
    std::optional<QString> path;

    // None unless the value is a map with non-null "id", "label" and "insertText".
    static std::optional<AiComposerContextHistoryEntry> fromJson(const QVariant& value);
    // The optional fields only when set.
    QVariantMap toJson() const;
    // The "recent:" row of the menus.
    AiComposerSlashItem toSlashItem() const;

    bool operator==(const AiComposerContextHistoryEntry&) const = default;
};

class AiComposerContextHistory {
public:
    static constexpr const char* recentKey = "ai_composer_context_recent_v1";
    static constexpr const char* pinnedKey = "ai_composer_pinned_projects_v1";
    static constexpr int maxRecent = 12;

    AiComposerContextHistory(GetStorageHelper& store, std::optional<QString> userId);

    QList<AiComposerContextHistoryEntry> recentEntries() const;
    // Puts the pick first and drops older entries for the same pick (same
    // id, same context sentence or the same path). Commands and rows without
    // a context sentence are not recorded.
    void recordPick(const AiComposerSlashItem& item, const std::optional<QString>& projectRoot) const;

    QStringList pinnedProjectIds() const;
    bool isPinned(const QString& projectId) const;
    // Unpins a pinned project (every occurrence), else pins it last.
    void togglePinnedProject(const QString& projectId) const;

private:
    bool ready() const;
    // The user's value of `key`, moving an installation-wide one over first.
    QVariant read(const char* key) const;
    void write(const char* key, const QVariant& value) const;

    GetStorageHelper& m_store;
    std::optional<QString> m_userId;
};
