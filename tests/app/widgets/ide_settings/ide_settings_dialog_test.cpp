/*
 * Checks the settings dialog from the outside: search and selection, the key pages, the theme
 * grid, the layout board and the shortcut list. Static rule functions are called directly, while
 * widgets are built over fakes and read back through object names and label texts. Selection
 * changes and key saves finish asynchronously, so the tests drain events or run the returned task
 * before they look. The later tests go through two process-wide singletons, the plugin registry
 * and AppSettings, so each sets the state it needs before building a form and clears it at the
 * end. The layout tests run on a fake clock, which lets them pass the write delay without waiting.
 */
#include "widgets/ide_settings/ide_settings_dialog.h"

#include "services/ide/ide_keymap.h"

#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "infra/locale/model_api_key_store.h"
#include "infra/settings/app_settings.h"
#include "orvane/platform/plugin_registry.h"
#include "orvane/platform/secure_storage.h"
#include "secure_storage/file_secure_storage.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/ide_settings/ide_settings_key_status.h"
#include "widgets/ide_settings/ide_settings_panels.h"

#include "support/coro_test.h"
#include "support/ide_settings_dialog_fakes.h"
#include "support/fake_clock.h"
#include "support/ide_settings_fakes.h"

#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Section = IdeSettingsDialog::Section;
using Zone = IdeLayoutZoneId;

// The name matters: the search test looks for "quillwort" and expects the sections whose texts
// carry the project's name.
ProjectModel gardenProject()
{
    ProjectModel project;
    project.uid = QStringLiteral("p1");
    project.name = QStringLiteral("Quillwort");
    return project;
}

// A key of nullopt stands for an account with no assigned key, which is a different input from a
// blank string.
std::shared_ptr<IdeSettingsDialog::Neighbours> quietHooks(bool administrator = false,
                                                          std::optional<QString> key = std::nullopt)
{
    auto neighbours = std::make_shared<FakeSettingsDialogNeighbours>();
    neighbours->administrator = administrator;
    neighbours->key = std::move(key);
    return neighbours;
}

