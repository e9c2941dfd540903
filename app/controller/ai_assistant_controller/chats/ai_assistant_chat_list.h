#pragma once
// The open project's chats as the panel lists them, and the chat shown:
//
//   the list   local drafts first (in their order), then the stored chats of
//              the project's "Chats" collection, newest "updatedAt" first, as
//              one live query (the 50 most recently updated; the whole
//              collection unordered when the ordered query fails) delivers
//              them; every snapshot replaces the stored part as a whole;
//   the tabs   the open chats in tab order, the selected chat and the
//              "every tab closed" flag, kept per project in the local
//              key-value store and restored before any chat is known;
//   drafts     a new chat lives only in memory until its first prompt is
//              sent, then it is written as a stored chat;
//   first entry  a newly created project opens with one draft chat.
//
// Invariants: a chat is a draft exactly while its id is in draftChatIds();
// with no open tab nothing is selected; a snapshot never touches a draft; a
// malformed chat document is skipped (and printed), never the whole snapshot.
//
// The chat list itself and the selected id live in AiAssistantChats (which
// every piece reads); this piece is the only one that writes them, apart from
// the session's chat document writes. The session reset and the transcript
// loader reach the rest of this state through AiChatListNeighbour.

#include "controller/ai_assistant_controller/chats/ai_assistant_session_neighbours.h"
#include "controller/ai_assistant_controller/chats/ai_chat_list_neighbours.h"
#include "infra/async/generation.h"
#include "model/chat/chat_session_model.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AiAssistantChats;
class AiAssistantComposer;
class AiAssistantHost;
class AiAssistantTurns;
class AppTimer;

// What the first-entry rule does on a run.
enum class AiChatFirstEntryAction { none, wait, consume, open };

// One tab of the panel's tab strip.
struct AiChatTabStripEntry {
    QString id;
    bool isBusy = false;
    bool isIsolated = false;
    bool showDone = false;
    QString title;
    bool operator==(const AiChatTabStripEntry&) const = default;
};

class AiAssistantChatList final : public AiChatListNeighbour {
public:
    static constexpr int chatsQueryLimit = 50;
    static constexpr std::chrono::seconds emptyChatsCacheFallback{2};
    static inline const QString openTabsKeyPrefix = QStringLiteral("ControllerAiAssistant._storageOpenChatTabsPrefix");
    static inline const QString selectedChatKeyPrefix =
        QStringLiteral("ControllerAiAssistant._storageSelectedChatPrefix");
    static inline const QString allTabsClosedKeyPrefix =
        QStringLiteral("ControllerAiAssistant._storageAllTabsClosedPrefix");

    AiAssistantChatList(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns);
    ~AiAssistantChatList() override;
    AiAssistantChatList(const AiAssistantChatList&) = delete;
    AiAssistantChatList& operator=(const AiAssistantChatList&) = delete;

    // The pieces built beside this one (the assistant sets all four before
    // any use); a null keeps the one set before.
    void setNeighbours(AiChatComposerSide* composer, AiChatUsageSide* usage, AiChatTranscriptSide* transcript,
                       AiChatTurnWorkSide* turnWork);

    // --- Project load -----------------------------------------------------------
    // The chat part of loading the assistant for the open project: the list
    // starts empty, tabs, the every-tab-closed flag and the selection come
    // back from storage, the first-entry rule runs and the live query starts.
    void loadForProject() override;
    // A project is being opened and its load is still to come: the list shows
    // as loading (and makes no chat) until the load's first answer.
    void markLoadingUntilProjectLoad();
    // (Re)subscribes the ordered query of the project's chats.
    void loadChats() override;
    // Ends the live query and the empty-cache fallback.
    void cancelChatsSubscription() override;
    bool hasChatsSubscription() const override { return m_chatsSubscription != nullptr; }
    void cancelEmptyChatsCacheFallback() override;
    void clearForSessionReset() override;
    void restorePersistedTabsForReload() override;
    // The loaded project (the session project of AiAssistantChats); "" before a load and after a reset.
    QString projectId() const;

