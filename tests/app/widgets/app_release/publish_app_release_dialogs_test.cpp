// The release tool's screens over the real release controller with recorded
// neighbours: the roadmap screen's "Publish release" for staff only, the
// publish dialog's enable and busy rules, what a build leaves in its row, the
// library replacing a local build, publishing, and the library dialog's
// highlight, chips, subtitles and failure.

#include "widgets/app_release/publish_app_release_dialog_widget.h"
#include "widgets/app_release/publish_app_release_library_dialog_widget.h"

#include "controller/roadmap_controller/controller_roadmap.h"
#include "view/feedback_view/feedback_view.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/text_input/orvane_text_field.h"

#include "support/app_release_fakes.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/qt_printers.h"
#include "support/release_fixture_repository.h"
#include "support/sales_screen_fakes.h"
#include "support/start_task.h"
#include "support/temp_tree.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using Platform = PublishAppReleaseDialogWidget::Platform;

// Answers the choosers as the test sets them; the library goes to the real
// library dialog unless `library` answers it.
class RecordingChoosers final : public PublishAppReleaseChoosers {
public:
    // The controller is held by reference and must outlive this object; the fixture declares it
    // earlier for that reason.
    explicit RecordingChoosers(ControllerAppRelease& controller) : m_controller(controller) {}
    QCoro::Task<std::optional<QString>> saveInstaller(QString proposedName) override
    {
        proposedNames << proposedName;
        co_return saveAnswer;
    }
    QCoro::Task<std::optional<QString>> pickFolder(QString) override { co_return folderAnswer; }
    QCoro::Task<std::optional<AppReleaseLibraryArtifactModel>> chooseFromLibrary(QWidget* context, bool desktop,
                                                                                 std::optional<QString> inUse) override
    {
        // The library dialog gets choosers of its own, so notices raised inside it do not appear
        // in this object's list.
        auto showing = showPublishAppReleaseLibraryDialog(context, m_controller, desktop, std::move(inUse),
                                                          std::make_shared<RecordingChoosers>(m_controller));
        // Resumes when the library dialog has closed, with the chosen entry or none.
        co_return co_await showing;
    }
    void notify(QWidget*, const QString& message) override { notices << message; }

    // Both answers start empty, so a chooser returns no path until a test sets one.
    std::optional<QString> saveAnswer;
    std::optional<QString> folderAnswer;
    QStringList proposedNames;
    QStringList notices;

private:
    ControllerAppRelease& m_controller;
};

// A stored library entry as the listing returns it. The platform and path say "mac" even for a
// build made on Linux, because the desktop installers share that slot; the host label is what
// yields "Built on Linux". The size is 100977049 / 1048576, or 96.3 MB.
QVariantMap libraryDocument(const char* uid, const char* version, const char* fileName)
{
    return {{"uid", uid},
            {"platform", "mac"},
            {"version", version},
            {"fileName", fileName},
            {"storagePath", QString("AppReleases/library/mac/") + uid + "/" + fileName},
            {"sizeBytes", 100977049},
            {"builtAt", QDateTime(QDate(2026, 3, 5), QTime(15, 7), Qt::UTC)},
            {"builtByDisplayName", "Ada"},
            {"hostLabel", "linux"}};
}

// Holds a scratch checkout, a shown window and the real controller over fakes. The members are
// public because a local class in the roadmap test reaches them through a reference to this
// fixture, which protected access would not allow.
class PublishAppReleaseDialogs : public ::testing::Test {
public:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works in a
        // directory that was not created.
        ASSERT_TRUE(scratch.isValid());
        ReleaseFixtureRepository::write(repo(), "1.5.0");
        // The installer exists before any build runs. The fake build hands back this path, and the
        // 3000 bytes reappear later as "3 KB" and as the size of the saved copy.
        writeTreeFile(installer(), QByteArray(3000, 'i'));
        fake->builtInstaller = installer();
        saved = repo();
        window.resize(1100, 800);
        window.show();
        // Key presses and focus depend on an active, exposed window, so the tests wait for it
        // here.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QString repo() const { return scratch.path() + "/repo"; }
    QString installer() const { return repo() + "/build/release/orvane-builder-linux.tar.gz"; }
    AppReleaseBuildHelper::Environment environment()
    {
        AppReleaseBuildHelper::Environment env;
        // HOME is the one variable defined. The others read as unset, so settings on the machine
        // running the tests do not reach the build helper.
        env.variable = [this](const QString& name) -> std::optional<QString> {
            if (name == "HOME")
                return scratch.path();
            return std::nullopt;
        };
        // Reading and saving the folder go through the same field, so a path saved by one dialog
        // is what a later one would open with.
        env.savedRepoPath = [this] { return saved; };
        env.saveRepoPath = [this](const QString& path) { saved = path; };
        return env;
    }
    // The publish dialog opened over the window, as the roadmap screen opens it.
    PublishAppReleaseDialogWidget* openDialog()
    {
        // The task lasts as long as the dialog is open, so it is started and not awaited. Its flag
        // turns true once the dialog has closed.
        closing = startTask(showPublishAppReleaseDialog(&window, controller, environment(), choosers));
        drainEvents();
        OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
        // Null when nothing opened; callers assert on that before using the dialog.
        return route ? route->findChild<PublishAppReleaseDialogWidget*>() : nullptr;
    }
    // Fills the title and notes but not the version, which the dialog has already read from the
    // folder. Passing blank notes leaves one required text missing.
    void fillTexts(PublishAppReleaseDialogWidget& dialog, const QString& notes = "- Faster start")
    {
        dialog.titleField()->setText("Orvane Rezidez 1.5");
        dialog.notesField()->setText(notes);
        dialog.folderEdited(); // any edit refreshes the dialog
    }