TEST(IdeSettingsDialogTest, SearchShowsOnlyTheSectionsWhoseTextsHoldEveryWord)
{
    const std::optional<ProjectModel> project = gardenProject();
    struct Case {
        QString query;
        QList<Section> expected;
    };
    // Each query must match regardless of case, and with several words all of them must be in one
    // section's text: "drag layout" finds only the side panels. The caller trims, so "  THEME "
    // reaches the search as "THEME". The expected lists are compared in order as well as in
    // content.
    const Case cases[] = {
        {"  THEME ", {Section::editorTheme}},
        {"drag layout", {Section::sidePanels}},
        {"byok", {Section::personalApiKey}},
        {"optimize confirm", {Section::promptOptimization}},
        {"quillwort", {Section::teamAccess, Section::integrations}},
        {"save", {Section::keyboardShortcuts}}, // auto-save is never listed
        {"nothing-holds-this", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IdeSettingsDialog::visibleSections(project, c.query.trimmed()), c.expected) << c.query.toStdString();
    // One section depends on an open project, hence 7 without and 8 with. Adding a section to the
    // dialog means changing both numbers.
    EXPECT_EQ(IdeSettingsDialog::visibleSections(std::nullopt).size(), 7);
    EXPECT_EQ(IdeSettingsDialog::visibleSections(project).size(), 8);
    EXPECT_TRUE(IdeSettingsDialog::searchCorpus(Section::editorTheme, std::nullopt).contains("dawn"));
}

TEST(IdeSettingsDialogTest, AQueryHidingTheSelectionSelectsTheFirstVisibleSectionAfterTheFrame)
{
    IdeSettingsDialog dialog(std::nullopt, std::nullopt, quietHooks());
    EXPECT_EQ(dialog.selected(), Section::editorTheme);
    // setQuery() leaves the selection alone until the event loop runs, so the old section is still
    // expected right after the call and the new one only after drainEvents().
    dialog.setQuery(" byok ");
    EXPECT_EQ(dialog.selected(), Section::editorTheme);
    drainEvents();
    EXPECT_EQ(dialog.selected(), Section::personalApiKey);
    // Clearing the query does not bring back the earlier selection: personalApiKey is visible
    // again among all the others, so there is no reason to move.
    dialog.setQuery("");
    drainEvents();
    EXPECT_EQ(dialog.selected(), Section::personalApiKey);

    // With no match there is nothing to select, so the old selection stays while the list and pane
    // give way to the no-match label. isHidden() is used because the dialog is never shown here;
    // isVisible() would be false for every child.
    dialog.setQuery("nothing-holds-this");
    drainEvents();
    EXPECT_EQ(dialog.selected(), Section::personalApiKey);
    EXPECT_FALSE(dialog.findChild<QLabel*>("IdeSettingsNoMatch")->isHidden());
    EXPECT_TRUE(dialog.sectionList()->isHidden());
    EXPECT_TRUE(dialog.pane()->isHidden());
}

TEST(IdeSettingsDialogTest, TheKeyStatusExplainsWithoutShowingTheKey)
{
    struct Case {
        bool administrator;
        std::optional<QString> key;
        QString startsWith;
    };
    const QString key = QStringLiteral("key-0123456789-secret-WXYZ");
    // The four rows cross the account's role with the presence of a key. The key of three spaces
    // must read like a missing one, so the administrator is told to assign a key rather than that
    // one was assigned.
    const Case cases[] = {
        {true, key, "This key was assigned from Users."},
        {true, QStringLiteral("   "), "Assign model endpoint keys from Users"},
        {false, key, "An admin assigned a model endpoint key"},
        {false, std::nullopt, "Only an admin or super admin"},
    };
    for (const Case& c : cases) {
        AssignedApiKeyStatus status(c.administrator, c.key);
        EXPECT_TRUE(status.findChild<QLabel*>("AssignedApiKeyText")->text().startsWith(c.startsWith));
        const QString shown = status.findChild<QLabel*>("AssignedApiKeyFingerprint")->text();
        // "secret" sits in the middle of the test key, so a fingerprint made from the ends passes
        // and one that leaks the body fails.
        EXPECT_FALSE(shown.contains("secret"));
        // Comparing the two booleans checks both directions: the placeholder appears when no key
        // is set, and does not appear when one is.
        EXPECT_EQ(shown == "No key assigned", !AssignedApiKeyStatus::keyIsSet(c.key));
    }
}

TEST(IdeSettingsDialogTest, ThePersonalKeySectionCallsBothKeysWhatTheyAre)
{
    // The wording must hold for all four combinations of role and assigned key, since the page
    // picks different texts for them.
    for (const bool administrator : {true, false}) {
        for (const std::optional<QString>& key : {std::optional<QString>(), std::optional<QString>("key-assigned-0123")}) {
            IdeSettingsDialog dialog(std::nullopt, std::nullopt, quietHooks(administrator, key));
            dialog.select(Section::personalApiKey);
            dialog.show();
            drainEvents();
            QStringList shown;
            // isVisibleTo() asks whether the label would show with the dialog, which leaves out
            // labels under hidden widgets. Only what a user could read on this page is collected.
            for (const QLabel* label : dialog.findChildren<QLabel*>())
                if (label->isVisibleTo(&dialog))
                    shown << label->text();
            EXPECT_TRUE(shown.contains(QStringLiteral("Your own model endpoint key, kept in the secure store, and the "
                                                      "model endpoint key an admin assigned from Users.")))
                << shown.join(" / ").toStdString();
            for (const QString& text : shown) {
                EXPECT_FALSE(text.contains(QStringLiteral("Cursor"), Qt::CaseInsensitive)) << text.toStdString();
                EXPECT_FALSE(text.contains(QStringLiteral("cannot paste"))) << text.toStdString();
            }
        }
    }
}

TEST(IdeSettingsPanelsTest, ThemeGridColumnsFollowTheWidth)
{
    // The widths probe both ends as well as the steps: 100 is narrower than the 180 case yet still
    // gets one column, and 2000 stays at three.
    const std::pair<double, int> cases[] = {{100, 1}, {180, 1}, {370, 2}, {570, 3}, {2000, 3}};
    for (auto [width, columns] : cases)
        EXPECT_EQ(IdeSettingsPanels::themeGridColumns(width), columns) << width;
    // Three columns at 570 leave 550 after two gaps of 10, and 550 / 3 is 183.33.
    EXPECT_NEAR(IdeSettingsPanels::themeTileWidth(570), 183.33, 0.01);
}

// Member order is part of the setup. The clock must exist before its scope, the log before the
// store that writes to it, and the settings before the board that works on them; destruction then
// runs in the reverse order.
class IdeLayoutBoardTest : public ::testing::Test {
protected:
    FakeClock clock;
    FakeClockScope scope{clock};
    IdeSettingsStoreLog log;
    ControllerIdeSettings settings{std::make_unique<FakeIdeSettingsStore>(log)};
    IdeLayoutSettingsBoard board{settings};

    void SetUp() override
    {
        // The height is exactly one row plus padding above and below, so slot centres computed
        // from the row fit inside the board.
        board.resize(632, IdeLayoutSettingsBoard::rowHeight + 2 * IdeLayoutSettingsBoard::padding);
        board.show();
    }
    // slotRects() counts from the row's own corner, so the padding is added to get widget
    // coordinates. The order is read on every call, so after a swap the same slot number can give
    // a different point.
    QPoint centreOf(int slot) const
    {
        const QList<QRectF> rects = IdeSettingsPanels::slotRects(board.width() - 2 * IdeLayoutSettingsBoard::padding,
                                                                 settings.layoutOrder());
        return rects[slot].center().toPoint() + QPoint(IdeLayoutSettingsBoard::padding, IdeLayoutSettingsBoard::padding);
    }
    // Leaves the button pressed, so a test can look at the dragged and highlighted slots; the
    // caller must send the release. The 8 pixel move comes first so that the board sees the drag
    // begin near its origin before the jump to the target.
    void drag(int from, QPoint to)
    {
        QTest::mousePress(&board, Qt::LeftButton, {}, centreOf(from));
        QTest::mouseMove(&board, centreOf(from) + QPoint(8, 0));
        QTest::mouseMove(&board, to);
    }
};

TEST_F(IdeLayoutBoardTest, DraggingAMonitorOntoAnotherSwapsThemAndTheWidthsTravel)
{
    const QList<QRectF> before = IdeSettingsPanels::slotRects(600, settings.layoutOrder());
    // Two gaps of 10 leave 580 of the 600. The explorer's 20% gives 116 and the editor's 55% gives
    // 319.
    EXPECT_NEAR(before[0].width(), 580 * 0.20, 0.01);
    EXPECT_NEAR(before[1].width(), 580 * 0.55, 0.01);

    drag(0, centreOf(2));
    EXPECT_EQ(board.draggedSlot(), 0);
    EXPECT_EQ(board.highlightedSlot(), 2);
    QTest::mouseRelease(&board, Qt::LeftButton, {}, centreOf(2));
    // Slots 0 and 2 trade places and the editor stays in the middle; an insert would have shifted
    // it. The shares follow the zones, so slot 0 is now the ai zone's 25%, or 145, and slot 2 the
    // explorer's 116.
    EXPECT_EQ(settings.layoutOrder(), (QList<Zone>{Zone::ai, Zone::editor, Zone::explorer}));
    const QList<QRectF> after = IdeSettingsPanels::slotRects(600, settings.layoutOrder());
    EXPECT_NEAR(after[0].width(), 580 * 0.25, 0.01);
    EXPECT_NEAR(after[2].width(), 580 * 0.20, 0.01);

    drag(1, centreOf(0));
    QTest::mouseRelease(&board, Qt::LeftButton, {}, centreOf(0));
    EXPECT_EQ(settings.layoutOrder(), (QList<Zone>{Zone::editor, Zone::ai, Zone::explorer}));
    // Two swaps inside one write delay must end in a single save, so the delay gathers changes
    // instead of writing each one.
    clock.advance(ControllerIdeSettings::writeDelay);
    EXPECT_EQ(log.saves.size(), 1);
}

TEST_F(IdeLayoutBoardTest, DropsOnTheOwnSlotOrOutsideTheRowChangeNothing)
{
    // Moving by 4 pixels stays over the dragged slot itself, which is not offered as a target.
    drag(0, centreOf(0) + QPoint(4, 4));
    EXPECT_EQ(board.highlightedSlot(), std::nullopt);
    QTest::mouseRelease(&board, Qt::LeftButton, {}, centreOf(0));
    // The point (2, 2) is in the board's padding, above and left of the row, so no slot lies under
    // it.
    drag(1, QPoint(2, 2));
    QTest::mouseRelease(&board, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(settings.layoutOrder(), IdeLayoutZoneIds::defaultOrder());
    // The order alone would not reveal a needless write, so the clock runs on and the log must
    // still be empty.
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(log.saves.isEmpty());
}

TEST(IdeSettingsPanelsTest, TheShortcutListHasARowPerBindingAndDividersBetween)
{
    KeyboardShortcutsSettingsPanel panel;
    const auto rows = panel.findChildren<QWidget*>("ShortcutRow");
    // Dividers stand between rows only, so 13 bindings need 12. Both numbers change together when
    // a binding is added.
    EXPECT_EQ(rows.size(), 13);
    EXPECT_EQ(panel.findChildren<QWidget*>("ShortcutDivider").size(), 12);
    // The badge is the part after the dash, without the action's name or the space around the
    // dash.
    EXPECT_EQ(KeyboardShortcutsSettingsPanel::badgeText("Save \u2014 \u2318S"), "\u2318S");

    // The badges and the section's search name this platform's keys: Ctrl
    // off macOS, where the program binds Ctrl.
    QStringList badges;
    for (QLabel* badge : panel.findChildren<QLabel*>("ShortcutBadge"))
        badges << badge->text();
    EXPECT_TRUE(badges.contains(IdeKeymap::shortcutLabelFor(IdeKeyBindingId::save))) << badges.join(' ').toStdString();
    const QString corpus = IdeSettingsDialog::searchCorpus(Section::keyboardShortcuts, std::nullopt);
    // The search text is kept in lower case, so the label has to be lowered before it is looked
    // for.
    EXPECT_TRUE(corpus.contains(IdeKeymap::displayLabelFor(IdeKeyBindingId::findInFiles).toLower())) << corpus.toStdString();
    if (hostShortcutPlatform() == ShortcutPlatform::other) {
        EXPECT_TRUE(badges.contains("Ctrl+S")) << badges.join(' ').toStdString();
        EXPECT_FALSE(badges.join(' ').contains(QStringLiteral("\u2318"))) << badges.join(' ').toStdString();
        // The auto-save text does contain this shortcut, although the search for "save" above does
        // not list that section. The text and the listing are separate rules.
        EXPECT_TRUE(IdeSettingsDialog::searchCorpus(Section::autoSave, gardenProject()).contains("save \u2014 ctrl+s"));
    }
}

} // namespace

namespace {

// The secure store as a map; it can be told to fail.
class MapSecureStorage final : public orvane::platform::SecureStorage {
public:
    QMap<QString, QString> values;
    // Affects write() only; reading and removing go on working while it is set.
    bool failing = false;
    // The key is taken by value, so the coroutine frame owns its copy if the task outlives the
    // caller's argument. A missing key gives nullopt, not an empty string.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<void> write(QString key, QString value) override
    {
        // Thrown before the insert, so a failed write leaves the map as it was. The exception
        // reaches whoever awaits the task.
        if (failing)
            throw orvane::platform::SecureStorageError("the keychain is locked");
        values.insert(key, value);
        // This is what makes the body a coroutine; without it the function would have to return a
        // task object itself.
        co_return;
    }
    QCoro::Task<void> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }
};

} // namespace

