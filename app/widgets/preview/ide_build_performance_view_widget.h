#pragma once
// The build performance tab. Stand-in until the preview performance view
// lands: a title and a note.

#include <QColor>
#include <QWidget>

#include <functional>

class IdeBuildPerformanceViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit IdeBuildPerformanceViewWidget(QWidget* parent = nullptr);
};
