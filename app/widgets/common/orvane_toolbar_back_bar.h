#pragma once
// A whole toolbar that holds only the back button, over the surface colour.
// Stand-in until the toolbar controls land: the button reads "Back" (the real
// toolbar derives its label from the navigation state).

#include <QWidget>

#include <functional>

class QPushButton;

class OrvaneToolbarBackBar : public QWidget {
    Q_OBJECT
public:
    explicit OrvaneToolbarBackBar(std::function<void()> onBack, QWidget* parent = nullptr);
    QPushButton* backButton() const { return m_back; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_back = nullptr;
};