// The page takes a pasted key into the secure store and the running
// program's setting; only a fingerprint of it is ever shown, and a store that
// fails says so and leaves the setting as it was.
TEST(IdeSettingsDialogTest, ThePersonalKeyPageStoresAPastedKeySecurelyAndShowsItsFingerprint)
{
    auto storage = std::make_shared<MapSecureStorage>();
    orvane::platform::PluginRegistry::instance().registerService<orvane::platform::SecureStorage>(storage);
    const QString settingKey = QString::fromLatin1(SettingKey::modelApiKey);
    // AppSettings outlives a single test, so a key left by another one would make the "No key
    // saved" check below fail.
    AppSettings::instance().set(settingKey, QString());
    const QString key = QStringLiteral("sk-live-0123456789-secret-WXYZ");

    AssignedApiKeyStatus page(false, std::nullopt);
    EXPECT_FALSE(page.findChild<QLabel*>("AssignedApiKeyText")->text().contains("cannot paste"));
    ModelEndpointKeyForm* form = page.modelKeyForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->fingerprintText(), "No key saved");

    // The failure comes first, while the setting is still empty, so a key that slipped into the
    // setting in spite of the failed write would be seen.
    storage->failing = true;
    form->field()->setText(key);
    runTask(form->saveTypedKey());
    EXPECT_TRUE(form->statusText().startsWith("The key could not be stored: the keychain is locked"));
    EXPECT_EQ(AppSettings::instance().value(settingKey), QString()) << "the setting stays as it was";

    storage->failing = false;
    // The spaces around the key must be gone both in the store and in the setting, which are
    // compared with the bare key.
    form->field()->setText("  " + key + "  ");
    runTask(form->saveTypedKey());
    EXPECT_EQ(storage->values.value(ModelApiKeyStore::secureStorageKey), key);
    EXPECT_EQ(AppSettings::instance().value(settingKey), key) << "the next turn uses it";
    EXPECT_TRUE(form->field()->text().isEmpty()) << "the field lets go of the key";
    EXPECT_FALSE(form->fingerprintText().contains("secret"));
    // The last four characters are the part meant to be recognised.
    EXPECT_TRUE(form->fingerprintText().endsWith("WXYZ"));
    for (QLabel* label : page.findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains(key)) << "the key is never shown";
    EXPECT_FALSE(AppSettings::instance().describe().join('\n').contains(key)) << "nor printed";

    // A fresh start finds the stored key; removing it takes it away again.
    AppSettings::instance().set(settingKey, QString());
    runTask(ModelApiKeyStore::load());
    EXPECT_EQ(AppSettings::instance().value(settingKey), key);
    runTask(form->removeStoredKey());
    EXPECT_FALSE(storage->values.contains(ModelApiKeyStore::secureStorageKey));
    EXPECT_EQ(AppSettings::instance().value(settingKey), QString());
    EXPECT_EQ(form->fingerprintText(), "No key saved");
    // The registry is shared by the whole process, so the fake must not stay behind for later
    // tests.
    orvane::platform::PluginRegistry::instance().unregisterService<orvane::platform::SecureStorage>();
}

