// The short error text of a Flutter launch that failed, read from the run's log.
#include "services/preview/flutter_launch_error_helper.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace FlutterLaunchErrorHelper {

namespace {

QString cut(const QString& line)
{
    // The limit and the cut differ: a line of 280 characters stays whole, while one of 281 becomes
    // 277 plus the ellipsis, 278 in all.
    if (line.size() <= maxLineLength)
        return line;
    return line.left(cutLineLength) + u"…"_s;
}

bool containsAny(const QString& line, std::initializer_list<QStringView> needles)
{
    for (QStringView needle : needles)
        if (line.contains(needle))
            return true;
    return false;
}

// The line at `at` and those after it, at most `count` in all.
QString block(const QStringList& lines, qsizetype at, qsizetype count)
{
    // Near the end of the log mid() gives just the lines that are left, so no bounds check is
    // needed.
    return lines.mid(at, count).join(u'\n');
}

} // namespace

std::optional<QString> summarizeFromLogLines(const QStringList& lines)
{
    // Blank lines are dropped and trailing whitespace, carriage returns included, is stripped
    // before matching. The 3 and 8 lines of a block therefore count lines with text; indentation
    // at the start is kept, so the startsWith tests need the text at column one.
    QStringList kept;
    kept.reserve(lines.size());
    for (const QString& line : lines) {
        qsizetype end = line.size();
        while (end > 0 && line.at(end - 1).isSpace())
            --end;
        if (end > 0)
            kept.append(line.left(end));
    }
    if (kept.isEmpty())
        return std::nullopt;

    static const QRegularExpression missingTarget(u"^Target file \".*\" not found"_s);
    // The earliest matching line wins, whichever cause it names; the order of the tests matters
    // only for a line that fits several.
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const QString& line = kept.at(i);
        if (containsAny(line, {u"FIREBASE FATAL ERROR", u"Cannot parse Firebase url"}))
            return cut(line);
        if (containsAny(line, {u"requires a higher minimum iOS deployment version",
                               u"increase your application's deployment target"}))
            return block(kept, i, 3);
        if (containsAny(line, {u"CocoaPods could not find compatible versions", u"Error running pod install",
                               u"CocoaPods's specs repository is too out-of-date"}))
            return block(kept, i, 8);
        if (line.startsWith(u"Error: Error when reading") && line.contains(u"package:"))
            return line;
        if (missingTarget.match(line).hasMatch())
            return line;
    }
    // Reached only when no line of the whole log named a known cause. Searching from the end makes
    // the last plain error win, and a log without one gives none.
    for (qsizetype i = kept.size() - 1; i >= 0; --i) {
        const QString& line = kept.at(i);
        if (line.startsWith(u"Error:") && !line.contains(u"flutter.inspector.structuredErrors"))
            return cut(line);
    }
    return std::nullopt;
}

} // namespace FlutterLaunchErrorHelper
