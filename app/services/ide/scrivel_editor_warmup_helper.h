#pragma once
// The editor's warm-up at application start: starts the editor core and
// builds the theme maps and text styles of every editor theme, so that the
// first editor does not wait for them. One run, shared by every caller.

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
