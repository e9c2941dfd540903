/*
 * Sorts a line of output into error, warning, success or normal by its text alone, and gives each
 * class its gutter and text colour. An exit-code phrase settles the class at once; without one,
 * three marker lists are searched in turn and the first hit wins. No state is carried from one
 * line to the next, so lines can be classified in any order.
 */
#include "services/ide/ide_log_line_classifier.h"

#include "services/ide/ide_terminal_colors.h"

#include <QRegularExpression>

#include <array>

namespace {

// Plain substring search, with no word boundaries. The caller must pass a lower-cased line and the
// markers must be lower case, or nothing matches.
bool containsAny(const QString& lower, const auto& markers)
{
    for (const char16_t* marker : markers) {
        if (lower.contains(QStringView(marker)))
            return true;
    }
    return false;
}

} // namespace

IdeLogLineKind IdeLogLineClassifier::classify(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return IdeLogLineKind::normal;
    // Accepts forms such as "exit code: 0", "exited with code 3" and "exit code -1"; the sign
    // belongs to the captured number.
    static const QRegularExpression exitCode(QStringLiteral("exit(?:ed)?(?:\\s+with)?\\s+code[:\\s]+(-?\\d+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = exitCode.match(trimmed);
    if (match.hasMatch()) {
        bool ok = false;
        const qlonglong code = match.captured(1).trimmed().toLongLong(&ok);
        // A number too long for qlonglong leaves ok false and counts as an error, as a nonzero
        // code does.
        return ok && code == 0 ? IdeLogLineKind::success : IdeLogLineKind::error;
    }
    // The spaces around " error " keep the plural out: "0 errors found" matches no marker and
    // stays normal.
    static constexpr std::array errors{u"error:",   u" error ",   u"exception",         u"failed",
                                       u"failure",  u"fatal",     u"unable to",         u"could not",
                                       u"not found:", u"command not found", u"no such file or directory",
                                       u"permission denied"};
    static constexpr std::array warnings{u"warning:", u" warn ", u"deprecated"};
    static constexpr std::array successes{u"[\u2713]",         u"succeeded",      u"success",
                                          u"no issues found", u"build succeeded", u"preview running"};
    const QString lower = trimmed.toLower();
    // Errors are tested first, so "build succeeded, 1 test failed" is an error.
    if (containsAny(lower, errors))
        return IdeLogLineKind::error;
    if (containsAny(lower, warnings))
        return IdeLogLineKind::warning;
    if (containsAny(lower, successes))
        return IdeLogLineKind::success;
    return IdeLogLineKind::normal;
}

QColor IdeLogLineClassifier::gutterColor(IdeLogLineKind kind)
{
    using namespace IdeTerminalColors;
    switch (kind) {
    case IdeLogLineKind::error:
        return withOpacity(red(), 0.9);
    case IdeLogLineKind::warning:
        return withOpacity(orange(), 0.85);
    case IdeLogLineKind::success:
        return withOpacity(green(), 0.75);
    case IdeLogLineKind::normal:
        break;
    }
    return Qt::transparent;
}

std::optional<QColor> IdeLogLineClassifier::textColor(IdeLogLineKind kind)
{
    using namespace IdeTerminalColors;
    switch (kind) {
    case IdeLogLineKind::error:
        return withOpacity(red(), 0.95);
    case IdeLogLineKind::warning:
        return withOpacity(orange(), 0.95);
    case IdeLogLineKind::success:
        return withOpacity(green(), 0.95);
    case IdeLogLineKind::normal:
        break;
    }
    // None, not transparent as for the gutter: transparent text would be invisible.
    return std::nullopt;
}
