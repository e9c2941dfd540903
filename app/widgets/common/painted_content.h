#pragma once
// The content of a custom-painted control, as a child that paints itself with
// the control's own function and lets every pointer event through to what lies
// beneath it (the control's ink well). Lets a control draw its content above
// the ink, as a tap surface's content lies above its ink.

#include <QPainter>
#include <QWidget>

#include <functional>

class PaintedContent final : public QWidget {
public:
    using Paint = std::function<void(QPainter& painter, const QRectF& rect)>;

    explicit PaintedContent(Paint paint, QWidget* parent = nullptr) : QWidget(parent), m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_paint(painter, QRectF(rect()));
    }

private:
    Paint m_paint;
};
