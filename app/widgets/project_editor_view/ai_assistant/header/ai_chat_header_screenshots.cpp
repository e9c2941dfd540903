#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_screenshots.h"

#include "infra/crash/guarded_scope.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_assistant_page_screenshots.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_question_answers.h"
#include "widgets/project_editor_view/ai_assistant/cards/ai_question_card_widget.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_agent_mode_switch_toast.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_widget.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_header_source.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_chat_tab_strip_widget.h"
#include "widgets/project_editor_view/ai_assistant/header/ai_worktree_dialogs.h"
#include "widgets/common/dialog/orvane_dialogs.h"
#include "widgets/common/dialog/orvane_modal_route.h"

#include <QPointer>

#include <QTimer>

#include <QHash>
#include <QVBoxLayout>

namespace {

// Holds prepared answers for the question cards. Lookup goes by message id and question id
// together, so the same question can be open in one message and answered in another.
class SampleAnswers final : public AiQuestionAnswers {
public:
    QHash<QString, QString> answers;
    std::optional<QString> questionAnswerFor(const QString& messageId, const QString& questionId) const override
    {
        const QString key = messageId + QLatin1Char(':') + questionId;
        // Testing with contains keeps a missing answer apart from an empty one; value() alone
        // would give an empty string for both.
        return answers.contains(key) ? std::optional<QString>(answers.value(key)) : std::nullopt;
    }
    QCoro::Task<std::optional<QString>> submitQuestionAnswer(QString, std::optional<QString>, AiQuestionPrompt,
                                                             QStringList) override
    {
        // Finishes at once with no value and leaves `answers` as it was, so submitting on a sample
        // card stores nothing.
        co_return std::nullopt;
    }
};

AiQuestionOption option(const QString& id, const QString& label, const QString& description, bool recommended)
{
    AiQuestionOption made;
    made.id = id;
    made.label = label;
    // An empty description leaves the option's field at its default instead of setting it to an
    // empty text.
    if (!description.isEmpty())
        made.description = description;
    made.recommended = recommended;
    return made;
}

// Returns a new prompt for each call; the open and the answered card share it and differ by
// message id.
AiQuestionPrompt storageQuestion()
{
    AiQuestionPrompt question;
    question.id = QStringLiteral("storage");
    question.prompt = QStringLiteral("Where should the app keep its notes?");
    question.options = {option(QStringLiteral("local"), QStringLiteral("On the device"),
                               QStringLiteral("A local database; works offline."), true),
                        option(QStringLiteral("cloud"), QStringLiteral("In the cloud"),
                               QStringLiteral("Synced across devices; needs sign-in."), false),
                        option(QStringLiteral("both"), QStringLiteral("Both"), QString(), false)};
    return question;
}

QWidget* questionCardView(QMainWindow*)
{
    // Static, so the answers live on after this function, as the page it returns does.
    static SampleAnswers answers;
    // The key is message id, colon, question id. The last card asks for "answered:storage" and
    // finds this answer; the first asks for "open:storage" and finds none. The value is the
    // option's label, not its id "local". A second call of this view writes the same key again,
    // which changes nothing.
    answers.answers.insert(QStringLiteral("answered:storage"), QStringLiteral("On the device"));
    const auto [page, layout] = aiScreenshotPage();
    layout->addWidget(new AiQuestionCardWidget(answers, QStringLiteral("open"), storageQuestion()));

    AiQuestionPrompt screens;
    screens.id = QStringLiteral("screens");
    screens.prompt = QStringLiteral("Which screens should the first version have?");
    screens.multiSelect = true;
    screens.options = {option(QStringLiteral("list"), QStringLiteral("Note list"), QString(), false),
                       option(QStringLiteral("editor"), QStringLiteral("Editor"), QString(), false),
                       option(QStringLiteral("settings"), QStringLiteral("Settings"), QString(), false)};
    auto* multi = new AiQuestionCardWidget(answers, QStringLiteral("open"), screens);
    // The card is brought to its state through its own toggles, as a user would do it. Two options
    // can be ticked because multiSelect is set on this prompt.
    multi->toggleCustomAnswer();
    multi->toggleOption(QStringLiteral("list"));
    multi->toggleOption(QStringLiteral("editor"));
    layout->addWidget(multi);

    layout->addWidget(new AiQuestionCardWidget(answers, QStringLiteral("answered"), storageQuestion()));
    layout->addStretch();
    return page;
}

// Chats of a project in every state the header and the history show; or,
// `empty`, a project whose chats are still loading.
class SampleHeaderSource final : public AiChatHeaderSource {
public:
    explicit SampleHeaderSource(bool empty = false) : m_empty(empty)
    {
        // The loading variant keeps an empty history, and the getters below test m_empty to match.
        if (empty)
            return;
        // Times are counted back from the present, so the ages shown in the history stay the same
        // whenever the view is built.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto made = [](const QString& id, const QString& title, const QDateTime& at, bool pinned,
                             bool favorite) {
            ChatSessionModel chat;
            chat.uid = id;
            chat.title = title;
            chat.createdAt = at.addDays(-2);
            chat.lastMessageAt = at;
            chat.isPinned = pinned;
            chat.isFavorite = favorite;
            return chat;
        };
        // The list is returned as it stands, so it has to be written in the order the interface
        // promises: pinned first, then by last message. The pinned chat is a year old and still
        // leads; the others follow at 10 minutes, 40 days and 400 days.
        m_history = {made(QStringLiteral("pinned"), QStringLiteral("Release checklist"), now.addYears(-1), true, false),
                     made(QStringLiteral("login"), QStringLiteral("Sign-in screen with email link"), now.addSecs(-600),
                          false, true),
                     made(QStringLiteral("cart"), QStringLiteral("Shopping cart totals"), now.addDays(-40), false,
                          false),
                     made(QStringLiteral("theme"), QStringLiteral("Dark theme colours"), now.addDays(-400), false,
                          false)};
    }

