#pragma once
// A page showing the toolbar kit for a person's look at a screenshot: a
// dashboard sub-view toolbar with a centre chip row, an action cluster and a
// lone chip; the wizard back bar; a popup menu with every row look; the option
// chips in their states, chip rows and Off/On rows.

#include <QWidget>

class KitToolbarView : public QWidget {
    Q_OBJECT
public:
    explicit KitToolbarView(QWidget* parent = nullptr);
};
