#pragma once
// What the chat's context budget needs of the rest of the assistant: the
// context usage report and its caches, the usage chip's refresh, and the chat
// document writes. The controller wires the application's
// (ai_context_window_adapters.h); tests use the fakes of
// tests/support/ai/turn_start_fakes.h.

#include "model/chat/chat_session_model.h"
#include "services/ai/context/conversation_context_helper.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QVariantMap>

#include <optional>

class AiContextBudgetSource {
public:
    virtual ~AiContextBudgetSource() = default;
    // The selected chat's usage report; with full discovery of rules and
    // skills when asked. Served from a cache until the cache is dropped.
    virtual AiContextUsageReport contextUsageReport(bool fullDiscovery) = 0;
    virtual void dropCachedUsageReport() = 0;
    virtual void invalidateContextCaches() = 0;
    virtual void raiseContextRevision() = 0;
    virtual void syncContextExclusionsToWindow() = 0;
    // Never fails the send.
    virtual QCoro::Task<void> prepareContextCompactionForSend() = 0;
    // The codebase index's folder, else the IDE session's project folder (trimmed), else empty.
    virtual QString workspaceRoot() = 0;
    // Refreshes the usage chip's figures: now (without full discovery) or
    // scheduled; notifies the chip.
    virtual void refreshUsageChipNow() = 0;
    virtual void scheduleUsageChipRefresh(bool fullDiscovery) = 0;
};

class AiChatDocumentStore {
public:
    virtual ~AiChatDocumentStore() = default;
    // Writes the chat (merging); never fails its caller.
    virtual QCoro::Task<void> updateChatSession(ChatSessionModel chat) = 0;
    // Merges `fields` into the chat's document; the failure's text, else none.
    virtual QCoro::Task<std::optional<QString>> mergeChatFields(QString chatsPath, QString chatId,
                                                                QVariantMap fields) = 0;
};
