#pragma once
// The stored IDE preferences of one user: theme, auto-save flag, the two panel
// heights and the zone order, as kept under config.ide of the user document.

#include "model/ide/code_editor_theme_id.h"
#include "model/ide/ide_layout_zone_id.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

enum class IdeSidePanelId { explorer, ai };

namespace IdeLayoutZoneIds {

QString storageId(IdeLayoutZoneId zone);
QString label(IdeLayoutZoneId zone);
const QList<IdeLayoutZoneId>& defaultOrder();
// Known ids in their first position, then every missing zone in the default
// order; none gives the default order.
QList<IdeLayoutZoneId> orderFromStorage(const std::optional<QStringList>& ids);
QStringList toStorageIds(const QList<IdeLayoutZoneId>& order);
// [first panel's zone, editor, second panel's zone]; the default order for
// fewer than two entries.
QList<IdeLayoutZoneId> fromSidePanelOrder(const QList<IdeSidePanelId>& panels);

} // namespace IdeLayoutZoneIds

namespace IdeSidePanelIds {

QString storageId(IdeSidePanelId panel);
QString label(IdeSidePanelId panel);
QList<IdeSidePanelId> orderFromStorage(const std::optional<QStringList>& ids);
QStringList toStorageIds(const QList<IdeSidePanelId>& order);
// The panels of the zones on either side of the editor: the last side zone
// before it (explorer when none) and the last side zone after it (ai when none).
QList<IdeSidePanelId> fromLayoutOrder(const QList<IdeLayoutZoneId>& order);

} // namespace IdeSidePanelIds

struct IdeUserConfigParseResult;

struct IdeUserConfigModel {
    static constexpr double defaultPanelHeight = 200.0;

    CodeEditorThemeId codeEditorThemeId = CodeEditorThemeId::orvane;
    bool cloudAutoSaveEnabled = true;
    double bottomPanelHeight = defaultPanelHeight;
    double previewConsoleHeight = defaultPanelHeight;
    QList<IdeLayoutZoneId> layoutOrder = IdeLayoutZoneIds::defaultOrder();

    static IdeUserConfigModel defaults() { return {}; }

    // A wrongly typed theme id, zone order or side-panel order rejects the whole
    // record; a wrongly typed flag or height falls back to its default.
    static IdeUserConfigParseResult fromMap(const QVariantMap& map);
    // Exactly the six stored keys.
    QVariantMap toMap() const;
    QList<IdeSidePanelId> sidePanelOrder() const { return IdeSidePanelIds::fromLayoutOrder(layoutOrder); }

    bool operator==(const IdeUserConfigModel&) const = default;
};

struct IdeUserConfigParseResult {
    std::optional<IdeUserConfigModel> model;
    QString error; // set when model is none
};
