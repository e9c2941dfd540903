/*
 * Builds sample pages that show the real composer bar in fixed states, without a controller or a
 * project behind it. Each view function fills a SampleComposer and a SampleQueue, then calls
 * page(), which takes both over and creates the bar on top of them. Values must be set before
 * page(): the samples' watch() drops its callback, so a later change would not be announced to the
 * bar. Focus and hover are set after page(), since they need the finished bar. The function at the
 * end lists the views under their names.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_screenshots.h"

#include "infra/theme_helper/theme_helper.h"
#include "services/ai/agent/ai_cursor_send_images_helper.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_bar_widget.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_slash_menu_source.h"
#include "widgets/project_editor_view/ai_assistant/composer/ai_prompt_queue_widget.h"

#include <QHBoxLayout>
#include <QObject>
#include <QVBoxLayout>

namespace {

// A small open project for the "/" and "@" menu.
class SampleMenuSource final : public AiComposerSlashMenuSource {
public:
    // The parts have to agree with each other: the open tab, the active file and the recent entry
    // all name files that are also in projectPaths.
    AiComposerSlashCatalogInputs projectInputs() const override
    {
        AiComposerSlashCatalogInputs in;
        in.currentProjectId = QStringLiteral("p1");
        in.currentProjectName = QStringLiteral("Storefront");
        in.projectTypeId = QStringLiteral("flutter_app");
        in.projectPaths = {QStringLiteral("lib/main.dart"), QStringLiteral("lib/view/login_view.dart"),
                           QStringLiteral("lib/view/cart_view.dart"), QStringLiteral("lib/auth/session.dart")};
        // One tab is open and it is also the active file, so login_view.dart appears in the
        // project list, the tabs and the active path.
        in.openTabPaths = {QStringLiteral("lib/view/login_view.dart")};
        in.activeFilePath = QStringLiteral("lib/view/login_view.dart");
        // The key of a recent entry is the kind and the path joined by a colon, and the same path
        // is repeated in the last field.
        in.recentEntries = {{QStringLiteral("file:lib/auth/session.dart"), QStringLiteral("session.dart"),
                             QStringLiteral("Use `lib/auth/session.dart` as context when responding."), std::nullopt,
                             std::nullopt, QStringLiteral("lib/auth/session.dart")}};
        return in;
    }
    // No other projects, no pins and no signed-in user: the menu is limited to what
    // projectInputs() gives.
    QList<ProjectModel> dashboardProjects() const override { return {}; }
    QStringList pinnedProjectIds() const override { return {}; }
    void togglePinnedProject(const QString&) override {}
    std::optional<QString> signedInUserId() const override { return std::nullopt; }
    // The coroutines finish at once with empty results, so a page never waits for a network or
    // disk answer and looks the same on each run.
    QCoro::Task<QList<ProjectModel>> fetchProjectsByIds(QString, QStringList) override { co_return {}; }
    QCoro::Task<QList<ProjectModel>> searchProjectsByName(QString, QString) override { co_return {}; }
    QCoro::Task<QHash<QString, QString>> resolveRoots(std::optional<QString>, QString, QList<ProjectModel>) override
    {
        co_return {};
    }
    QCoro::Task<QHash<QString, QStringList>> listPaths(QHash<QString, QString>) override { co_return {}; }
    bool isSupportedProjectRoot(const QString&) const override { return false; }
    QCoro::Task<void> prefetchProject(ProjectModel) override { co_return; }
    void watch(QObject*, std::function<void()>) override {}
};

// Neighbours with fixed values, owned by the page.
class SampleComposer final : public QObject, public AiComposerBarAssistant {
public:
    // Public, so that a view function can set single fields and leave the rest at the defaults of
    // AiComposerBarInputs.
    AiComposerBarInputs values;
    QString text;
    // A member, so the pointer given out by slashMenuSource() stays valid as long as the composer
    // does.
    SampleMenuSource menuSource;
    bool withMenu = false;

    // Without the menu source the bar falls back to quickSlashItems(), which is empty here, so a
    // view that is to show menu rows must set withMenu.
    AiComposerSlashMenuSource* slashMenuSource() override { return withMenu ? &menuSource : nullptr; }
    AiComposerBarInputs inputs() const override { return values; }
    QString promptText() const override { return text; }
    // Stored, so that promptText() gives back what the bar last reported.
    void setPromptText(const QString& newText) override { text = newText; }
    bool isChatSwitchInProgress() const override { return false; }
    QList<AiComposerSlashItem> quickSlashItems(const AiComposerSlashTrigger&) const override { return {}; }
    void applyComposerSlashSelection(const AiComposerSlashItem&, int, int) override {}
    void removePendingAttachment(const QString&) override {}
    void removeComposerContextChip(const QString&) override {}
    void stopStreaming() override {}
    void watch(QObject*, std::function<void()>) override {}
};

// The queue's side with fixed items: the reading methods return the two fields, and the actions do
// nothing, so a click on a page leaves its rows unchanged. It is a QObject just so that the page
// can own it as a child.
class SampleQueue final : public QObject, public AiPromptQueueAssistant {
public:
    QList<AiPromptQueueItem> items;
    std::optional<QString> editingId;

    QList<AiPromptQueueItem> promptQueue() const override { return items; }
    std::optional<QString> editingQueuedPromptId() const override { return editingId; }
    void clearPromptQueue() override {}
    void reorderQueuedPrompt(int, int) override {}
    // No value means there is no message for the user, so the sample send counts as successful
    // while the item stays in the queue.
    QCoro::Task<std::optional<QString>> sendQueuedPromptNow(QString) override { co_return std::nullopt; }
    void restoreQueuedPromptToComposer(const QString&) override {}
    void removeQueuedPrompt(const QString&) override {}
    void watch(QObject*, std::function<void()>) override {}
};

// Makes a chip from its visible parts. slashItemId is not a parameter, so a view that needs it
// sets it on the finished chip.
AiComposerContextChip chip(AiComposerSlashCategory category, const QString& id, const QString& label,
                           std::optional<QString> path)
{
    AiComposerContextChip made;
    made.id = id;
    made.category = category;
    made.label = label;
    made.path = std::move(path);
    return made;
}

// Sets just the id, name and type; there is no picture behind the sample.
ChatPendingAttachmentModel attachment(const QString& id, const QString& name, const QString& mime)
{
    ChatPendingAttachmentModel file;
    file.id = id;
    file.fileName = name;
    file.mimeType = mime;
    return file;
}

AiPromptQueueItem queued(const QString& id, const QString& text, QList<ChatPendingAttachmentModel> files = {})
{
    AiPromptQueueItem item;
    item.id = id;
    // The same chat id that the views select in their composer values, so the items belong to the
    // selected chat.
    item.chatId = QStringLiteral("chat-1");
    item.text = text;
    item.attachments = std::move(files);
    return item;
}

// The bar at the bottom of a panel-wide column, as the assistant panel places it.
QWidget* page(SampleComposer* composer, SampleQueue* queue, AiAssistantComposerBarWidget** made)
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface.toQColor());
    page->setPalette(palette);
    // The page becomes the parent of both samples and deletes them with itself. The bar gets them
    // by reference, so they must not be locals of a view function.
    composer->setParent(page);
    queue->setParent(page);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(page);
    // The panel has a fixed width of 440, and the stretch after it in the row takes the rest of a
    // wider page.
    panel->setFixedWidth(440);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    // Takes all free height above the bar, which keeps the bar at the bottom however tall the page
    // is.
    column->addStretch(1);
    auto* bar = new AiAssistantComposerBarWidget(*composer, *queue, panel);
    column->addWidget(bar);
    row->addWidget(panel);
    row->addStretch(1);
    *made = bar;
    // The page has no parent, so whoever called the view function has to take it over.
    return page;
}

// The bar with nothing typed, attached or queued; apart from the selected chat all values are the
// defaults.
QWidget* emptyView(QMainWindow*)
{
    auto* composer = new SampleComposer;
    composer->values.selectedChatId = QStringLiteral("chat-1");
    auto* queue = new SampleQueue;
    // Not used afterwards, but page() writes through this pointer without checking it, so a real
    // address must be passed.
    AiAssistantComposerBarWidget* bar = nullptr;
    return page(composer, queue, &bar);
}

QWidget* chipsView(QMainWindow*)
{
    auto* composer = new SampleComposer;
    composer->values.selectedChatId = QStringLiteral("chat-1");
    composer->values.agentMode = AiAgentMode::agent;
    // A file chip and a folder chip; the folder's label and path both end in a slash.
    composer->values.contextChips = {
        chip(AiComposerSlashCategory::files, QStringLiteral("c1"), QStringLiteral("login_view.dart"),
             QStringLiteral("lib/view/login_view.dart")),
        chip(AiComposerSlashCategory::folders, QStringLiteral("c2"), QStringLiteral("lib/auth/"),
             QStringLiteral("lib/auth/")),
    };
    // attachmentNote stays unset here, so this view has a pending picture without the line about
    // where its copy goes.
    composer->values.pendingAttachments = {
        attachment(QStringLiteral("a1"), QStringLiteral("login-error.png"), QStringLiteral("image/png"))};
    composer->text = QStringLiteral("The sign-in button stays disabled after a valid e-mail is typed. "
                                    "Find out why and fix it, keeping the validation messages.");
    auto* queue = new SampleQueue;
    AiAssistantComposerBarWidget* bar = nullptr;
    QWidget* made = page(composer, queue, &bar);
    bar->focusPromptField();
    return made;
}

// A web project's composer with a picture attached: the line under the pills
// says where the copy goes before it is sent.
QWidget* webAttachmentView(QMainWindow*)
{
    auto* composer = new SampleComposer;
    composer->values.selectedChatId = QStringLiteral("chat-1");
    composer->values.agentMode = AiAgentMode::agent;
    composer->values.pendingAttachments = {
        attachment(QStringLiteral("a1"), QStringLiteral("hero-coffee.jpg"), QStringLiteral("image/jpeg"))};
    // The note comes from the same helper the adapter uses, so the page shows the wording of the
    // application. The attachments are an input of the helper and have to be assigned first.
    composer->values.attachmentNote =
        AiCursorSendImagesHelper::projectCopyNote(composer->values.pendingAttachments, QStringLiteral("web_basic"));
    composer->text = QStringLiteral("Use this photo as the hero image of the home page.");
    auto* queue = new SampleQueue;
    AiAssistantComposerBarWidget* bar = nullptr;
    QWidget* made = page(composer, queue, &bar);
    bar->focusPromptField();
    return made;
}

// A running turn with three prompts waiting and a further one being typed.
QWidget* busyView(QMainWindow*)
{
    auto* composer = new SampleComposer;
    composer->values.selectedChatId = QStringLiteral("chat-1");
    composer->values.turnBusy = true;
    composer->values.canQueue = true;
    // The adapter derives this flag from the count; here the flag, the count of 3 and the three
    // items below are set by hand and must be changed together.
    composer->values.queuePending = true;
    composer->values.queuedCount = 3;
    composer->text = QStringLiteral("Then add a test for the empty password");
    auto* queue = new SampleQueue;
    // The rows differ on purpose of the layout: a short prompt, a long one with a picture, and a
    // short one that is marked as being edited.
    queue->items = {
        queued(QStringLiteral("q1"), QStringLiteral("Run the analyzer and fix what it reports in lib/auth.")),
        queued(QStringLiteral("q2"),
               QStringLiteral("Move the validation rules into their own file, keep the messages as they are, and "
                              "make sure the sign-in form and the sign-up form both use the same rules so they "
                              "cannot drift apart again. Update the imports everywhere."),
               {attachment(QStringLiteral("a2"), QStringLiteral("rules-sketch.png"), QStringLiteral("image/png"))}),
        queued(QStringLiteral("q3"), QStringLiteral("Write a short summary of the changes for the changelog.")),
    };
    // Must be the id of one of the items above, or no row is marked.
    queue->editingId = QStringLiteral("q3");
    AiAssistantComposerBarWidget* bar = nullptr;
    QWidget* made = page(composer, queue, &bar);
    // Set by hand, because no mouse pointer rests on a row of the page; the id has to match an
    // item here too.
    bar->queueWidget()->setHoveredId(QStringLiteral("q1"));
    return made;
}

QWidget* menuView(QMainWindow*)
{
    auto* composer = new SampleComposer;
    composer->values.selectedChatId = QStringLiteral("chat-1");
    // Set before page(), so that the bar finds the menu source whenever it first asks for it.
    composer->withMenu = true;
    // The text ends in the slash, so nothing after it narrows the list of rows.
    composer->text = QStringLiteral("Tidy up /");
    auto* queue = new SampleQueue;
    AiAssistantComposerBarWidget* bar = nullptr;
    QWidget* made = page(composer, queue, &bar);
    bar->focusPromptField();
    return made;
}

QWidget* mentionsView(QMainWindow*)
{
    auto* composer = new SampleComposer;
    composer->values.selectedChatId = QStringLiteral("chat-1");
    composer->values.contextChips = {chip(AiComposerSlashCategory::project, QStringLiteral("c1"),
                                          QStringLiteral("this project"), std::nullopt)};
    // The list was assigned just above with one chip, so index 0 exists. This chip stands for a
    // whole project and has no path; the item id tells what it refers to.
    composer->values.contextChips[0].slashItemId = QStringLiteral("project:all");
    // Four ways to name a path in the text: a file after "@", a folder with its closing slash, a
    // quoted form whose project name contains a space, and a file after "/".
    composer->text = QStringLiteral("Make @lib/view/login_view.dart follow @lib/theme/ and the spacing of "
                                    "@\"Design Kit:tokens/spacing.json\", then check /lib/view/cart_view.dart again");
    auto* queue = new SampleQueue;
    AiAssistantComposerBarWidget* bar = nullptr;
    return page(composer, queue, &bar);
}

} // namespace

// The view functions are local to this file, so a new one can be reached from outside only when it
// is added here. The functions are stored, not called: no widget is built until a view is asked
// for.
ScreenshotViews aiComposerBarScreenshotViews()
{
    ScreenshotViews views;
    views.emplaceBack(QStringLiteral("ai-composer-empty"), emptyView);
    views.emplaceBack(QStringLiteral("ai-composer-chips"), chipsView);
    views.emplaceBack(QStringLiteral("ai-composer-web-attachment"), webAttachmentView);
    views.emplaceBack(QStringLiteral("ai-composer-busy"), busyView);
    views.emplaceBack(QStringLiteral("ai-composer-menu"), menuView);
    views.emplaceBack(QStringLiteral("ai-composer-mentions"), mentionsView);
    return views;
}
