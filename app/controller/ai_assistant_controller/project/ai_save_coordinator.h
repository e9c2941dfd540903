#pragma once
// The project's cloud share after AI turns, deferred until no chat has turn
// work pending: any number of finished turns that saved files give one share
// at the next flush once all chats are idle. Two flushes never share at once.
//
// A share that fails (a failure text or an error) keeps the share deferred,
// so the next flush after the chats are idle tries again, and the assistant
// shows "Cloud copy not updated" until a share succeeds. UI thread only.

#include "controller/ai_assistant_controller/turn/ai_turn_road.h"
#include "infra/async/lifetime_guard.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <memory>
#include <optional>

class AiAssistantHost;

// The project's share after an AI turn (the project's source control).
class AiProjectShare {
public:
    virtual ~AiProjectShare() = default;
    // A failure text, or none when shared (or nothing needed sharing).
    virtual QCoro::Task<std::optional<QString>> shareAfterAiTurn() = 0;
};

// Whether any chat still has turn work (a busy turn, a queue being drained or queued prompts).
class AiTurnWorkState {
public:
    virtual ~AiTurnWorkState() = default;
    virtual bool hasPendingChatTurnWork() const = 0;
};

class AiSaveCoordinator final : public AiDeferredShare {
public:
    static inline const QString shareFailedNotice = QStringLiteral("Cloud copy not updated");

    AiSaveCoordinator(AiAssistantHost& host, const AiTurnWorkState& work, AiProjectShare& share);
    ~AiSaveCoordinator() override;
    AiSaveCoordinator(const AiSaveCoordinator&) = delete;
    AiSaveCoordinator& operator=(const AiSaveCoordinator&) = delete;

    void markShareDeferred() override { m_shareDeferred = true; }
    QCoro::Task<void> maybeFlush() override;

    bool isShareDeferred() const { return m_shareDeferred; }
    bool isFlushing() const { return m_flushing; }
    // "Cloud copy not updated" after a failed share, none after a good one.
    const std::optional<QString>& cloudShareNotice() const { return m_notice; }

private:
    AiAssistantHost& m_host;
    const AiTurnWorkState& m_work;
    AiProjectShare& m_share;
    LifetimeGuard m_lifetime;
    bool m_shareDeferred = false;
    bool m_flushing = false;
    std::optional<QString> m_notice;
};
