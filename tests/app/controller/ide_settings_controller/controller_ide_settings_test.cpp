#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "infra/crash/guarded_scope.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/ide_user_config_firestore_helper.h"

#include "support/fake_clock.h"
#include "support/ide_settings_fakes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Zone = IdeLayoutZoneId;
using Zones = QList<IdeLayoutZoneId>;

class ControllerIdeSettingsTest : public ::testing::Test {
protected:
    FakeClock clock;
    FakeClockScope scope{clock};
    IdeSettingsStoreLog log;
    std::unique_ptr<ControllerIdeSettings> settings =
        std::make_unique<ControllerIdeSettings>(std::make_unique<FakeIdeSettingsStore>(log));
};

TEST_F(ControllerIdeSettingsTest, ConstructionClearsLegacyKeysAndAppliesTheStoredRecord)
{
    EXPECT_EQ(log.legacyClears, 1);
    ASSERT_EQ(log.loads.size(), 1u);
    QSignalSpy changed(settings.get(), &ControllerIdeSettings::changed);
    IdeUserConfigModel stored;
    stored.codeEditorThemeId = CodeEditorThemeId::nord;
    stored.bottomPanelHeight = 5000; // applied as stored, clamped only by the next change
    stored.previewConsoleHeight = 310;
    stored.layoutOrder = {Zone::ai, Zone::editor, Zone::explorer};
    log.loads[0]->complete(stored);
    drainEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(settings->codeEditorThemeId(), CodeEditorThemeId::nord);
    EXPECT_DOUBLE_EQ(settings->bottomPanelHeight(), 5000);
    EXPECT_DOUBLE_EQ(settings->previewConsoleHeight(), 310);
    EXPECT_TRUE(settings->aiPanelOnLeft());
    EXPECT_TRUE(log.saves.isEmpty()) << "applying a load writes nothing back";

    // No record (nobody signed in, nothing stored): what is in memory stays.
    GuardedScope::start(settings->hydrateFromServer());
    log.loads[1]->complete(std::nullopt);
    drainEvents();
    EXPECT_EQ(settings->codeEditorThemeId(), CodeEditorThemeId::nord);
}

TEST_F(ControllerIdeSettingsTest, AHydrateStartedBeforeALocalChangeNeverRevertsIt)
{
    settings->setCodeEditorTheme(CodeEditorThemeId::dracula);
    IdeUserConfigModel stale;
    stale.codeEditorThemeId = CodeEditorThemeId::monokai;
    log.loads[0]->complete(stale);
    drainEvents();
    EXPECT_EQ(settings->codeEditorThemeId(), CodeEditorThemeId::dracula);

    // A load started after the change applies.
    GuardedScope::start(settings->hydrateFromServer());
    log.loads[1]->complete(stale);
    drainEvents();
    EXPECT_EQ(settings->codeEditorThemeId(), CodeEditorThemeId::monokai);
}