    QTemporaryDir scratch;
    // The remembered project folder, empty until SetUp points it at the fixture checkout.
    std::optional<QString> saved;
    std::shared_ptr<FakeReleaseNeighbours> fake = std::make_shared<FakeReleaseNeighbours>();
    // Takes the fake neighbours above and is used by the choosers below, so the order of these
    // three members matters. The window comes later still, and is therefore destroyed before the
    // controller that its dialogs use.
    ControllerAppRelease controller{fake};
    std::shared_ptr<RecordingChoosers> choosers = std::make_shared<RecordingChoosers>(controller);
    QWidget window;
    // Null until openDialog() has run.
    std::shared_ptr<bool> closing;
};

TEST_F(PublishAppReleaseDialogs, TheRoadmapScreenOffersPublishingToStaffOnly)
{
    class SilentStore final : public SupportDocumentStore {
    public:
        Subscription stream(const QString&, const QList<QueryCondition>&, std::optional<int>, Documents,
                            Failure) override
        {
            // An empty subscription, and neither callback is called, so the roadmap gets no
            // documents and no error. Access to publishing is what this test is about.
            return {};
        }
    };
    class ControllerAccess final : public FeedbackReleaseAccess {
    public:
        explicit ControllerAccess(PublishAppReleaseDialogs& test) : m_test(test) {}
        // Asks the real controller, so the role set on the fake user decides, not a rule repeated
        // in the test.
        bool canPublish() override { return m_test.controller.canPublish(); }
        // Opens over the fixture's window and not the widget passed in, which is why the route is
        // looked up on that window below.
        void openPublishDialog(QWidget*) override { m_test.openDialog(); }

    private:
        PublishAppReleaseDialogs& m_test;
    };
    ControllerRoadmap roadmap{SupportNeighbours{std::make_shared<SilentStore>(), nullptr}};
    FixedBackSource back;
    for (UserRole role : {UserRole::member, UserRole::dev, UserRole::accountant, UserRole::admin, UserRole::superAdmin}) {
        // The role is set before the view is built, and each role gets a fresh view.
        fake->signedIn->role = role;
        FeedbackView view(roadmap, back, [] {}, std::make_shared<ControllerAccess>(*this), &window);
        view.show();
        drainEvents();
        const bool staff = role == UserRole::admin || role == UserRole::superAdmin;
        ASSERT_NE(view.publishButton(), nullptr);
        // The button exists for each role and is merely hidden for those who may not publish.
        EXPECT_EQ(view.publishButton()->isVisible(), staff) << int(role);
        if (!staff)
            continue;
        view.publishButton()->click();
        drainEvents();
        OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
        ASSERT_NE(route, nullptr);
        EXPECT_NE(route->findChild<PublishAppReleaseDialogWidget*>(), nullptr);
        // Closes the dialog before the next round; otherwise topOf() could find this one and the
        // check for the next role would prove nothing.
        route->pop();
        drainEvents();
    }
}

