#pragma once
// The drag-to-reorder strip of open files and chat tabs: items side by side in
// a horizontal scroll area (no scroll bar), each padded on the right by
// `spacing` except the last. A drag starts on the first movement of a pressed
// item (no long press); the others make room as it passes them, and the drop
// reports the old index and the item's final index in the list after the
// move (callers remove and insert, then rebuild the strip), on the turn after
// the drop. A drop where the item started reports nothing. The item being dragged lies on a `panel` tile
// with 8-px corners lifted by a shadow (elevation 0 to 4 over 200 ms). The
// area fades out at each edge with more content (36 px), re-syncing when the
// item count changes, and the whole strip is clipped to `borderRadius` (8 px
// unless given; 0 for square corners).
//
// Items cut off at an edge stay reachable: the mouse wheel (either direction)
// scrolls the strip sideways, and with overflow buttons on, an arrow at each
// edge with hidden items scrolls most of a width towards them.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QScrollBar;
class QToolButton;
class OrvaneScrollEdgeFade;

class IdeReorderableHorizontalStrip : public QWidget {
    Q_OBJECT
public:
    using KeyForIndex = std::function<QString(int index)>;
    using ItemBuilder = std::function<QWidget*(int index)>;
    using ReorderCallback = std::function<void(int oldIndex, int newIndex)>;

    static constexpr double fadeExtent = 36.0;
    static constexpr double liftedElevation = 4.0;

    explicit IdeReorderableHorizontalStrip(QWidget* parent = nullptr);
    ~IdeReorderableHorizontalStrip() override;

    // Builds the items anew (the old ones are deleted).
    void setItems(int itemCount, KeyForIndex keyForIndex, ItemBuilder itemBuilder);
    void setOnReorder(ReorderCallback callback) { m_onReorder = std::move(callback); }
    void setSpacing(double spacing);
    void setBorderRadius(std::optional<double> radius);
    // The arrows at the edges while items lie beyond them.
    void setOverflowButtons(bool shown);
    static constexpr double overflowStep = 0.7; // of the visible width
    // The arrows; null without overflow buttons.
    QToolButton* scrollBackButton() const { return m_back; }
    QToolButton* scrollForwardButton() const { return m_forward; }

    int itemCount() const { return int(m_slots.size()); }
    QWidget* itemAt(int index) const;
    QString keyAt(int index) const;
    QScrollArea* scrollArea() const { return m_area; }
    QScrollBar* scrollBar() const;
    OrvaneScrollEdgeFade* edgeFade() const { return m_fade; }
    bool isDragging() const { return m_dragIndex >= 0 && m_dragStarted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Slot;
    class Track;

    void layoutSlots();
    int slotIndexOf(QObject* watched) const;
    void startDrag();
    void moveDrag(const QPointF& trackPosition);
    void endDrag(bool drop);
    int targetIndex() const;
    void updateMask();
    void updateOverflowButtons();
    void scrollBy(int pixels);

    QScrollArea* m_area;
    Track* m_track;
    OrvaneScrollEdgeFade* m_fade;
    QList<Slot*> m_slots;
    ReorderCallback m_onReorder;
    double m_spacing = 4.0;
    std::optional<double> m_borderRadius;

    int m_dragIndex = -1;
    bool m_dragStarted = false;
    QPointF m_pressTrackPosition;
    double m_dragStartX = 0.0;
    double m_dragX = 0.0;
    QPointer<QWidget> m_pressedWidget;
    bool m_endingItemPress = false;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
};
