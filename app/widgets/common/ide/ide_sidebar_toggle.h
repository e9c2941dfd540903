#pragma once
// The button that shows or hides a side panel of the editor, and its drawn
// icon: a window outline with a filled bar along its left or right side.

#include "widgets/common/ide/ide_panel_header_icon_button.h"

#include <QRectF>

enum class IdeSidebarToggleSide { Left, Right };

class IdeSidebarToggleIcon : public QWidget {
    Q_OBJECT
public:
    struct Geometry {
        QRectF window;        // stroked
        double strokeWidth;
        double windowRadius;
        QRectF panel;         // filled
        double panelRadius;
    };
    // For a w x h drawing area: the window inset a = 0.12 w, stroke 0.09 w,
    // radius 0.14 w; the bar 0.18 w wide, 0.14 h in from the window's top and
    // bottom, radius a quarter of its width, 0.06 w inside the window's side.
    static Geometry geometry(IdeSidebarToggleSide side, QSizeF size);

    explicit IdeSidebarToggleIcon(IdeSidebarToggleSide side, double size = 14.0, QWidget* parent = nullptr);
    void setSide(IdeSidebarToggleSide side);
    IdeSidebarToggleSide side() const { return m_side; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IdeSidebarToggleSide m_side;
};

class IdeSidebarToggleButton : public IdePanelHeaderIconButton {
    Q_OBJECT
public:
    IdeSidebarToggleButton(IdeSidebarToggleSide side, const QString& tooltip, std::function<void()> onPressed,
                           QWidget* parent = nullptr);
    IdeSidebarToggleIcon* icon() const { return m_icon; }

private:
    IdeSidebarToggleIcon* m_icon;
};
