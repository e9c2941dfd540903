#pragma once
// The review of the assistant's change to a file. Stand-in until the change
// review lands: the file name and a note.

#include <QColor>
#include <QWidget>

#include <functional>

class EditorDiffReviewWidget : public QWidget {
    Q_OBJECT
public:
    EditorDiffReviewWidget(const QString& path, QWidget* parent = nullptr);
};
