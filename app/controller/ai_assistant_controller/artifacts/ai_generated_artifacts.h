#pragma once
// A reply's generated artifacts and the back-fill after a chat's transcript
// was rebuilt from the document store.
//
// The back-fill runs at most once per chat while the assistant lives (the
// chat is marked before any work, so a failure is not repeated), and only
// while the assistant holds none of the project's files: where the folder on
// disk is the project's source of truth the files are reloaded from disk;
// elsewhere the newest reply's artifacts are applied (a reply longer than
// 8000 characters after 1200 ms, and only when the same chat is still
// selected and still no file is held).
//
// Applying a reply's artifacts happens only in the modes that apply project
// artifacts. The parser yields the reply's design section and no files, so a
// reply with a design section applies nothing to the project; one without
// it is logged.

#include "infra/async/lifetime_guard.h"

#include <QCoro/QCoroTask>

#include <QSet>
#include <QString>

#include <chrono>
#include <memory>

class AiAssistantChatList;
class AiAssistantChats;
class AiAssistantComposer;
class AiAssistantHost;
class AiAssistantProjectFiles;
class AiAssistantTurns;
class AiProjectFilesWorkspace;

// What the back-fill needs of the workbench session.
class AiArtifactBackfillSide {
public:
    virtual ~AiArtifactBackfillSide() = default;
    virtual bool diskSourceOfTruth() const = 0;
    // Reloads the assistant's files from disk; nobody waits for it.
    virtual void reloadDiskFileModels() = 0;
};

class AiGeneratedArtifacts {
public:
    static constexpr qsizetype immediateReplyLimit = 8000;
    static constexpr std::chrono::milliseconds longReplyDelay{1200};
    static inline const QString noArtifactsLine =
        QStringLiteral("ControllerAiAssistant: no parseable design/code in response");

    // The selected chat and its list, the turn's and the composer's mode, the
    // assistant's copy of the project's files, and the open project.
    struct Pieces {
        AiAssistantHost& host;
        const AiAssistantChats& chats;
        const AiAssistantChatList& chatList;
        AiAssistantTurns& turns;
        const AiAssistantComposer& composer;
        AiAssistantProjectFiles& projectFiles;
    };

    AiGeneratedArtifacts(Pieces pieces, AiProjectFilesWorkspace& workspace);
    ~AiGeneratedArtifacts();
    AiGeneratedArtifacts(const AiGeneratedArtifacts&) = delete;
    AiGeneratedArtifacts& operator=(const AiGeneratedArtifacts&) = delete;

    QCoro::Task<void> maybeBackfillArtifactsFromHistory();
    QCoro::Task<void> applyGeneratedArtifacts(QString responseText);

    bool backfillRan(const QString& chatId) const { return m_backfilledChatIds.contains(chatId); }
    // A discarded draft chat: its id may come back, back-filled afresh.
    void forgetBackfill(const QString& chatId) { m_backfilledChatIds.remove(chatId); }
    // Tests put their own workbench side in place (null: the application's).
    void useSide(AiArtifactBackfillSide* side);

private:
    // The turn's mode (the composer's while no turn routed one) writes into
    // the project.
    bool appliesProjectArtifacts() const;

    Pieces m_pieces;
    std::unique_ptr<AiArtifactBackfillSide> m_applicationSide;
    AiArtifactBackfillSide* m_side;
    QSet<QString> m_backfilledChatIds;
    LifetimeGuard m_lifetime;
};
