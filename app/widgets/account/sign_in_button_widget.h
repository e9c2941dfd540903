#pragma once
// The wide button of the sign-in and multi-account screens: the icon (22 px)
// and, 12 px after it, the label, centred; a thin border, corners of 8 and a
// light tint under the pointer. A press anywhere runs its tap action.

#include <QAbstractButton>

#include <functional>

class QPainter;

class SignInButtonWidget : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int iconSize = 22;
    static constexpr int iconGap = 12;
    static constexpr double cornerRadius = 8.0;

    // The label's font over `base` (the button's own font) at the window's height.
    static QFont labelFont(const QFont& base);

    using IconPainter = std::function<void(QPainter& painter, const QRectF& box, const QColor& color)>;

    SignInButtonWidget(const QString& label, IconPainter icon, std::function<void()> onTap,
                       QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    IconPainter m_icon;
    bool m_hovered = false;
};
