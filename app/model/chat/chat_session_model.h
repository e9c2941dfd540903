#pragma once
// One chat of a project, with its per-chat settings and context state: the
// document Projects/{projectId}/Chats/{chatId}. A value: changed copies are
// made with copyWith.

#include <QDateTime>
#include <QStringList>
#include <QVariantMap>

#include <optional>

#include "model/ai/ai_cursor_usage.h"
#include "model/ai/ai_harness_checkpoint.h"

struct ChatSessionModel {
    static inline const QString defaultTitle = QStringLiteral("New conversation");

    QString uid;
    QString projectId;
    QString title = defaultTitle;
    qint64 contextTokenBudget = 0;
    QStringList excludedFromContextMessageIds;
    QString conversationSummary;
    QString conversationSummaryThroughMessageId;
    QVariantMap contextWorkingMemory;
    QVariantMap harnessCheckpoint;
    QString agentModeId;
    std::optional<AiCursorUsage> lastCursorUsage;
    QStringList lastCursorToolNames;
    qint64 lastOrvaneSkillPromptTokens = 0;
    bool isPinned = false;
    bool isFavorite = false;
    QDateTime createdAt;
    QDateTime updatedAt;
    std::optional<QDateTime> lastMessageAt;

    // Throws ModelReadError when a key holds a value of the wrong kind (see the
    // document's field rules); missing keys take their defaults.
    static ChatSessionModel fromMap(const QVariantMap& map);
    QVariantMap toMap() const;
    static const QStringList& keyOrder();
    QString toString() const;

    // The newest message's time, else the creation time.
    QDateTime lastChatAt() const { return lastMessageAt.value_or(createdAt); }
    AiHarnessCheckpoint readHarnessCheckpoint() const { return AiHarnessCheckpoint::fromMap(harnessCheckpoint); }

    // Parameters left out keep the old value, so the usage and the last-message
    // time cannot be cleared by a copy.
    struct Changes {
        std::optional<QString> title;
        std::optional<qint64> contextTokenBudget;
        std::optional<QStringList> excludedFromContextMessageIds;
        std::optional<QString> conversationSummary;
        std::optional<QString> conversationSummaryThroughMessageId;
        std::optional<QVariantMap> contextWorkingMemory;
        std::optional<QVariantMap> harnessCheckpoint;
        std::optional<QString> agentModeId;
        std::optional<AiCursorUsage> lastCursorUsage;
        std::optional<QStringList> lastCursorToolNames;
        std::optional<qint64> lastOrvaneSkillPromptTokens;
        std::optional<bool> isPinned;
        std::optional<bool> isFavorite;
        std::optional<QDateTime> updatedAt;
        std::optional<QDateTime> lastMessageAt;
    };
    ChatSessionModel copyWith(const Changes& changes) const;

    bool operator==(const ChatSessionModel&) const = default;
};
