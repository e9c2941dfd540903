#pragma once
// The neighbours of the assistant's file-change cards and edited-files list as
// the application has them: the IDE session, the assistant, the selected
// project and its pending saves (one set for the life of the program).

#include "services/ai/tools/ai_file_diff_neighbours.h"

#include <QObject>

class AudioHelper;

AiFileDiffNeighbours applicationFileDiffNeighbours();
// The application's sound previews, for the media a card shows.
AudioHelper& applicationSoundPreviews();

// Tells the cards when what they show may have changed: the project folder,
// the editor theme's palette.
class AiFileDiffAppSignals : public QObject {
    Q_OBJECT
public:
    static AiFileDiffAppSignals& instance();

Q_SIGNALS:
    void projectFolderChanged();
    void paletteChanged();
};