// The page says where the key really is: the system's secure store where a
// secret service keeps it, else the owner-only file and its path.
TEST(IdeSettingsDialogTest, ThePersonalKeyPageSaysWhichStoreHoldsTheKey)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("secure_storage.json"));
    // The path is shown with the system's own separators, so the expected text converts it in the
    // same way.
    const QString inFile = QStringLiteral("an owner-only file, %1 (no secret service runs on this computer)")
                               .arg(QDir::toNativeSeparators(file));
    const QString inKeychain = QStringLiteral("the system's secure store");
    const QString settingKey = QString::fromLatin1(SettingKey::modelApiKey);
    const std::pair<std::shared_ptr<orvane::platform::SecureStorage>, QString> cases[] = {
        {std::make_shared<MapSecureStorage>(), inKeychain},
        {std::make_shared<orvane::secure_storage::FileSecureStorage>(file), inFile},
    };
    for (const auto& [storage, place] : cases) {
        // Registered before the form is built, because the form's labels already name the store
        // when they are read just below.
        orvane::platform::PluginRegistry::instance().registerService<orvane::platform::SecureStorage>(storage);
        AppSettings::instance().set(settingKey, QString());
        ModelEndpointKeyForm form;
        QStringList shown;
        for (const QLabel* label : form.findChildren<QLabel*>())
            shown << label->text();
        EXPECT_TRUE(shown.contains(QStringLiteral("The AI model endpoint is called with this key when no key is "
                                                  "assigned to this account. It is kept in %1; only its fingerprint "
                                                  "is shown here.")
                                       .arg(place)))
            << shown.join(" | ").toStdString();
        // Each place name is followed through saving and removing, so the status line, the source
        // label and the introduction must all agree on it.
        form.field()->setText(QStringLiteral("sk-live-where-is-it-0001"));
        runTask(form.saveTypedKey());
        EXPECT_EQ(form.statusText(), QStringLiteral("Saved in %1. The next AI turn uses this key.").arg(place));
        EXPECT_EQ(form.findChild<QLabel*>("ModelApiKeySource")->text(), QStringLiteral("Saved in %1.").arg(place));
        runTask(form.removeStoredKey());
        EXPECT_EQ(form.statusText(), QStringLiteral("The key was removed from %1.").arg(place));
        orvane::platform::PluginRegistry::instance().unregisterService<orvane::platform::SecureStorage>();
    }
    AppSettings::instance().set(settingKey, QString());
}