TEST_F(PublishAppReleaseDialogs, PublishNeedsTheThreeTextsAndAnInstaller)
{
    PublishAppReleaseDialogWidget* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Opening: the remembered folder and its version; no hint about notary
    // credentials, which a Linux build never needs.
    EXPECT_EQ(dialog->folderField()->text(), repo());
    EXPECT_EQ(dialog->versionField()->text(), "1.5.0");
    EXPECT_EQ(dialog->hintText(Platform::desktop), QString());
    // These rows expect the tests to run on Linux: the desktop installer can be generated there,
    // while the Windows row only names the system it needs.
    EXPECT_TRUE(dialog->generateButton(Platform::desktop)->isEnabled());
    EXPECT_FALSE(dialog->generateButton(Platform::windows)->isEnabled());
    EXPECT_EQ(dialog->hintText(Platform::windows), "Generate on Windows");
    EXPECT_FALSE(dialog->downloadButton(Platform::desktop)->isVisible());

    // Three spaces do not count as notes.
    fillTexts(*dialog, "   ");
    EXPECT_FALSE(dialog->publishButton()->isEnabled()); // blank notes
    fillTexts(*dialog);
    EXPECT_FALSE(dialog->publishButton()->isEnabled()); // no installer

    // Runs the build and the library write to the end, so the checks below see the finished state.
    runTask(dialog->generate(Platform::desktop));
    ASSERT_TRUE(dialog->entry(Platform::desktop).has_value());
    EXPECT_EQ(dialog->localPath(Platform::desktop), installer());
    // The size is 3000 / 1024, about 2.9, shown rounded as 3 KB.
    EXPECT_EQ(dialog->selectionText(Platform::desktop), "1.5.0 · 3 KB · In library · Built on Linux");
    EXPECT_EQ(dialog->infoText(), "Linux installer is in the cloud library. Download it, generate another build, "
                                  "or publish an update later.");
    EXPECT_EQ(dialog->errorText(), std::nullopt);
    EXPECT_TRUE(dialog->downloadButton(Platform::desktop)->isVisible());
    EXPECT_TRUE(dialog->publishButton()->isEnabled());
    // A blank version is filled again from the folder on the next edit. Further down, a folder
    // without a version leaves the text as it is.
    dialog->versionField()->setText("  ");
    dialog->folderEdited();
    EXPECT_EQ(dialog->versionField()->text(), "1.5.0"); // the folder's version again
    dialog->titleField()->setText(" ");
    dialog->notesField()->setText("x");
    // The installer, version and notes are in place here, so the blank title alone is what forbids
    // publishing.
    EXPECT_FALSE(dialog->canPublish());

    // A folder that is no checkout: the validation's message, and no build.
    dialog->folderField()->setText(scratch.path() + "/none");
    dialog->folderEdited();
    EXPECT_EQ(dialog->versionField()->text(), "1.5.0"); // no version there: kept
    runTask(dialog->generate(Platform::desktop));
    EXPECT_EQ(dialog->errorText(), "Project folder does not exist.");
    // The one write comes from the first build, so the refused folder never reached the library.
    EXPECT_EQ(fake->written.size(), 1);
}

