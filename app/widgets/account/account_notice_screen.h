#pragma once
// The frame of the centred account screens (a banned account, a sign-out
// because of another device): the surface colour over the whole screen, one
// centred column, and the notice's heading and text sized with the window.

#include "infra/theme_helper/palette_color.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

class AccountNoticeScreen : public QWidget {
    Q_OBJECT
protected:
    explicit AccountNoticeScreen(QWidget* parent = nullptr);

    // Lays `badge`, the heading and the text into `column` with the notices'
    // spacing, then the space before the action.
    void addNotice(QVBoxLayout* column, QWidget* badge, const QString& heading, const QString& text,
                   PaletteColor textColor);
    // Centres `centre` on the screen (it becomes a child of the screen).
    void setCentre(QWidget* centre);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applySizes();

    QLabel* m_heading = nullptr;
    QLabel* m_text = nullptr;
};