    bool isChatsLoading() const override { return m_empty; }
    std::optional<QString> selectedChatId() const override
    {
        return m_empty ? std::nullopt : std::optional<QString>(QStringLiteral("login"));
    }
    QList<AiChatTabStripEntry> chatTabStripEntries() const override
    {
        if (m_empty)
            return {};
        // The ids tie the samples together: "login" is the selected chat, and "cart" carries the
        // first flag here and is the chat that isChatSessionBusy reports. "draft" has a tab but no
        // entry in the history.
        return {{QStringLiteral("login"), false, false, true, QStringLiteral("Sign-in screen with email link")},
                {QStringLiteral("cart"), true, false, false, QStringLiteral("Shopping cart totals")},
                {QStringLiteral("draft"), false, true, false, QStringLiteral("Conversation 3")},
                {QStringLiteral("theme"), false, false, true, QStringLiteral("Dark theme colours")}};
    }
    std::optional<QString> chatTitle(const QString&) const override { return std::nullopt; }
    // Tied to m_empty so that one page shows both places of the hide button: on the left in the
    // loading header, on the right in the others.
    bool aiPanelOnLeft() const override { return m_empty; }
    void createChat() override {}
    void selectChat(const QString&) override {}
    QCoro::Task<void> renameChat(QString, QString) override { co_return; }
    void reorderOpenChatTabs(int, int) override {}
    void closeChatTab(const QString&) override {}
    void toggleAiPanelCollapsed() override {}
    std::optional<QString> agentModeNotice() const override
    {
        // With a text present from the start, a toast built on this source begins to fade in
        // during its construction.
        return m_empty ? std::nullopt : std::optional<QString>(QStringLiteral("Switched to Plan mode for this task"));
    }
    QList<ChatSessionModel> chatHistorySessions() const override { return m_history; }
    bool isChatSessionBusy(const QString& chatId) const override { return chatId == QStringLiteral("cart"); }
    void toggleChatPinned(const QString&) override {}
    void toggleChatFavorite(const QString&) override {}
    QCoro::Task<void> deleteChat(QString) override { co_return; }

private:
    bool m_empty;
    QList<ChatSessionModel> m_history;
};

// Sample worktrees: the chats named pending have agent edits waiting.
class SampleWorktrees final : public AiChatWorktreeFlow {
public:
    explicit SampleWorktrees(QStringList pending = {}) : m_pending(std::move(pending)) {}
    bool pendingApplyForChat(const QString& chatId) const override { return m_pending.contains(chatId); }
    // False means that the tab must stay open, so a sample chat with waiting edits is not closed.
    QCoro::Task<bool> settleBeforeClose(QString) override { co_return false; }
    QCoro::Task<void> discard(QString) override { co_return; }
    QCoro::Task<void> apply(QString) override { co_return; }

private:
    QStringList m_pending;
};

// One shared flow without pending chats, for headers that should show no banner. It is static
// because AiChatHeaderWidget keeps a reference to it.
SampleWorktrees& noWorktrees()
{
    static SampleWorktrees flow;
    return flow;
}

// The header as wide as the assistant panel usually is.
QWidget* panelWide(QWidget* header)
{
    header->setFixedWidth(420);
    return header;
}

