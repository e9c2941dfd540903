#pragma once
// The dashboard's grid: tiles at most 300 px wide, 20 px apart, each as wide
// as 0.82 of its height; the new-project tile first. Tiles are built only as
// they come near the visible area, so a long list costs only what is seen.

#include <QFrame>
#include <QWidget>

#include <functional>
#include <map>

class DashboardCreateProjectCardWidget : public QFrame {
    Q_OBJECT
public:
    explicit DashboardCreateProjectCardWidget(std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onTap;
    bool m_hovered = false;
};

class DashboardGridWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxTileWidth = 300;
    static constexpr int spacing = 20;
    static constexpr double widthToHeight = 0.82;
    // Tiles this far above or below the visible area are built ahead, so a
    // scroll shows built tiles; tiles farther away are released.
    static constexpr int buildReach = 400;

    // Tile i, made when it first comes within reach; the grid parents and
    // shows it. The builder may hand back a widget it made before.
    using TileBuilder = std::function<QWidget*(int index)>;
    // A tile the grid no longer shows (out of reach, or not asked for again
    // after setTiles); its builder decides whether it lives on.
    using TileRelease = std::function<void(QWidget* tile)>;

    explicit DashboardGridWidget(QWidget* parent = nullptr);
    // Lays out `count` tiles for the current width; only those within reach
    // of the visible area are built.
    void setTiles(int count, TileBuilder build, TileRelease release);
    // The part of the grid the user sees, in the grid's coordinates. Until it
    // is told, the grid assumes its top 1,000 px are visible.
    void setVisibleArea(const QRect& area);
    void layoutFor(int width);
    int tileCount() const { return m_count; }
    // The built tiles in index order.
    QList<QWidget*> builtTiles() const;
    // The index of a built tile, or -1.
    int indexOf(const QWidget* tile) const;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void resizeEvent(QResizeEvent*) override { layoutFor(width()); }

private:
    int m_count = 0;
    TileBuilder m_build;
    TileRelease m_release;
    std::map<int, QWidget*> m_built;
    QRect m_visible;
};
