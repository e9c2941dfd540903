#include "services/ide/editor_font_helper.h"

#include "infra/async/shared_future.h"
#include "infra/theme_helper/theme_fonts.h"

#include <optional>
#include <stdexcept>

namespace EditorFontHelper {

QString family()
{
    return QStringLiteral("JetBrains Mono");
}

QStringList fontFiles()
{
    const QStringList dirs{QStringLiteral("/usr/share/fonts/truetype/jetbrains-mono"),
                           QStringLiteral("/usr/local/share/fonts")};
    QStringList files;
    for (const char* name : {"Regular", "Italic", "Medium", "MediumItalic", "SemiBold", "SemiBoldItalic", "Bold",
                             "BoldItalic"})
        files.append(ThemeFonts::locate(QStringLiteral("JetBrainsMono-%1.ttf").arg(QLatin1String(name)), dirs));
    return files;
}

QCoro::Task<void> ensureLoaded()
{
    // The text of the failure, empty when every file loaded.
    static std::optional<SharedFuture<QString>> load;
    if (!load) {
        load = startShared([]() -> QCoro::Task<QString> {
            auto loading = ThemeFonts::load(fontFiles());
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
