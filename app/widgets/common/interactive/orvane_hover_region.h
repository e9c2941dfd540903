#pragma once
// A region around one child that reports the pointer entering and leaving and
// shows its cursor: `cursor` when set, otherwise the pointing hand when the
// region is clickable and the arrow when not. The child fills the region.
//
// Qt gives hover only to the widget under the pointer and its ancestors, so a
// region never lets hover through to siblings behind it.

#include <QWidget>

#include <functional>
#include <optional>

class OrvaneHoverRegion : public QWidget {
    Q_OBJECT
public:
    explicit OrvaneHoverRegion(QWidget* child = nullptr, QWidget* parent = nullptr);

    // Replaces the child (the old one is deleted); null leaves the region empty.
    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }

    void setOnEnter(std::function<void()> callback) { m_onEnter = std::move(callback); }
    void setOnExit(std::function<void()> callback) { m_onExit = std::move(callback); }

    void setCursorShape(std::optional<Qt::CursorShape> shape);
    std::optional<Qt::CursorShape> cursorShape() const { return m_cursorShape; }
    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }
    Qt::CursorShape effectiveCursorShape() const;

    bool isHovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // After the hovered flag changed and the callbacks ran.
    virtual void hoverChanged(bool hovered);
    void updateCursor();

private:
    QWidget* m_child = nullptr;
    std::function<void()> m_onEnter;
    std::function<void()> m_onExit;
    std::optional<Qt::CursorShape> m_cursorShape;
    bool m_clickable = false;
    bool m_hovered = false;
};
