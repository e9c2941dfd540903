#pragma once
// The editor's own context menu: a card of entries, each a label and its
// shortcut label, as wide as its widest entry. A click runs the entry.

#include "services/scrivel/popup_content.h"
#include "services/scrivel/styling.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class ScrivelContextMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr double entryPaddingX = 16;
    static constexpr double entryPaddingY = 8;
    static constexpr double labelGap = 24;
    static constexpr double shortcutFontSize = 11;

    explicit ScrivelContextMenu(QWidget* parent = nullptr);
    void setEntries(const QList<ScrivelPopupContent::ContextMenuEntry>& entries, QColor background,
                    const SuggestionStyle& style);
    const QList<ScrivelPopupContent::ContextMenuEntry>& entries() const { return m_entries; }
    QSize sizeHint() const override;

    std::function<void(ScrivelPopupContent::ContextMenuAction)> onChosen;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double entryHeight() const;
    std::optional<int> entryAt(QPointF point) const;
    QFont labelFont() const;
    QFont shortcutFont() const;

    QList<ScrivelPopupContent::ContextMenuEntry> m_entries;
    QColor m_background;
    SuggestionStyle m_style;
    std::optional<int> m_hovered;
};
