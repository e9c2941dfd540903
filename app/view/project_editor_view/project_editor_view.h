#pragma once
// The project editor. Stand-in until the editor screen issue lands: an empty screen with its title.

#include "widgets/common/placeholder/titled_placeholder_screen.h"

class ProjectEditorView : public TitledPlaceholderScreen {
    Q_OBJECT
public:
    explicit ProjectEditorView(QWidget* parent = nullptr);
    static ProjectEditorView* create();
};
