#pragma once
// The project editor. Stand-in until the editor screen issue lands: an empty screen with its title.

#include <QWidget>

class ProjectEditorView : public QWidget {
    Q_OBJECT
public:
    explicit ProjectEditorView(QWidget* parent = nullptr);
    static ProjectEditorView* create();

protected:
    void paintEvent(QPaintEvent* event) override;
};
