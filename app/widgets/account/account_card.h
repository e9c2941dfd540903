#pragma once
// The card of the sign-in and multi-account screens: the panel colour with
// rounded corners, a hairline outline and a faint glow of the primary colour
// around it. Its layout holds the card's content.

#include <QWidget>

class QVBoxLayout;

class AccountCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int glowWidth = 24;
    static constexpr double cornerRadius = 16.0;

    // `width` is the card's own width; the glow lies outside it.
    AccountCard(int width, QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_content;
};