    // --- What the panel reads -----------------------------------------------------
    // Loading, or restored tabs whose chats have not arrived yet.
    bool isChatsLoading() const;
    bool isAnyChatStreaming() const;
    // Stored chats for the history menu, pinned first, newest first.
    QList<ChatSessionModel> chatHistorySessions() const;
    // Changes whenever the history menu's status column would change.
    size_t chatHistoryStatusWatchKey() const;
    const QStringList& openChatTabIds() const override { return m_openChatTabIds; }
    QList<ChatSessionModel> openChatTabs() const;
    bool hasOpenConversation() const { return !openChatTabs().isEmpty(); }
    bool allChatTabsClosed() const { return m_allChatTabsClosed; }
    const QSet<QString>& draftChatIds() const { return m_draftChatIds; }
    bool isDraft(const QString& chatId) const override { return m_draftChatIds.contains(chatId); }
    bool isSelectedChatDraft() const;
    // From a chat switch until the next frame has been drawn.
    bool isChatSwitchInProgress() const { return m_chatSwitchInProgress; }
    QList<AiChatTabStripEntry> chatTabStripEntries() const;
    std::pair<size_t, std::optional<QString>> chatTabStripWatchKey() const;

    // --- Busy and active chats ----------------------------------------------------
    // The chat's session is busy (a settlement counts) or it has queued prompts.
    bool isTurnBusy(const QString& chatId) const;
    // What tabs and the history show: queue drained or waiting, streaming,
    // active or awaiting completion (a settlement alone does not count).
    bool isChatSessionBusy(const QString& chatId) const;
    std::optional<QString> activeChatSessionId() const;

    // --- Selection, drafts and tabs ------------------------------------------------
    // Both take the id by value: a caller's id may live in the list they change.
    void selectChat(QString chatId);
    // A new draft chat, selected; none while the list is loading or without a project.
    std::optional<QString> createChat(std::optional<QString> title = std::nullopt);
    // Writes a draft as a stored chat before its first turn; true also for a
    // chat that is no draft. A failed write leaves it a draft.
    QCoro::Task<bool> persistDraftChat(QString chatId);
    void reorderOpenChatTabs(int from, int to);
    // Closing never deletes a stored chat; a draft's tab takes the draft with it.
    void closeChatTab(QString chatId);

    // --- Deleting a chat (ai_chat_management.h drives it) ------------------------
    // What a failed deletion puts back.
    struct ChatDeletionRollback {
        QList<ChatSessionModel> chats;
        std::optional<QString> selectedChatId;
        QStringList openChatTabIds;
        QSet<QString> draftChatIds;
        bool wasSelected = false;
    };
    // The chat leaves the list, the drafts and the tabs at once; when it was
    // selected, the tab at its place is selected (else none, with every tab
    // closed while chats remain). The caller removes its other traces.
    ChatDeletionRollback removeChatForDeletion(const QString& chatId);
    void restoreAfterFailedDeletion(const ChatDeletionRollback& rollback, const QString& chatId);
    // The project's last chat is gone.
    void markAllChatTabsClosed() { markAllOpenTabsClosed(true); }

    // --- First entry into a new project --------------------------------------------
    // Called right after the dashboard created a project; survives a restart.
    void armOpenDefaultChatOnFirstEntry(const QString& projectId);
    AiChatFirstEntryAction firstEntryAction() const;
    void maybeOpenDefaultChatOnFirstEntry() override;
    void consumeOpenDefaultChatOnFirstEntry(const QString& projectId) override;
    std::optional<QString> readPersistedSelectedChatId() const override;

