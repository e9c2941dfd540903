#pragma once
// The size a layout would give a widget by its hint: the size hint within the
// widget's minimum and maximum sizes (so a widget of fixed size without a
// layout, whose own hint is invalid, counts at its fixed size).

#include <QWidget>

inline QSize effectiveSizeHint(const QWidget* widget)
{
    return widget->sizeHint().expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize()).expandedTo(QSize(0, 0));
}
