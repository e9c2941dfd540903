#pragma once
// The dashboard's grid: tiles at most 300 px wide, 20 px apart, each as wide
// as 0.82 of its height; the new-project tile first.

#include <QFrame>
#include <QWidget>

#include <functional>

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

    explicit DashboardGridWidget(QWidget* parent = nullptr);
    // Lays out `tiles` (owned by this widget) for the given width.
    void setTiles(const QList<QWidget*>& tiles);
    void layoutFor(int width);
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void resizeEvent(QResizeEvent*) override { layoutFor(width()); }

private:
    QList<QWidget*> m_tiles;
};
