#pragma once
// Tells the file-change cards when what they show may have changed in the
// application: the project folder, the editor theme's palette. Its
// implementation reads the application's controllers
// (view/project_editor_view/ai_file_diff_app_neighbours.cpp).

#include <QObject>

class AiFileDiffAppSignals : public QObject {
    Q_OBJECT
public:
    static AiFileDiffAppSignals& instance();

Q_SIGNALS:
    void projectFolderChanged();
    void paletteChanged();
};
