#pragma once
// The editor's scroll widgets. CustomScrollbar is the overlay bar of one
// axis: 6 px thick, a thumb of at least 48 px, shown on activity and faded out
// over 300 ms after 600 ms of quiet. CustomViewport holds the render box.

#include "infra/theme_helper/theme_roles.h"
#include "services/scrivel/scroll.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AppTimer;
class CodeFieldRenderer;

class CustomScrollbar : public QWidget {
    Q_OBJECT
public:
    static constexpr double scrollbarThickness = 6;
    static constexpr double minThumbLength = 48;
    static constexpr int fadeDurationMs = 300;
    static constexpr int timeToFadeMs = 600;
    static constexpr double mainAxisMargin = 8;
    // The horizontal bar is laid over a strip this tall along the bottom
    // edge, where the pointer shows the grab hand.
    static constexpr int grabStripHeight = int(scrollbarThickness + mainAxisMargin + 10);

    CustomScrollbar(ScrivelScrollController* controller, Qt::Orientation orientation, QWidget* parent = nullptr);
    ~CustomScrollbar() override;

    // Space before the track on the main axis (72 for the horizontal bar,
    // which starts after the gutter).
    void setLeadingPadding(double padding);
    void setThumbColor(QColor color);
    // The thumb stays shown (no fade) while the pointer is over the editor.
    void setPointerOverEditor(bool over);
    // The 1-based line at the top of the viewport. Many changes in one frame
    // cause one repaint, at the end of the frame.
    void setLineNumber(int line);
    int lineNumber() const { return m_lineNumber; }
    int lineNumberRebuilds() const { return m_lineNumberRebuilds; }
    bool isThumbPressed() const { return m_isThumbPressed; }

    // Thumb rectangle in this widget's coordinates; empty when there is
    // nothing to scroll.
    QRectF thumbRect() const;
    double opacity() const;
    bool isInteractive() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void onScrolled();
    void onLineNumberChanged();
    void handleThumbPressStart(QPointF at);
    void handleThumbPressEnd();
    void placeOnParent();

    QPointer<ScrivelScrollController> m_controller;
    Qt::Orientation m_orientation;
    double m_leadingPadding = 0;
    QColor m_thumbColor = ThemeRole::editorScrollThumb;
    bool m_pointerOver = false;
    qint64 m_lastActivityMs = -1;
    int m_lineNumber = 1;
    int m_lineNumberRebuilds = 0;
    bool m_lineNumberRebuildScheduled = false;
    bool m_isThumbPressed = false;
    double m_dragOrigin = 0;
    double m_dragStartPixels = 0;
    std::unique_ptr<AppTimer> m_fadeTimer;
};

// The editor's viewport: one child, the render box, laid out as large as the
// whole content (no wider than the viewport when wrapping) and never moved;
// the box paints itself shifted by both scroll positions. The viewport clips
// it, owns the two scroll positions, tells them how far they may go, and
// moves them on wheel input with clamping.
class CustomViewport : public QWidget {
    Q_OBJECT
public:
    CustomViewport(CodeFieldRenderer* child, ScrivelScrollController* vertical, ScrivelScrollController* horizontal,
        QWidget* parent = nullptr);
    ~CustomViewport() override;

    void setLineWrap(bool wrap);
    bool lineWrap() const { return m_lineWrap; }
    // Lays the child out for the current size and updates both positions.
    void layoutChildSequence();
    ScrivelScrollPosition* verticalPosition() const { return m_vertical; }
    ScrivelScrollPosition* horizontalPosition() const { return m_horizontal; }
    CustomScrollbar* verticalScrollbar() const { return m_vbar; }
    CustomScrollbar* horizontalScrollbar() const { return m_hbar; }
    // When set, entering and leaving report here and the owner decides when
    // the thumbs stay shown; unset, the viewport shows them while hovered.
    std::function<void(bool inside)> onPointerInside;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Pointer input goes to the render box, which sits at the origin.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void forwardPointer(QMouseEvent* event);
    QPointer<CodeFieldRenderer> m_child;
    QPointer<ScrivelScrollController> m_verticalController;
    QPointer<ScrivelScrollController> m_horizontalController;
    ScrivelScrollPosition* m_vertical;
    ScrivelScrollPosition* m_horizontal;
    CustomScrollbar* m_vbar;
    CustomScrollbar* m_hbar;
    bool m_lineWrap = false;
};
