#pragma once
// A page for a person's look at the syntax highlighting: one small fixture
// written in each highlighted language, drawn line by line through the
// editor's highlighter in the default editor theme.

#include <QWidget>

class EditorHighlightGalleryView : public QWidget {
    Q_OBJECT
public:
    explicit EditorHighlightGalleryView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
