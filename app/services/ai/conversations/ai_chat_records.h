#pragma once
// Small records shared by the assistant conversations and the turn engine.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct AiChatTextPart {
    QString text;
};

// One entry of a model request.
struct AiChatContent {
    QString role;
    QList<AiChatTextPart> parts;

    static AiChatContent user(const QString& text);
};

// Drives the recovery row under a user message whose answer failed. The
// default value shows nothing.
struct AiUserMessageDeliveryUi {
    bool visible = false;
    QString errorText;
    bool canRetry = false;
    bool canResume = false;
    bool canEdit = false;
    bool canDelete = false;

    static AiUserMessageDeliveryUi none() { return {}; }
    bool operator==(const AiUserMessageDeliveryUi&) const = default;
};

namespace AiChatFirstEntryHelper {
// The local-store key of the marker that opens a project's default chat on the
// first entry into it. Only a stored true arms it.
QString storageKey(const QString& projectId);
} // namespace AiChatFirstEntryHelper

namespace AiChatOpenTabsRestoreHelper {
std::optional<QString> selectedIdForOpenTabs(const QStringList& openTabChatIds,
                                             const std::optional<QString>& storedSelectedId);
bool shouldLoadMessagesForChat(const std::optional<QString>& selectedChatId, const QStringList& openTabChatIds);
} // namespace AiChatOpenTabsRestoreHelper
