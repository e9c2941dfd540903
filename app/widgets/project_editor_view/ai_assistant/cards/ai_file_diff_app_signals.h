#pragma once
// Tells the file-change cards when what they show may have changed in the
// application: the project folder, the editor theme's palette. The cards'
// side owns one (AiFileDiffCardSide::appSignals); the application's side
// emits them from its controllers
// (view/project_editor_view/ai_file_diff_app_neighbours.cpp), tests emit them
// by hand.

#include <QObject>

class AiFileDiffAppSignals : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void projectFolderChanged();
    void paletteChanged();
};
