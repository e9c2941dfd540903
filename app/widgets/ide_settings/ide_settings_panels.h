#pragma once
// The bodies of the IDE settings dialog's editor sections: the theme gallery
// (one tile per editor theme, a click selects it), the zone layout board
// (three miniature monitors; dragging one onto another swaps them) and the
// list of keyboard shortcuts. Each writes through to ControllerIdeSettings.

#include "model/ide/code_editor_theme_id.h"
#include "model/ide/ide_layout_zone_id.h"

#include <QList>
#include <QPoint>
#include <QRectF>
#include <QWidget>

#include <optional>

class ControllerIdeSettings;
class GetStorageHelper;
struct CodeEditorThemePalette;

namespace IdeSettingsPanels {
// Columns of the theme grid for an available width: floor((w + 10) / 190), 1..3.
int themeGridColumns(double width);
double themeTileWidth(double width);
// The width weight of a zone's monitor: explorer 20, editor 55, ai 25.
int zoneWeight(IdeLayoutZoneId zone);
// The three slot rectangles of the board for a row width, in order.
QList<QRectF> slotRects(double width, const QList<IdeLayoutZoneId>& order);
} // namespace IdeSettingsPanels

class CodeThemeTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileHeight = 96;
    CodeThemeTile(CodeEditorThemeId id, bool selected, QWidget* parent = nullptr);
    CodeEditorThemeId themeId() const { return m_id; }
    bool isSelected() const { return m_selected; }

Q_SIGNALS:
    void clicked(CodeEditorThemeId id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CodeEditorThemeId m_id;
    bool m_selected;
    bool m_hovered = false;
};

class EditorThemeSettingsPanel : public QWidget {
    Q_OBJECT
public:
    explicit EditorThemeSettingsPanel(ControllerIdeSettings& settings, QWidget* parent = nullptr);
    QList<CodeThemeTile*> tiles() const { return m_tiles; }
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void layoutTiles();

    ControllerIdeSettings& m_settings;
    QList<CodeThemeTile*> m_tiles;
    int m_columns = 1;
};

class IdeLayoutSettingsBoard : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 112;
    static constexpr int padding = 12;
    explicit IdeLayoutSettingsBoard(ControllerIdeSettings& settings, QWidget* parent = nullptr);

    // The slot under a point of the board, if any.
    std::optional<int> slotAt(QPoint point) const;
    std::optional<int> draggedSlot() const { return m_dragged; }
    std::optional<int> highlightedSlot() const { return m_hoverTarget; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QList<QRectF> slots() const;
    void paintMonitor(class QPainter& painter, const QRectF& rect, IdeLayoutZoneId zone, bool highlighted,
                      bool hovered, bool lifted, bool dimmed) const;

    ControllerIdeSettings& m_settings;
    std::optional<int> m_pressed;
    std::optional<int> m_dragged;
    std::optional<int> m_hoverTarget;
    std::optional<int> m_hovered;
    QPoint m_pressAt;
    QPoint m_pointer;
};

class KeyboardShortcutsSettingsPanel : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardShortcutsSettingsPanel(QWidget* parent = nullptr);
    // The badge text of a row: what follows the last " — " of the display label.
    static QString badgeText(const QString& displayLabel);
};

class OrvaneBooleanChipRow;

// The auto-save card: "On" and "Off" chips for the cloud auto-save flag.
class AutoSaveSettingsPanel : public QWidget {
    Q_OBJECT
public:
    explicit AutoSaveSettingsPanel(ControllerIdeSettings& settings, QWidget* parent = nullptr);
    OrvaneBooleanChipRow* chips() const { return m_chips; }

private:
    OrvaneBooleanChipRow* m_chips;
};

// The prompt optimisation card: whether the composer asks before a charged
// rewrite ("On" asks; "Don't show again" in the question turns it "Off").
class PromptOptimizationSettingsPanel : public QWidget {
    Q_OBJECT
public:
    // The choice is kept in `storage`, which outlives the panel.
    explicit PromptOptimizationSettingsPanel(GetStorageHelper& storage, QWidget* parent = nullptr);
    OrvaneBooleanChipRow* chips() const { return m_chips; }

private:
    OrvaneBooleanChipRow* m_chips;
};
