#pragma once
// The card of the editor's list popups (completion and code actions): fixed
// 24-px rows painted by the owner, a selected row (and an optional second
// one the controller selects), hover fill, a tooltip per row and a vertical
// scrollbar whose thumb stays visible. Rows never take keyboard focus; a
// click reports the row.

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollBar;

class ScrivelPopupList : public QWidget {
    Q_OBJECT
public:
    // Paints row `index` into `content` (the row without its padding).
    using RowPainter = std::function<void(QPainter& painter, const QRectF& content, int index, bool selected)>;

    struct Look {
        QColor background;
        QColor border;
        double radius = 6;
        QColor selectedBackground;
        QColor hover;
        QColor thumb;
    };

    explicit ScrivelPopupList(QWidget* parent = nullptr);

    void setLook(const Look& look);
    void setRowPainter(RowPainter painter) { m_rowPainter = std::move(painter); }
    void setTooltipProvider(std::function<QString(int)> provider) { m_tooltip = std::move(provider); }
    void setRowCount(int count);
    int rowCount() const { return m_rowCount; }
    void setSelectedRows(int selected, std::optional<int> second = std::nullopt);
    int selectedRow() const { return m_selected; }

    // Brings the row fully into view (no animation).
    void scrollToRow(int index);
    double scrollOffset() const;
    // The row under a point of this widget; none outside the rows.
    std::optional<int> rowAt(QPointF point) const;

Q_SIGNALS:
    void rowClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void updateScrollRange();

    QScrollBar* m_scrollBar = nullptr;
    Look m_look;
    RowPainter m_rowPainter;
    std::function<QString(int)> m_tooltip;
    int m_rowCount = 0;
    int m_selected = 0;
    std::optional<int> m_secondSelected;
    std::optional<int> m_hovered;
};