QWidget* headerView(QMainWindow*)
{
    // The header and the toast keep references to their source, so both sources must outlive the
    // page.
    static SampleHeaderSource source;
    static SampleHeaderSource none(true);
    const auto [page, layout] = aiScreenshotPage();
    auto* header = new AiChatHeaderWidget(source, noWorktrees());
    layout->addWidget(panelWide(header));
    // A second header on the same source, so that the rename field can be shown next to the plain
    // tabs.
    auto* renaming = new AiChatHeaderWidget(source, noWorktrees());
    layout->addWidget(panelWide(renaming));
    layout->addWidget(panelWide(new AiChatHeaderWidget(none, noWorktrees())));
    layout->addWidget(panelWide(new AiAgentModeSwitchToast(source)));
    layout->addStretch();
    // The page reaches its window after this function returns, so the rename goes through a posted
    // call instead of starting here.
    GuardedScope::post(renaming, [renaming] { renaming->tabStrip()->startRename(QStringLiteral("login")); });
    return page;
}

QWidget* historyView(QMainWindow*)
{
    static SampleHeaderSource source;
    const auto [page, layout] = aiScreenshotPage();
    auto* header = new AiChatHeaderWidget(source, noWorktrees());
    layout->addWidget(panelWide(header), 0, Qt::AlignRight);
    layout->addStretch();
    // The menu opens from the history button, so the delay gives the page time to be shown and
    // laid out first. With the header as context, Qt drops the call if the header is destroyed
    // within the 50 ms.
    QTimer::singleShot(50, header, [header] { header->openHistoryMenu(); });
    return page;
}

// A chat whose agent edits wait in its worktree: the header's banner, then
// one of the worktree questions over it.
QWidget* worktreeView(QMainWindow*, int dialog)
{
    static SampleHeaderSource source;
    // The pending id must equal the source's selected chat, "login"; the header shows its banner
    // for the selected chat alone, so another id would leave the page without one.
    static SampleWorktrees pending({QStringLiteral("login")});
    const auto [page, layout] = aiScreenshotPage();
    layout->addWidget(panelWide(new AiChatHeaderWidget(source, pending)));
    layout->addStretch();
    // The posted call may find the page already gone; the QPointer is null then and no dialog
    // opens.
    QPointer<QWidget> context = page;
    GuardedScope::post(page, [context, dialog] {
        // A negative number asks for the banner without a dialog.
        if (!context || dialog < 0)
            return;
        QStringList paths;
        // Gives cart_item_1.dart to cart_item_13.dart, a long list for the conflict dialog; the
        // other dialogs do not use it.
        for (int i = 1; i <= 13; ++i)
            paths << QStringLiteral("lib/features/cart/cart_item_%1.dart").arg(i);
        // Number and paths are captured by value, as the locals of the enclosing calls may be gone
        // when the dialog is built.
        openAppDialog(context, [dialog, paths](OrvaneModalRoute& route) -> QWidget* {
            switch (dialog) {
            case 0:
                return buildAiWorktreeConflictDialog(route, paths);
            case 1:
                return buildAiWorktreeCloseTabDialog(route);
            case 2:
                return buildAiWorktreeSetupTrustDialog(
                    route, {QStringLiteral("npm run codegen"), QStringLiteral("flutter pub get")});
            // Number 3 lands here, and so would a higher one.
            default:
                return buildAiWorktreeDiscardPendingDialog(route);
            }
        });
    });
    return page;
}

} // namespace

// Pairs names with builder functions; no widget is made until a builder is called.
ScreenshotViews aiChatHeaderScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("ai-question-card"), questionCardView);
    views.emplaceBack(QStringLiteral("ai-chat-header"), headerView);
    views.emplaceBack(QStringLiteral("ai-chat-history"), historyView);
    // The number picks the dialog in worktreeView: -1 none, 0 conflict, 1 close tab, 2 setup
    // trust, 3 discard pending. A new dialog needs a case there as well as an entry here.
    views.emplaceBack(QStringLiteral("ai-chat-worktree"), [](QMainWindow* w) { return worktreeView(w, -1); });
    views.emplaceBack(QStringLiteral("ai-worktree-conflict"), [](QMainWindow* w) { return worktreeView(w, 0); });
    views.emplaceBack(QStringLiteral("ai-worktree-close-tab"), [](QMainWindow* w) { return worktreeView(w, 1); });
    views.emplaceBack(QStringLiteral("ai-worktree-setup-trust"), [](QMainWindow* w) { return worktreeView(w, 2); });
    views.emplaceBack(QStringLiteral("ai-worktree-discard-pending"), [](QMainWindow* w) { return worktreeView(w, 3); });
    return views;
}
