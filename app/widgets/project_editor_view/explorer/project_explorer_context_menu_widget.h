#pragma once
// The explorer's context menu: a 280-px floating list at the pointer, kept
// inside the window (it opens upwards near the bottom), on a modal route with
// a clear barrier that a click does not close. Escape closes it without a
// choice; a click on an enabled entry closes it with the entry's id; disabled
// entries and dividers take no click. The panel shows the window behind it
// blurred, under a slightly transparent dark fill with a thin light border,
// and fades in over 100 ms.

#include "services/ide/project_explorer_menu_neighbours.h"

#include <QCoro/QCoroTask>

#include <QImage>
#include <QList>
#include <QPoint>
#include <QWidget>

#include <optional>

class OrvaneModalRoute;
class QVariantAnimation;

class ProjectExplorerContextMenuWidget : public QWidget {
    Q_OBJECT
public:
    using Item = ProjectExplorerContextMenuItem;

    static constexpr int menuWidth = 280;
    static constexpr int windowMargin = 8;
    static constexpr int rowHeight = 32;
    static constexpr int dividerHeight = 9;
    static constexpr int verticalPadding = 4;
    static constexpr int rowPadding = 12;
    static constexpr int shortcutGap = 16;
    static constexpr double backdropBlur = 24.0;
    static constexpr int openingMs = 100;

    // 9 for each divider and 32 for each other entry.
    static int estimatedHeight(const QList<Item>& items);
    // The menu's top-left for a pointer at `pointer` in a window of `window`
    // size: moved left to end 8 px inside the right edge, upwards when it
    // would pass the bottom, and never above 8 px from the top.
    static QPoint placement(QPoint pointer, QSize window, int estimatedHeight);

    // Opens the menu over `context`'s window at the global pointer position;
    // null when no window is there.
    static OrvaneModalRoute* open(QWidget* context, QPoint globalPosition, const QList<Item>& items);
    // The chosen entry's id; none when the menu was closed without a choice.
    static QCoro::Task<std::optional<QString>> show(QWidget* context, QPoint globalPosition, QList<Item> items);

    ProjectExplorerContextMenuWidget(QList<Item> items, QImage backdrop, QWidget* parent = nullptr);

    const QList<Item>& items() const { return m_items; }
    // The frame of entry `index` in the widget; empty for a divider.
    QRect rowRect(int index) const;
    int hoveredIndex() const { return m_hovered; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int indexAt(QPoint position) const;
    void setHovered(int index);

    QList<Item> m_items;
    QImage m_backdrop;
    int m_hovered = -1;
    int m_pressed = -1;
    double m_opacity = 1.0;
    QVariantAnimation* m_fade = nullptr;
};
