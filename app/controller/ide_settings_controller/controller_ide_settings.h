#pragma once
// The IDE settings of the signed-in user: editor theme, zone order, bottom
// panel and preview console heights, the cloud auto-save flag (all stored in
// the user's document) and the format-on-save switch (memory only). A change is
// written 400 ms after the last one of a burst; the auto-save flag at once.

#include "model/ide/code_editor_theme_id.h"
#include "model/ide/ide_layout_zone_id.h"
#include "model/ide/ide_user_config_model.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class AppTimer;
class IdeSettingsStore;
struct CodeEditorThemePalette;

class ControllerIdeSettings : public QObject {
    Q_OBJECT
public:
    static constexpr double minBottomPanelHeight = 120.0;
    static constexpr double maxBottomPanelHeight = 1200.0;
    static constexpr double defaultBottomPanelHeight = IdeUserConfigModel::defaultPanelHeight;
    static constexpr std::chrono::milliseconds writeDelay{400};

    // The application's store (user document, local legacy keys).
    ControllerIdeSettings();
    explicit ControllerIdeSettings(std::unique_ptr<IdeSettingsStore> store);
    ~ControllerIdeSettings() override;

    // Loads the signed-in user's record and applies it. A load that started
    // before the latest local change is dropped, so it never reverts that change.
    QCoro::Task<void> hydrateFromServer();
    // Saves at once when a write is pending; afterwards nothing is written.
    void dispose();

    // Every zone once: repeats keep their first position, missing zones are
    // appended in the default order (explorer, editor, ai).
    static QList<IdeLayoutZoneId> normalizedOrder(const QList<IdeLayoutZoneId>& order);
    QList<IdeLayoutZoneId> layoutOrder() const { return m_layoutOrder; }
    QList<IdeSidePanelId> sidePanelOrder() const;
    bool explorerOnLeft() const;
    bool aiPanelOnLeft() const;
    void setLayoutOrder(const QList<IdeLayoutZoneId>& order);
    // Exchanges two positions; nothing for equal or out-of-range positions.
    void swapLayoutSlots(int a, int b);
    void setExplorerOnLeft(bool onLeft);
    void setAiPanelOnLeft(bool onLeft);

    double bottomPanelHeight() const { return m_bottomPanelHeight; }
    void setBottomPanelHeight(double height);
    static double clampBottomPanelHeight(double height, double availableHeight);
    double previewConsoleHeight() const { return m_previewConsoleHeight; }

    CodeEditorThemeId codeEditorThemeId() const { return m_themeId; }
    const CodeEditorThemePalette& codeEditorPalette() const;
    // Listeners hear of a theme change once per turn of the event loop.
    void setCodeEditorTheme(CodeEditorThemeId id);

    bool cloudAutoSaveEnabled() const { return m_cloudAutoSaveEnabled; }
    void setCloudAutoSaveEnabled(bool enabled);
    bool formatOnSaveEnabled() const { return m_formatOnSaveEnabled; }
    void setFormatOnSaveEnabled(bool enabled);

    bool writePending() const;

Q_SIGNALS:
    void changed();

private:
    void moveSidePanel(IdeSidePanelId panel, bool onLeft);
    void applyConfig(const IdeUserConfigModel& config);
    IdeUserConfigModel toConfigModel() const;
    void persist(bool immediate = false);
    void notifyDeferred();
    void markLocalChange() { ++m_localRevision; }

    std::unique_ptr<IdeSettingsStore> m_store;
    std::unique_ptr<AppTimer> m_writeTimer;
    QList<IdeLayoutZoneId> m_layoutOrder = IdeLayoutZoneIds::defaultOrder();
    double m_bottomPanelHeight = defaultBottomPanelHeight;
    double m_previewConsoleHeight = IdeUserConfigModel::defaultPanelHeight;
    CodeEditorThemeId m_themeId = CodeEditorThemeId::orvane;
    bool m_cloudAutoSaveEnabled = true;
    bool m_formatOnSaveEnabled = false;
    bool m_notifyScheduled = false;
    bool m_disposed = false;
    quint64 m_localRevision = 0;
};
