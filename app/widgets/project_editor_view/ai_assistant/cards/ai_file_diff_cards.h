#pragma once
// What a file-change card of the chat needs as its screen hands it down: the
// neighbours of the file diffs (services/ai/tools/ai_file_diff_neighbours.h)
// and the editor theme's palette it draws its diff with. The editor screen
// makes the application's (view/project_editor_view/ai_file_diff_app_neighbours.cpp)
// and hands it to the assistant panel, which hands it to its message rows and
// its edited-files list; tests give fakes (tests/support/ai_file_diff_fakes.h).

#include "services/ai/tools/ai_file_diff_neighbours.h"
#include "services/ide/code_editor_theme_palette.h"

class AiFileDiffAppSignals;
class AudioHelper;

// The palette of the code editor's theme as it is now.
class AiFileDiffPalette {
public:
    virtual ~AiFileDiffPalette() = default;
    virtual CodeEditorThemePalette codeEditorPalette() const = 0;
};

struct AiFileDiffCards {
    AiFileDiffNeighbours neighbours;
    const AiFileDiffPalette& palette;
    // Plays a media file's sound; outlives the cards.
    AudioHelper& sounds;
    // When the project folder or the palette changed; a card that follows the
    // application listens to it.
    AiFileDiffAppSignals& changes;
};

// The neighbours, the palette and the sound previews in one object, as the screen hands them down.
class AiFileDiffCardSide : public AiFileDiffEditor,
                           public AiFileDiffReviews,
                           public AiFileDiffSources,
                           public AiFileDiffPalette {
public:
    virtual AudioHelper& soundPreviews() = 0;
    virtual AiFileDiffAppSignals& appSignals() = 0;

    AiFileDiffCards cards() { return {{*this, *this, *this}, *this, soundPreviews(), appSignals()}; }
};
