// The editor's typeface, "JetBrains Mono", from the system's font package (Debian's fonts-jetbrains-mono).
#include "services/ide/editor_font_helper.h"

#include "infra/async/shared_future.h"
#include "infra/theme_helper/theme_fonts.h"

#include <optional>
#include <stdexcept>

namespace EditorFontHelper {

namespace {

struct Face {
    const char* name;
    int weight;
    bool italic;
};

constexpr Face faces[] = {{"Regular", 400, false},  {"Italic", 400, true},         {"Medium", 500, false},
                          {"MediumItalic", 500, true}, {"SemiBold", 600, false}, {"SemiBoldItalic", 600, true},
                          {"Bold", 700, false},     {"BoldItalic", 700, true}};

} // namespace

QString family()
{
    return QStringLiteral("JetBrains Mono");
}

QStringList fontFiles(const QSet<QPair<int, bool>>& offered)
{
    const QStringList dirs{QStringLiteral("/usr/share/fonts/truetype/jetbrains-mono"),
                           QStringLiteral("/usr/local/share/fonts")};
    QStringList files;
    for (const Face& face : faces) {
        if (!offered.contains({face.weight, face.italic}))
            files.append(ThemeFonts::locate(QStringLiteral("JetBrainsMono-%1.ttf").arg(QLatin1String(face.name)), dirs));
    }
    return files;
}

QSet<QPair<int, bool>> offeredFaces()
{
    return ThemeFonts::facesOf(family());
}

QCoro::Task<void> ensureLoaded()
{
    // The text of the failure, empty when every file loaded.
    static std::optional<SharedFuture<QString>> load;
    if (!load) {
        load = startShared([]() -> QCoro::Task<QString> {
            // The package's fonts are usually the platform's already: only the
            // faces it lacks are added (adding one again parses it once more,
            // on the UI thread, and adds nothing).
            auto loading = ThemeFonts::load([] { return fontFiles(offeredFaces()); });
            const FontLoadResult result = co_await loading;
            const QStringList failed = result.missingFiles + result.rejectedFiles;
            co_return failed.isEmpty() ? QString() : QStringLiteral("cannot load %1").arg(failed.join(u", "));
        }());
    }
    auto waiting = load->wait();
    const std::optional<QString> failure = co_await waiting;
    if (failure && !failure->isEmpty())
        throw std::runtime_error(failure->toStdString());
}

} // namespace EditorFontHelper
