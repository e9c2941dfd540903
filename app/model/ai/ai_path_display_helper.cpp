// The one short form in which a file path is shown in the chat.
#include "model/ai/ai_path_display_helper.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"


namespace {

// Managed projects live in "<app data>/projects/<project id>/". On Linux the
// app-data root is below "~/.local/share", on macOS below "Library/Application
// Support"; the segment pattern covers both.
const JsRegex& managedProjectsSegment()
{
    // The captured part is what follows the project id: "/data/projects/p1/src/a.dart" gives
    // "src/a.dart". The pattern knows only "/", so backslashes must be replaced beforehand.
    static const JsRegex re(u"/projects/[^/]+/(.+)$");
    return re;
}

// The app's project folder in the user's Documents folder.
const JsRegex& documentsExportSegment()
{
    static const JsRegex re(u"/OrvaneBuilder/[^/]+/(.+)$", JsRegex::CaseInsensitive);
    return re;
}

const JsRegex& absolutePath()
{
    // Both callers replace backslashes first, so a network path arrives as "//server/share" and
    // matches through its leading slash.
    static const JsRegex re(u"^([A-Za-z]:[\\\\/]|/|\\\\\\\\)");
    return re;
}

// An empty result means no match or nothing but blanks inside the folder; forChat then tries the
// next pattern.
QString insideFolder(const JsRegex& segment, const QString& path)
{
    const JsRegexMatch m = segment.match(path);
    return m.hasMatch() ? jsTrim(m.capturedView(1)) : QString();
}

} // namespace

QString AiPathDisplayHelper::forChat(QStringView path)
{
    QString text = jsTrim(path);
    if (text.isEmpty())
        return text;
    // Must come before any matching, since the folder patterns and the split below work on "/"
    // alone.
    text.replace(u'\\', u'/');
    for (const JsRegex* segment : {&managedProjectsSegment(), &documentsExportSegment()}) {
        const QString inside = insideFolder(*segment, text);
        if (!inside.isEmpty())
            return inside;
    }
    // Relative paths stop here with all their segments: "lib\main.dart" becomes "lib/main.dart".
    if (!absolutePath().hasMatch(text))
        return text;
    // Skipping empty parts drops the leading slash, so "/etc/hosts" shows as "etc/hosts". A longer
    // path keeps two segments: "/srv/www/site/index.html" shows as "site/index.html".
    const QStringList pieces = text.split(u'/', Qt::SkipEmptyParts);
    if (pieces.size() <= 2)
        return pieces.join(u'/');
    return pieces[pieces.size() - 2] + u'/' + pieces.last();
}

bool AiPathDisplayHelper::looksLikeAbsolutePath(QStringView text)
{
    QString trimmed = jsTrim(text);
    if (trimmed.isEmpty())
        return false;
    trimmed.replace(u'\\', u'/');
    return absolutePath().hasMatch(trimmed);
}

bool AiPathDisplayHelper::looksLikePathKey(QStringView key)
{
    static const QStringList keys = {
        QStringLiteral("path"),          QStringLiteral("file_path"),        QStringLiteral("filepath"),
        QStringLiteral("relative_path"), QStringLiteral("relativepath"),     QStringLiteral("target_directory"),
        QStringLiteral("targetdirectory"),
    };
    // Lower-casing lets "filePath" match "filepath", which is why the list also holds spellings
    // without an underscore.
    return keys.contains(jsTrim(key).toLower());
}

QString AiPathDisplayHelper::sanitizeText(const QString& text)
{
    if (jsIsBlank(text))
        return text;
    // Machine-specific folders, most specific first; each pass works on the
    // result of the one before.
    static const JsRegex embeddedAbsolutePaths[] = {
        JsRegex(u"/Users/[^/\\s]+/Library/Application Support/[^\\s\\n\\r]+"),
        JsRegex(u"/Users/[^/\\s]+/Documents/OrvaneBuilder/[^\\s\\n\\r]+", JsRegex::CaseInsensitive),
        JsRegex(u"[A-Za-z]:\\\\[^\\s\\n\\r]+"),
        JsRegex(u"[A-Za-z]:/[^\\s\\n\\r]+"),
        JsRegex(u"/Users/[^/\\s]+/[^\\s\\n\\r]+"),
        JsRegex(u"/home/[^/\\s]+/[^\\s\\n\\r]+"),
    };
    QString out = text;
    // The Application Support pattern has to run before the general "/Users/" one, which would
    // stop at the blank inside that folder name and leave the rest of the path behind. As an
    // example, "open C:\work\app\main.cpp now" becomes "open app/main.cpp now".
    for (const JsRegex& pattern : embeddedAbsolutePaths)
        out = pattern.replaceAll(out, [](const JsRegexMatch& match) { return forChat(match.capturedView()); });
    return out;
}

QString AiPathDisplayHelper::forProjectRoot(QStringView path)
{
    const QString trimmed = jsTrim(path);
    if (trimmed.isEmpty())
        return trimmed;
    QString slashed = trimmed;
    slashed.replace(u'\\', u'/');
    const QStringList segments = slashed.split(u'/', Qt::SkipEmptyParts);
    // A trailing slash does no harm: "C:\work\shop\" gives "shop". A path made only of slashes has
    // no segment and is returned trimmed.
    return segments.isEmpty() ? trimmed : segments.last();
}

// Tries ever longer tails of the display form: for "lib/home/page.dart" beside
// "lib/login/page.dart", "page.dart" clashes and "home/page.dart" is returned.
QString AiPathDisplayHelper::uniqueAmong(QStringView path, const QStringList& others)
{
    const QString display = forChat(path);
    if (display.isEmpty())
        return display;
    // The others are brought to the same display form, since tails of raw paths would not be
    // comparable.
    QStringList otherForms;
    for (const QString& other : others) {
        if (!jsIsBlank(other))
            otherForms << forChat(other);
    }
    const QStringList segments = display.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return display;
    // A route group of a web project, such as "(auth)".
    const auto isRouteGroup = [](const QString& segment) {
        const QString trimmed = jsTrim(segment);
        // Three characters at least, so an empty "()" is not a group.
        return trimmed.size() >= 3 && trimmed.startsWith(QLatin1Char('(')) && trimmed.endsWith(QLatin1Char(')'));
    };
    const qsizetype count = segments.size();
    // For "app/(auth)/page.tsx" the search begins at "(auth)/page.tsx", even when "page.tsx" alone
    // would be unique.
    const int start = count >= 2 && (isRouteGroup(segments[count - 1]) || isRouteGroup(segments[count - 2])) ? 2 : 1;
    for (qsizetype depth = start; depth <= count; ++depth) {
        const QString candidate = segments.mid(count - depth).join(QLatin1Char('/'));
        bool clashes = false;
        for (const QString& form : otherForms) {
            // An equal display form, such as the path's own when it is in the list, could not be
            // told apart at any depth, so it must not count as a clash.
            if (form == display)
                continue;
            const QStringList otherSegments = form.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (otherSegments.isEmpty())
                continue;
            const QString tail = otherSegments.size() < depth ? form
                                                              : otherSegments.mid(otherSegments.size() - depth).join(QLatin1Char('/'));
            if (tail == candidate) {
                clashes = true;
                break;
            }
        }
        if (!clashes)
            return candidate;
    }
    // Reached when even the full form is a tail of another one, as with "a.ts" beside "lib/a.ts".
    return display;
}
