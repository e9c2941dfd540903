// The editor's warm-up at application start.
#include "services/ide/scrivel_editor_warmup_helper.h"

#include "infra/async/shared_future.h"
#include "infra/error/error_text.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/editor_font_helper.h"
#include "services/ide/scriv_editor_theme_mapper.h"
#include "services/runtime/scrivel_bootstrap_helper.h"

#include <QDebug>
#include <QHash>

namespace {

struct WarmupState {
    std::optional<SharedFuture<bool>> run;
    // Set once the run has started the editor core: from then on each
    // palette's theme map and text style is built at its first ask and kept.
    bool themesDue = false;
    QHash<int, EditorTheme> editorThemes;
    QHash<int, EditorTextStyle> textStyles;
    std::function<QCoro::Task<void>()> fontLoader;
    int runsStarted = 0;
};

WarmupState& warmupState()
{
    static WarmupState s;
    return s;
}

QCoro::Task<bool> runWarmup()
{
    WarmupState& s = warmupState();
    auto starting = ScrivelBootstrapHelper::ensureInitialized();
    if (!co_await starting)
        co_return false;
    s.themesDue = true;
    // Every palette uses the one editor font, so one load serves them all.
    try {
        auto loading = s.fontLoader ? s.fontLoader() : EditorFontHelper::ensureLoaded();
        co_await loading;
    } catch (...) {
        qWarning().noquote() << QStringLiteral("ScrivelEditorWarmupHelper: font preload failed — %1\n%2")
                                    .arg(ErrorText::of(std::current_exception()),
                                         QStringLiteral("ScrivelEditorWarmupHelper.warmup"));
    }
    co_return true;
}

// The palette of `id` among the editor's themes; none for an id no theme has.
const CodeEditorThemePalette* paletteOf(CodeEditorThemeId id)
{
    for (const auto& palette : CodeEditorThemes::all())
        if (palette.id == id)
            return &palette;
    return nullptr;
}

// What `build` makes of the palette of `id`, kept in `built` from its first
// ask once the warm-up has started the editor core; none before that, or for
// an id no theme has.
template <typename Built>
std::optional<Built> builtAtFirstAsk(QHash<int, Built>& built, CodeEditorThemeId id,
                                     Built (*build)(const CodeEditorThemePalette&))
{
    auto found = built.constFind(int(id));
    if (found == built.constEnd()) {
        const CodeEditorThemePalette* palette = warmupState().themesDue ? paletteOf(id) : nullptr;
        if (!palette)
            return std::nullopt;
        found = built.insert(int(id), build(*palette));
    }
    return *found;
}

} // namespace

QCoro::Task<void> ScrivelEditorWarmupHelper::warmup()
{
    WarmupState& s = warmupState();
    if (!s.run) {
        ++s.runsStarted;
        s.run = startShared(runWarmup());
    }
    const SharedFuture<bool> run = *s.run;
    auto waiting = run.wait();
    co_await waiting;
}

std::optional<EditorTheme> ScrivelEditorWarmupHelper::editorThemeIfCached(CodeEditorThemeId id)
{
    return builtAtFirstAsk(warmupState().editorThemes, id, &ScrivEditorThemeMapper::buildEditorTheme);
}

std::optional<EditorTextStyle> ScrivelEditorWarmupHelper::textStyleIfCached(CodeEditorThemeId id)
{
    return builtAtFirstAsk(warmupState().textStyles, id, &ScrivEditorThemeMapper::buildTextStyle);
}

void ScrivelEditorWarmupHelper::setFontLoaderForTesting(std::function<QCoro::Task<void>()> loader)
{
    warmupState().fontLoader = std::move(loader);
}

void ScrivelEditorWarmupHelper::resetForTesting()
{
    warmupState() = WarmupState{};
}

int ScrivelEditorWarmupHelper::runsStarted()
{
    return warmupState().runsStarted;
}
