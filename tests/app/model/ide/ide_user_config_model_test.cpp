/*
 * Checks how the editor's saved user settings are read from a map, written back and reduced to a
 * side panel order. Reading has two levels of strictness: an unusable height or switch falls back
 * to its default, while a theme or order of the wrong type rejects the whole record with an error
 * text. Zone orders are repaired on reading, so stored lists may hold duplicates, gaps or unknown
 * ids. The writing tests then confirm that what is saved reads back as an equal model.
 */
#include "model/ide/ide_user_config_model.h"

#include <gtest/gtest.h>

namespace {

using Zone = IdeLayoutZoneId;
using Zones = QList<IdeLayoutZoneId>;

TEST(IdeUserConfigModelTest, OrdersFromStorageKeepFirstKnownIdsAndAppendTheRest)
{
    struct Case {
        std::optional<QStringList> ids;
        Zones expected;
    };
    // Repair keeps the first use of each known id, drops the others and appends missing zones in
    // default order. So "ai", "ai", "sidebar" keeps one ai, loses sidebar and gains explorer and
    // editor. Matching is case-sensitive: "AI" is unknown, so ai ends up last.
    const Case cases[] = {
        {std::nullopt, {Zone::explorer, Zone::editor, Zone::ai}},
        {QStringList{}, {Zone::explorer, Zone::editor, Zone::ai}},
        {QStringList{"ai", "ai", "sidebar"}, {Zone::ai, Zone::explorer, Zone::editor}},
        {QStringList{"AI", "editor"}, {Zone::editor, Zone::explorer, Zone::ai}},
        {QStringList{"editor", "ai", "explorer", "editor"}, {Zone::editor, Zone::ai, Zone::explorer}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IdeLayoutZoneIds::orderFromStorage(c.ids), c.expected) << c.ids.value_or(QStringList{"<none>"}).join(',').toStdString();
}

TEST(IdeUserConfigModelTest, FromMapReadsFieldsLeniently)
{
    // Number text such as "250" is accepted as a height, but "tall" gives the default of 200. The
    // 7 inside the order is skipped like an unknown id, leaving ai and editor, with explorer
    // appended.
    const auto parsed = IdeUserConfigModel::fromMap({
        {"codeEditorThemeId", "nord"},
        {"cloudAutoSaveEnabled", "false"}, // text, not a boolean: the default
        {"bottomPanelHeight", "250"},
        {"previewConsoleHeight", "tall"},
        {"layoutOrder", QVariantList{"ai", 7, "editor"}},
    });
    ASSERT_TRUE(parsed.model);
    EXPECT_EQ(parsed.model->codeEditorThemeId, CodeEditorThemeId::nord);
    EXPECT_TRUE(parsed.model->cloudAutoSaveEnabled);
    EXPECT_DOUBLE_EQ(parsed.model->bottomPanelHeight, 250);
    EXPECT_DOUBLE_EQ(parsed.model->previewConsoleHeight, 200);
    EXPECT_EQ(parsed.model->layoutOrder, (Zones{Zone::ai, Zone::editor, Zone::explorer}));

    // With no layoutOrder, the zone order is built from sidePanelOrder: "ai" alone becomes ai,
    // editor, explorer. A theme that is text but unknown falls back to orvane, where a non-text
    // theme would reject the record.
    const auto other = IdeUserConfigModel::fromMap({
        {"codeEditorThemeId", "no-such-theme"},
        {"cloudAutoSaveEnabled", false},
        {"bottomPanelHeight", 5000}, // an integer, kept unclamped
        {"previewConsoleHeight", QVariantList{}},
        {"sidePanelOrder", QVariantList{"ai"}},
    });
    ASSERT_TRUE(other.model);
    EXPECT_EQ(other.model->codeEditorThemeId, CodeEditorThemeId::orvane);
    EXPECT_FALSE(other.model->cloudAutoSaveEnabled);
    EXPECT_DOUBLE_EQ(other.model->bottomPanelHeight, 5000);
    EXPECT_DOUBLE_EQ(other.model->previewConsoleHeight, 200);
    EXPECT_EQ(other.model->layoutOrder, (Zones{Zone::ai, Zone::editor, Zone::explorer}));

    const auto empty = IdeUserConfigModel::fromMap({});
    // An empty map is a valid record equal to the defaults, not an error.
    ASSERT_TRUE(empty.model);
    EXPECT_EQ(*empty.model, IdeUserConfigModel::defaults());
}

TEST(IdeUserConfigModelTest, AWronglyTypedThemeOrOrderRejectsTheWholeRecord)
{
    // The valid height next to a bad value does not rescue the record: nothing is kept from a
    // rejected map.
    const QVariantMap bad[] = {
        {{"codeEditorThemeId", 3}, {"bottomPanelHeight", 300.0}},
        {{"layoutOrder", "explorer,editor,ai"}, {"bottomPanelHeight", 300.0}},
        {{"layoutOrder", QVariant()}, {"sidePanelOrder", QVariantMap{}}},
    };
    for (const QVariantMap& map : bad) {
        const auto parsed = IdeUserConfigModel::fromMap(map);
        // Callers can rely on the pair: a rejected record has no model and a non-empty error.
        EXPECT_FALSE(parsed.model);
        EXPECT_FALSE(parsed.error.isEmpty());
    }
}

TEST(IdeUserConfigModelTest, ToMapWritesExactlySixKeysThatReadBackTheSame)
{
    IdeUserConfigModel model;
    model.codeEditorThemeId = CodeEditorThemeId::githubLight;
    model.cloudAutoSaveEnabled = false;
    model.bottomPanelHeight = 333;
    model.layoutOrder = {Zone::ai, Zone::editor, Zone::explorer};
    const QVariantMap map = model.toMap();
    // QVariantMap sorts its keys, so this list is alphabetical and says nothing about the order of
    // writing.
    EXPECT_EQ(map.keys(), (QStringList{"bottomPanelHeight", "cloudAutoSaveEnabled", "codeEditorThemeId", "layoutOrder",
                                       "previewConsoleHeight", "sidePanelOrder"}));
    // Not set by the test: it follows from layoutOrder, here ai, editor, explorer with the editor
    // left out.
    EXPECT_EQ(map.value("sidePanelOrder").toStringList(), (QStringList{"ai", "explorer"}));
    // The height was assigned from the integer 333 but must be stored as a double.
    EXPECT_EQ(map.value("bottomPanelHeight").typeId(), QMetaType::Double);
    EXPECT_EQ(IdeUserConfigModel::fromMap(map).model, model);
}

TEST(IdeUserConfigModelTest, SidePanelOrderOfEveryZoneOrderStaysReadable)
{
    struct Case {
        Zones order;
        QList<IdeSidePanelId> expected;
    };
    // With the editor in the middle, the pair names the panels on either side of it. With the
    // editor at an end, the pair repeats one panel: explorer, ai, editor gives ai twice. Reading
    // such a pair back therefore has to remove the duplicate and add the missing panel.
    const Case cases[] = {
        {{Zone::explorer, Zone::editor, Zone::ai}, {IdeSidePanelId::explorer, IdeSidePanelId::ai}},
        {{Zone::ai, Zone::editor, Zone::explorer}, {IdeSidePanelId::ai, IdeSidePanelId::explorer}},
        {{Zone::explorer, Zone::ai, Zone::editor}, {IdeSidePanelId::ai, IdeSidePanelId::ai}},
        {{Zone::editor, Zone::ai, Zone::explorer}, {IdeSidePanelId::explorer, IdeSidePanelId::explorer}},
    };
    for (const Case& c : cases) {
        const QList<IdeSidePanelId> panels = IdeSidePanelIds::fromLayoutOrder(c.order);
        EXPECT_EQ(panels, c.expected);
        // Read back, the pair always names both panels once.
        EXPECT_EQ(IdeSidePanelIds::orderFromStorage(IdeSidePanelIds::toStorageIds(panels)).size(), 2);
    }
}

} // namespace
