// The "what changed" summary: the answer of a turn that did tool work but wrote no text.
#include "services/ai/tools/ai_cursor_what_changed_helper.h"

#include <algorithm>

namespace AiCursorWhatChangedHelper {

QString buildFallbackSummary(const QStringList& editedPaths, const QList<AiContextLastTouch>& touches)
{
    QStringList paths;
    for (const QString& path : editedPaths) {
        const QString trimmed = path.trimmed();
        if (!trimmed.isEmpty() && !paths.contains(trimmed))
            paths << trimmed;
    }
    std::sort(paths.begin(), paths.end());
    QStringList lines{QStringLiteral("### User-facing summary"), QString()};
    if (paths.isEmpty() && touches.isEmpty()) {
        lines << QStringLiteral("Completed tool work, but no file edits were recorded. Ask me to clarify what changed "
                                "if something looks missing.");
        return lines.join(QLatin1Char('\n')).trimmed();
    }
    lines << QStringLiteral("Updated the following:");
    if (paths.isEmpty()) {
        for (const AiContextLastTouch& touch : touches.mid(0, touchLinesWithoutPaths))
            lines << QStringLiteral("- ") + touch.formatLine();
    } else {
        for (const QString& path : paths)
            lines << QStringLiteral("- `") + path + QLatin1Char('`');
    }
    if (!paths.isEmpty() && !touches.isEmpty()) {
        lines << QString() << QStringLiteral("Why / how:");
        for (const AiContextLastTouch& touch : touches.mid(0, whyLines)) {
            const QString detail = touch.detail.trimmed();
            lines << QStringLiteral("- `") + touch.path + QLatin1Char('`') +
                         (detail.isEmpty() ? QStringLiteral(" via ") + touch.tool : QStringLiteral(": ") + detail);
        }
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

} // namespace AiCursorWhatChangedHelper
