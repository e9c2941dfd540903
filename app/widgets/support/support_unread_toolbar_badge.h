#pragma once
// The dot that marks unread support messages on a toolbar button: 7 px, 4 px
// from the button's top and right edges, shown only while the flag is set.

#include "widgets/support/support_unread_badge_dot.h"

class SupportUnreadToolbarBadge : public SupportUnreadBadgeDot {
    Q_OBJECT
public:
    static constexpr int diameter = 7;
    static constexpr int inset = 4;

    explicit SupportUnreadToolbarBadge(QWidget* button);
    void setShown(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
