#pragma once
// The dot that marks unread support messages on a toolbar button: 7 px, 4 px
// from the button's top and right edges, shown only while the flag is set.

#include <QWidget>

class SupportUnreadToolbarBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int diameter = 7;
    static constexpr int inset = 4;

    explicit SupportUnreadToolbarBadge(QWidget* button);
    void setShown(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