TEST_F(PublishAppReleaseDialogs, WhileABuildRunsNothingElseCanStart)
{
    PendingResult<bool> held;
    // The fake keeps the address of this local, and the build waits on it until complete() is
    // called, so it must live through the whole build.
    fake->heldBuild = &held;
    // Set before the build starts but felt only after it: the installer is made, then storing it
    // in the library fails.
    fake->writesFail = true;
    PublishAppReleaseDialogWidget* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    fillTexts(*dialog);
    // Awaiting the build here would block, since the test itself releases it further down.
    auto building = startTask(dialog->generate(Platform::desktop));
    drainEvents();
    EXPECT_TRUE(dialog->busy());
    EXPECT_EQ(dialog->progressDetail(), "Starting Linux build…");
    EXPECT_EQ(dialog->generateButton(Platform::desktop)->text(), "Generating…");
    for (QPushButton* button : {dialog->generateButton(Platform::desktop), dialog->generateButton(Platform::windows),
                                dialog->chooseButton(Platform::desktop), dialog->chooseButton(Platform::windows),
                                dialog->browseButton(), dialog->publishButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    // A field wraps either a single-line or a multi-line editor, so the check takes whichever one
    // exists.
    for (OrvaneTextField* field : {dialog->versionField(), dialog->titleField(), dialog->notesField(), dialog->folderField()})
        EXPECT_TRUE(field->lineEdit() ? field->lineEdit()->isReadOnly() : field->plainTextEdit()->isReadOnly());
    // Returns at once although the first build is still held. The call count of one shows that no
    // second build was begun.
    runTask(dialog->generate(Platform::desktop)); // ignored while busy
    EXPECT_EQ(held.calls(), 1);

    // Built, but the library write failed: the warning in red, and the local
    // installer can still be saved and published.
    held.complete(true);
    drainEvents();
    ASSERT_TRUE(*building);
    EXPECT_FALSE(dialog->busy());
    // There is no library entry, yet the local file remains, and that is enough for publishing.
    EXPECT_EQ(dialog->entry(Platform::desktop), std::nullopt);
    EXPECT_EQ(dialog->errorText(), "Installer built, but the library upload failed. Try Generate again.");
    EXPECT_EQ(dialog->infoText(), std::nullopt);
    EXPECT_EQ(dialog->selectionText(Platform::desktop), "orvane-builder-linux.tar.gz (not in library)");
    EXPECT_TRUE(dialog->publishButton()->isEnabled());

    const QString destination = scratch.path() + "/saved.tar.gz";
    choosers->saveAnswer = destination;
    runTask(dialog->save(Platform::desktop));
    EXPECT_EQ(choosers->proposedNames, QStringList{"orvane-builder-linux.tar.gz"});
    EXPECT_EQ(choosers->notices, QStringList{"Installer saved to " + destination});
    // The full 3000 bytes have arrived, so the installer was copied, not just announced.
    EXPECT_EQ(QFileInfo(destination).size(), 3000);
}

TEST_F(PublishAppReleaseDialogs, ALibraryBuildReplacesTheLocalOneAndPublishingClosesTheDialog)
{
    // Makes the first build stay local, so that there is a local path for the library choice to
    // replace.
    fake->writesFail = true;
    fake->library = QList<QVariantMap>{libraryDocument("new", "1.5.0", "orvane-builder-linux.tar.gz"),
                                       libraryDocument("old", "1.4.2", "orvane-builder-linux.tar.gz")};
    PublishAppReleaseDialogWidget* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    fillTexts(*dialog);
    runTask(dialog->generate(Platform::desktop));
    ASSERT_TRUE(dialog->localPath(Platform::desktop).has_value());

    // Choose through the real library dialog: the newest is highlighted.
    auto choosing = startTask(dialog->choose(Platform::desktop));
    // Waits through two stages: at first the top route is still the publish dialog and holds no
    // library widget, then the library widget exists but is loading. The lookup below can rely on
    // it being there.
    ASSERT_TRUE(processEventsWhile([&] {
        OrvaneModalRoute* top = OrvaneModalRoute::topOf(&window);
        auto* library = top ? top->findChild<PublishAppReleaseLibraryDialogWidget*>() : nullptr;
        return !library || library->loading();
    }));
    auto* library = OrvaneModalRoute::topOf(&window)->findChild<PublishAppReleaseLibraryDialogWidget*>();
    EXPECT_EQ(library->highlighted(), "new");
    library->useButton()->click();
    ASSERT_TRUE(processEventsUntil(*choosing));
    // The two sources exclude each other: taking a library entry drops the local path, so what is
    // published cannot be in doubt.
    EXPECT_EQ(dialog->localPath(Platform::desktop), std::nullopt);
    EXPECT_EQ(dialog->selectionText(Platform::desktop), "1.5.0 · 96.3 MB · In library · Built on Linux");

    // A refusal keeps the dialog open with everything entered.
    fake->publishReply.reset();
    runTask(dialog->publish());
    EXPECT_EQ(choosers->notices.last(), "Could not publish release. Check your connection and try again.");
    EXPECT_FALSE(*closing);
    EXPECT_EQ(dialog->titleField()->text(), "Orvane Rezidez 1.5");
    EXPECT_TRUE(dialog->publishButton()->isEnabled());

    fake->publishReply = QVariantMap{{"version", "1.5.0"}};
    runTask(dialog->publish());
    // The dialog closes through the event loop, so the flag is read after the pending events have
    // run.
    drainEvents();
    EXPECT_TRUE(*closing);
    EXPECT_EQ(choosers->notices.last(), PublishAppReleaseDialogWidget::publishedNotice);
    // Two requests were recorded, the refused one included.
    ASSERT_EQ(fake->published.size(), 2);
    // The library entry is published by its storage path; no new upload is needed for it.
    EXPECT_EQ(fake->published.last().mac, "AppReleases/library/mac/new/orvane-builder-linux.tar.gz");
    EXPECT_EQ(fake->published.last().title, "Orvane Rezidez 1.5");
    EXPECT_EQ(fake->reloads, 1);
}

TEST_F(PublishAppReleaseDialogs, TheLibraryHighlightsTheBuildInUseAndMarksItsChips)
{
    fake->library = QList<QVariantMap>{libraryDocument("new", "1.5.0", "orvane-builder-linux.tar.gz"),
                                       libraryDocument("old", "", "orvane-1.4.2.TGZ")};
    // Built directly, without a modal route, for the desktop installers and with "old" as the
    // build in use.
    PublishAppReleaseLibraryDialogWidget dialog(controller, true, QString("old"), choosers);
    EXPECT_TRUE(dialog.loading());
    EXPECT_EQ(dialog.subtitle(), "Cloud builds from any Linux PC. Generate uploads here automatically.");
    // The dialog is not shown, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the button would appear together with the dialog.
    EXPECT_FALSE(dialog.useButton()->isVisibleTo(&dialog));
    runTask(dialog.load());
    EXPECT_EQ(dialog.subtitle(), "2 Linux installers · Pick one to attach.");
    ASSERT_EQ(dialog.tiles().size(), 2);
    // The build in use wins over the newest, although it is second in the list.
    EXPECT_EQ(dialog.highlighted(), "old");
    EXPECT_TRUE(dialog.tiles().at(1)->isHighlighted());
    const auto chipsOf = [&](int tile) {
        QStringList labels;
        for (const auto& chip : dialog.tiles().at(tile)->chips())
            labels << chip.label;
        return labels;
    };
    // "Latest" goes to the first entry and "In use" to the one passed in at construction. The kind
    // is the last extension only, so a .tar.gz shows .gz.
    EXPECT_EQ(chipsOf(0), QStringList({".gz", "Latest"}));
    EXPECT_EQ(chipsOf(1), QStringList({".tgz", "In use"}));
    EXPECT_EQ(dialog.tiles().at(1)->titleText(), "orvane-1.4.2.TGZ"); // no version: the file name
    EXPECT_TRUE(dialog.tiles().at(0)->metaText().startsWith("Built on Linux · Mar 5, 2026 "));
    EXPECT_TRUE(dialog.tiles().at(0)->metaText().endsWith(" · Ada · 96.3 MB"));

    std::optional<AppReleaseLibraryArtifactModel> chosen;
    // Receives the result in place of a modal route, so the choice can be read without opening
    // one.
    dialog.setOnDone([&](std::optional<AppReleaseLibraryArtifactModel> entry) { chosen = std::move(entry); });
    // Highlighting moves from one tile to the other, as exactly one build can be taken.
    dialog.highlight("new");
    EXPECT_TRUE(dialog.tiles().at(0)->isHighlighted());
    EXPECT_FALSE(dialog.tiles().at(1)->isHighlighted());
    // Return takes the highlighted entry, just as the button does.
    QTest::keyClick(&dialog, Qt::Key_Return);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->uid, "new");

    // The entry in use is gone: the newest; a single entry is named singular.
    fake->library = QList<QVariantMap>{libraryDocument("new", "1.5.0", "orvane-builder-linux.tar.gz")};
    runTask(dialog.load());
    EXPECT_EQ(dialog.highlighted(), "new");
    EXPECT_EQ(dialog.subtitle(), "1 Linux installer · Pick one to attach.");

    // An empty list is a listing that worked and found nothing, so it gives a hint and no error.
    // The reset further down is the failed one.
    fake->library = QList<QVariantMap>{};
    runTask(dialog.load());
    EXPECT_EQ(dialog.subtitle(), "Generate on Linux to upload one automatically.");
    EXPECT_FALSE(dialog.useButton()->isVisibleTo(&dialog));

    // A failed listing: its message and Retry, no "Use this build".
    fake->library.reset();
    runTask(dialog.load());
    EXPECT_EQ(dialog.error(), "Could not load installer library.");
    ASSERT_NE(dialog.retryButton(), nullptr);
    EXPECT_FALSE(dialog.useButton()->isVisibleTo(&dialog));
    fake->library = QList<QVariantMap>{libraryDocument("new", "1.5.0", "a.tar.gz")};
    // Retry loads again, and draining the events lets that load finish before the tiles are
    // counted.
    dialog.retryButton()->click();
    drainEvents();
    EXPECT_EQ(dialog.tiles().size(), 1);
}

TEST(PublishAppReleaseLibraryTile, FileKindIsTheLastExtensionInLowerCase)
{
    // The part from the last dot on counts, in lower case: "orvane.tar.gz" gives .gz and
    // "Setup.EXE" gives .exe. A dot at the very start or the very end marks no extension, and
    // neither does a name without one.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"orvane.tar.gz", ".gz"}, {"Setup.EXE", ".exe"}, {".hidden", std::nullopt}, {"name.", std::nullopt},
        {"plain", std::nullopt}};
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(PublishAppReleaseLibraryTileWidget::fileKind(QString::fromUtf8(name)), kind) << name;
}

} // namespace