    class Testing;

private:
    // Snapshots and their merge (ai_assistant_chat_list.cpp).
    void subscribeChatsWithoutOrder();
    void subscribeChats(const FirestoreStreamOptions& options, const QString& operation,
                        std::function<void(quint64 generation)> onQueryFailed);
    void onChatsStreamDocs(const QList<QVariantMap>& documents, bool fromCache);
    void markChatsLoaded();
    void scheduleEmptyChatsCacheFallback();
    void clearStaleOpenChatTabsForEmptyServer(bool persist = true);
    void reconcileActiveChat();
    void reconcileActiveTurnOwnership();
    ChatSessionModel preserveNewerLocalContextBudget(const ChatSessionModel& chat,
                                                     const QList<ChatSessionModel>& previous) const;
    ChatSessionModel preserveNewerLocalLastMessageAt(const ChatSessionModel& chat,
                                                     const QList<ChatSessionModel>& previous) const;

    // Tabs, drafts and their storage (ai_assistant_chat_tabs.cpp).
    std::optional<QString> createLocalDraftChat(const QString& title);
    bool openChatTab(const QString& chatId);
    void syncOpenChatTabs();
    void removeMissingAndDuplicateTabs();
    void persistOpenChatTabIds();
    void persistSelectedChatId();
    void markAllOpenTabsClosed(bool closed);
    void persistAllTabsClosed();
    QStringList readPersistedOpenChatTabIds() const;
    bool readPersistedAllTabsClosed() const;
    void detachActiveChat();
    void discardEmptyDraft(const QString& chatId, int index, bool wasSelected);
    bool hasPersistedOpenTabsPendingHydration() const { return !m_openChatTabIds.isEmpty() && openChatTabs().isEmpty(); }
    bool hasLiveDraftChatTab() const;
    bool hasLiveOpenChatSession() const;
    bool isOpenDefaultChatOnFirstEntryPending(const QString& projectId) const;
    bool hasChat(const QString& chatId) const;
    QString storageProjectId() const;
    void afterNextFrame(std::function<void()> call);
    void later(std::function<void()> call);

    AiAssistantHost& m_host;
    AiAssistantChats& m_chats;
    AiAssistantTurns& m_turns;
    AiChatComposerSide* m_composerSide = nullptr;
    AiChatUsageSide* m_usageSide = nullptr;
    AiChatTranscriptSide* m_transcriptSide = nullptr;
    AiChatTurnWorkSide* m_turnWorkSide = nullptr;

    QSet<QString> m_draftChatIds;
    CRUDFirestore::Subscription m_chatsSubscription;
    Generation m_chatsQuery; // a failed query hands over only while it is the newest
    bool m_chatsLoading = false;
    std::unique_ptr<AppTimer> m_emptyChatsCacheFallbackTimer;
    QStringList m_openChatTabIds;
    QStringList m_lastPersistedOpenChatTabIds;
    bool m_allChatTabsClosed = false;
    QSet<QString> m_openDefaultChatOnFirstEntryProjectIds;
    bool m_chatSwitchInProgress = false;
    // Deferred work (microtasks, frame ends) checks it is still alive.
    std::unique_ptr<QObject> m_context;
};

class AiAssistantChatList::Testing {
public:
    explicit Testing(AiAssistantChatList& list) : m_list(list) {}
    void applySnapshot(const QList<QVariantMap>& documents, bool fromCache)
    {
        m_list.onChatsStreamDocs(documents, fromCache);
    }
    bool isFallbackArmed() const { return m_list.m_emptyChatsCacheFallbackTimer != nullptr; }
    bool chatsLoadingFlag() const { return m_list.m_chatsLoading; }
    QStringList readPersistedOpenChatTabIds() const { return m_list.readPersistedOpenChatTabIds(); }
    QStringList& openChatTabIds() { return m_list.m_openChatTabIds; }
    bool& allChatTabsClosed() { return m_list.m_allChatTabsClosed; }
    QSet<QString>& draftChatIds() { return m_list.m_draftChatIds; }
    QSet<QString>& openDefaultChatOnFirstEntryProjectIds() { return m_list.m_openDefaultChatOnFirstEntryProjectIds; }

private:
    AiAssistantChatList& m_list;
};
