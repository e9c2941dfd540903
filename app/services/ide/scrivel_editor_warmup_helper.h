#pragma once
// The editor's warm-up at application start: starts the editor core and loads
// the editor's font, so that the first editor does not wait for them. One run,
// shared by every caller. Once it has started the core, each editor theme's
// theme map and text style is built at its first ask and kept.

#include "model/ide/code_editor_theme_id.h"
#include "services/scrivel/editor_text_style.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class ScrivelEditorWarmupHelper {
public:
    static QCoro::Task<void> warmup();
    static std::optional<EditorTheme> editorThemeIfCached(CodeEditorThemeId id);
    static std::optional<EditorTextStyle> textStyleIfCached(CodeEditorThemeId id);

    // The font load the run waits for, replaceable by tests.
    static void setFontLoaderForTesting(std::function<QCoro::Task<void>()> loader);
    static void resetForTesting();
    static int runsStarted();

    ScrivelEditorWarmupHelper() = delete;
};
