#pragma once
// A vertical column inside a scrolling chat that builds only the rows near
// the visible window (plus an overscan above and below) and stands in empty
// space of the measured or estimated height for the others, so scrolling does
// not jump when rows mount and unmount. Outside a scroll area every row is
// built. Before its first sync it builds the first and the last few rows.
//
// Rows are kept by key: a mounted row whose key stays is handed its view
// again, so its state lives on; a row that leaves the window loses its view.
// Measurements and scrolls only schedule a sync; at most one is pending, and
// it runs at the end of a frame (FrameScheduler).

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractScrollArea;

class AiChatViewportLazyColumnWidget : public QWidget {
    Q_OBJECT
public:
    struct Child {
        QString key;
        double estimatedExtent = 0.0;
        // Makes or updates the child's view; `existing` is its view of before.
        std::function<QWidget*(QWidget* existing)> build;
    };
    struct Options {
        double gap = 4.0;
        double overscan = 520.0;
        double defaultExtent = 96.0;
        int bootHead = 3;
        int bootTail = 8;
    };

    explicit AiChatViewportLazyColumnWidget(const Options& options, QWidget* parent = nullptr);
    ~AiChatViewportLazyColumnWidget() override;

    void setChildren(const QList<Child>& children);
    // The view of a mounted row; null for a row that is only spaced.
    QWidget* childForKey(const QString& key) const { return m_views.value(key); }
    QStringList keys() const;
    QSet<int> mountedIndices() const { return m_mounted; }
    // The height a row takes: its view's when mounted, else measured, else estimated.
    double rowExtent(int index) const;
    // A row's laid-out height. Answers whether it was recorded: heights out of
    // range or not above 0 are ignored, and so is a move below 0.5 px.
    bool reportExtent(int index, double height);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSet<int> resolveMounted() const;
    void syncMounted();
    void scheduleSync();
    void onScroll();
    void attachScrollArea();
    void applyMounted();
    void placeRows();
    int viewHeight(QWidget* view, int width) const;

    Options m_options;
    QList<Child> m_children;
    QHash<QString, QWidget*> m_views;
    QList<std::optional<double>> m_extents;
    QSet<int> m_mounted;
    QPointer<QAbstractScrollArea> m_scrollArea;
    bool m_synced = false;
    bool m_syncScheduled = false;
    bool m_scrollSyncing = false;
    bool m_placing = false;
};
