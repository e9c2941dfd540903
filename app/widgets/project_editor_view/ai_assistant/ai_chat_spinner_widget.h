#pragma once
// A small turning arc, the chat's busy marks: the transcript's loading
// placeholder and, as AiStableChatRowLoader, a message row still loading
// (14 by 14, an inset of 1, a stroke of 1.6, the secondary text colour at 65 %).
// It turns only while shown.

#include <QColor>
#include <QWidget>

class QVariantAnimation;

class AiChatSpinnerWidget : public QWidget {
    Q_OBJECT
public:
    AiChatSpinnerWidget(int size, double inset, double stroke, const QColor& color, QWidget* parent = nullptr);

    double stroke() const { return m_stroke; }
    QColor color() const { return m_color; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double m_inset;
    double m_stroke;
    QColor m_color;
    double m_angle = 0;
    QVariantAnimation* m_turn;
};

class AiStableChatRowLoader final : public AiChatSpinnerWidget {
    Q_OBJECT
public:
    explicit AiStableChatRowLoader(QWidget* parent = nullptr);
};