TEST_F(ControllerIdeSettingsTest, ABurstOfChangesWritesOnceWithTheLastValues)
{
    settings->setCodeEditorTheme(CodeEditorThemeId::nord);
    clock.advance(300ms);
    settings->swapLayoutSlots(0, 2);
    settings->setBottomPanelHeight(2000);
    clock.advance(399ms);
    EXPECT_TRUE(log.saves.isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(log.saves.size(), 1);
    EXPECT_EQ(log.saves[0].codeEditorThemeId, CodeEditorThemeId::nord);
    EXPECT_EQ(log.saves[0].layoutOrder, (Zones{Zone::ai, Zone::editor, Zone::explorer}));
    EXPECT_DOUBLE_EQ(log.saves[0].bottomPanelHeight, 1200);
    clock.advance(2s);
    EXPECT_EQ(log.saves.size(), 1);
}

TEST_F(ControllerIdeSettingsTest, ChangesThatChangeNothingNeitherWriteNorNotify)
{
    QSignalSpy changed(settings.get(), &ControllerIdeSettings::changed);
    settings->setCodeEditorTheme(CodeEditorThemeId::orvane);
    settings->setCloudAutoSaveEnabled(true);
    settings->setBottomPanelHeight(200.3);
    settings->setAiPanelOnLeft(false);
    for (auto [a, b] : {std::pair{0, 0}, {0, 3}, {-1, 1}})
        settings->swapLayoutSlots(a, b);
    settings->setLayoutOrder({Zone::explorer, Zone::explorer, Zone::editor});
    clock.advance(1s);
    drainEvents();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(log.saves.isEmpty());
}

TEST_F(ControllerIdeSettingsTest, TheAutoSaveFlagWritesAtOnceAndSwallowsAPendingWrite)
{
    settings->setCodeEditorTheme(CodeEditorThemeId::nord);
    settings->setCloudAutoSaveEnabled(false);
    ASSERT_EQ(log.saves.size(), 1);
    EXPECT_FALSE(log.saves[0].cloudAutoSaveEnabled);
    EXPECT_EQ(log.saves[0].codeEditorThemeId, CodeEditorThemeId::nord);
    clock.advance(1s);
    EXPECT_EQ(log.saves.size(), 1);
}

TEST_F(ControllerIdeSettingsTest, FormatOnSaveNotifiesAndIsNeverWritten)
{
    QSignalSpy changed(settings.get(), &ControllerIdeSettings::changed);
    settings->setFormatOnSaveEnabled(!settings->formatOnSaveEnabled());
    EXPECT_TRUE(settings->formatOnSaveEnabled());
    EXPECT_EQ(changed.count(), 1);
    clock.advance(1s);
    EXPECT_TRUE(log.saves.isEmpty());
}

TEST_F(ControllerIdeSettingsTest, ThemeChangesInOneTurnNotifyOnce)
{
    QSignalSpy changed(settings.get(), &ControllerIdeSettings::changed);
    settings->setCodeEditorTheme(CodeEditorThemeId::nord);
    settings->setCodeEditorTheme(CodeEditorThemeId::dracula);
    EXPECT_EQ(changed.count(), 0);
    drainEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(settings->codeEditorPalette().id, CodeEditorThemeId::dracula);
}

TEST_F(ControllerIdeSettingsTest, DisposeFlushesOnlyAPendingWrite)
{
    settings->dispose();
    EXPECT_TRUE(log.saves.isEmpty());

    settings = std::make_unique<ControllerIdeSettings>(std::make_unique<FakeIdeSettingsStore>(log));
    settings->setAiPanelOnLeft(true);
    settings->dispose();
    ASSERT_EQ(log.saves.size(), 1);
    EXPECT_EQ(log.saves[0].layoutOrder, (Zones{Zone::ai, Zone::editor, Zone::explorer}));
    clock.advance(1s);
    EXPECT_EQ(log.saves.size(), 1);
}

TEST_F(ControllerIdeSettingsTest, SidePanelTogglesKeepTheEditorInTheMiddle)
{
    settings->swapLayoutSlots(1, 2); // explorer, ai, editor
    settings->setExplorerOnLeft(false);
    EXPECT_EQ(settings->layoutOrder(), (Zones{Zone::ai, Zone::editor, Zone::explorer}));
    settings->setAiPanelOnLeft(false);
    EXPECT_EQ(settings->layoutOrder(), (Zones{Zone::explorer, Zone::editor, Zone::ai}));
}

TEST(IdeUserConfigFirestoreHelperTest, TheDocumentPatchHoldsOnlyConfigIdeAndReadsBack)
{
    IdeUserConfigModel model;
    model.codeEditorThemeId = CodeEditorThemeId::tokyoNight;
    const QVariantMap patch = IdeUserConfigFirestoreHelper::documentPatchOf(model);
    EXPECT_EQ(patch.keys(), QStringList{"config"});
    EXPECT_EQ(patch.value("config").toMap().keys(), QStringList{"ide"});
    EXPECT_EQ(patch.value("config").toMap().value("ide").toMap().size(), 6);

    QVariantMap document = patch;
    document.insert("displayName", "Ada");
    EXPECT_EQ(IdeUserConfigFirestoreHelper::configOfDocument(document), model);
    EXPECT_FALSE(IdeUserConfigFirestoreHelper::configOfDocument({{"config", "text"}}));
    EXPECT_FALSE(IdeUserConfigFirestoreHelper::configOfDocument({{"config", QVariantMap{{"ide", 1}}}}));
    EXPECT_FALSE(IdeUserConfigFirestoreHelper::configOfDocument(
        {{"config", QVariantMap{{"ide", QVariantMap{{"layoutOrder", 4}}}}}}));
}

} // namespace
