// Dart package names of generated and exported Flutter projects, and the native identifiers made from one.
#include "services/project/scaffold/dart_package_name_helper.h"

#include "infra/settings/app_settings.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Plain ASCII ranges are tested because QChar's own isLower and isDigit also accept letters and
// digits of other scripts.
bool isAsciiLowerOrDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

QString collapseUnderscores(QString text)
{
    // Runs are squeezed first, so at most one underscore is left at either end and a single
    // removal there is enough; "_" alone becomes empty.
    static const QRegularExpression runs(QStringLiteral("_+"));
    text.replace(runs, QStringLiteral("_"));
    if (text.startsWith(QLatin1Char('_')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char('_')))
        text.chop(1);
    return text;
}

} // namespace

namespace DartPackageNameHelper {

bool isReserved(const QString& name)
{
    // The comparison is exact, so callers lower-case the name first. Pub cannot resolve a project
    // that shares its name with a package it depends on.
    static const char* const reserved[] = {"flutter",         "dart",          "meta",
                                           "async",           "collection",    "material",
                                           "cupertino",       "sky_engine",    "flutter_test",
                                           "flutter_lints",   "flutter_web_plugins", "flutter_localizations",
                                           "test",            "riverpod",      "flutter_riverpod"};
    for (const char* word : reserved)
        if (name == QLatin1String(word))
            return true;
    return false;
}

// "2048" gives "app_2048", "Test" gives "test_app" and blank text gives the fallback. Characters
// such as "-" pass through, which is why fromProjectName replaces them before it calls here.
QString sanitize(const QString& name, const QString& fallback)
{
    QString text = name.trimmed().toLower();
    if (text.isEmpty())
        return fallback;
    if (text.at(0).unicode() >= '0' && text.at(0).unicode() <= '9')
        text.prepend(QStringLiteral("app_"));
    if (isReserved(text))
        text.append(QStringLiteral("_app"));
    text = collapseUnderscores(text);
    // Collapsing can bring out a reserved word: "_test" passes the check above, becomes "test" and
    // ends as the fallback.
    if (!text.isEmpty() && !isReserved(text))
        return text;
    return fallback;
}

QString fromProjectName(const QString& projectName)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString text = projectName.trimmed().toLower();
    // "My Cool App!" becomes "my_cool_app_" here and "my_cool_app" after collapsing; "!!!"
    // collapses to nothing and ends as "my_app".
    text.replace(others, QStringLiteral("_"));
    return sanitize(collapseUnderscores(text));
}

QString sanitizePubspecContent(const QString& pubspec, const QString& fallback)
{
    // Multiline mode lets ^ match at each line start, so the key is found anywhere in the text but
    // not when it is indented.
    static const QRegularExpression line(QStringLiteral("^name:\\s*(\\S+)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(pubspec);
    if (!match.hasMatch())
        return pubspec;
    const QString captured = match.captured(1);
    const QString clean = sanitize(captured, fallback);
    if (clean == captured)
        return pubspec;
    QString result = pubspec;
    // Only the matched part is swapped: "name: Test # demo" becomes "name: test_app # demo".
    result.replace(match.capturedStart(0), match.capturedLength(0), QStringLiteral("name: ") + clean);
    return result;
}

bool pubspecNameNeedsRename(const QString& pubspec)
{
    // Text whose name needs no change, or that has no name line, comes back as it was, so any
    // difference means a rename.
    return sanitizePubspecContent(pubspec, QLatin1String(defaultPackageName)) != pubspec;
}

QString asTypedPackageName(const QString& typed)
{
    const QString lower = typed.toLower();
    QString out;
    // A run of other characters is held back as one pending underscore. It is written before the
    // next kept character or at the end, so "My  App" gives "my_app" and "my " gives "my_", which
    // lets the user type on. Leading ones are dropped.
    bool pending = false;
    for (const QChar c : lower) {
        if (isAsciiLowerOrDigit(c)) {
            if (pending && !out.isEmpty())
                out.append(QLatin1Char('_'));
            out.append(c);
            pending = false;
        } else if (!out.isEmpty()) {
            pending = true;
        }
    }
    if (pending)
        out.append(QLatin1Char('_'));
    return out;
}

std::pair<int, QString> formatTypedPackageName(int cursor, const QString& text)
{
    const int clamped = std::clamp(cursor, 0, int(text.size()));
    const QString formatted = asTypedPackageName(text);
    // The text left of the cursor is formatted alone and its length is the new offset: in "--My
    // App" a cursor at 5 covers "--My ", which gives "my_" and offset 3.
    const int mapped = std::min(int(asTypedPackageName(text.left(clamped)).size()), int(formatted.size()));
    return {mapped, formatted};
}

bool isValidIosBundleId(const QString& identifier)
{
    static const QRegularExpression label(QStringLiteral("^[A-Za-z][A-Za-z0-9-]*$"));
    const QStringList segments = identifier.split(QLatin1Char('.'));
    // One label is not enough: "myapp" fails, "com.example.my-app" passes, and "com.example.2048"
    // fails because a label must begin with a letter.
    if (segments.size() < 2)
        return false;
    for (const QString& segment : segments)
        if (segment.isEmpty() || !label.match(segment).hasMatch())
            return false;
    return true;
}

QString organisationPrefix()
{
    return AppSettings::instance().value(QLatin1String(SettingKey::projectOrganisationPrefix));
}

QString androidApplicationIdFromPackageName(const QString& packageName)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9_]"));
    QString text = sanitize(packageName);
    text.replace(others, QStringLiteral("_"));
    text = collapseUnderscores(text);
    if (text.isEmpty())
        text = QLatin1String(defaultPackageName);
    // The digit test is repeated because the replacement can expose one: "-2048" leaves sanitize
    // unchanged, turns into "_2048", then "2048", and ends as "app_2048".
    if (text.at(0).unicode() >= '0' && text.at(0).unicode() <= '9')
        text.prepend(QStringLiteral("app_"));
    return organisationPrefix() + QLatin1Char('.') + text;
}

// Capitals are dropped, not folded, so the segment should be lower case already. "2048" becomes
// "app2048".
QString normalizeBundleSegment(const QString& segment)
{
    QString out;
    for (const QChar c : segment)
        if (isAsciiLowerOrDigit(c))
            out.append(c);
    if (!out.isEmpty() && out.at(0).isDigit())
        out.prepend(QStringLiteral("app"));
    return out;
}

QString bundleIdFromPackageName(const QString& packageName)
{
    QStringList parts;
    // Each underscore-separated word becomes its own label: "game_2048" gives the prefix followed
    // by ".game.app2048".
    for (const QString& part : sanitize(packageName).split(QLatin1Char('_'), Qt::SkipEmptyParts)) {
        const QString normal = normalizeBundleSegment(part);
        if (!normal.isEmpty())
            parts.append(normal);
    }
    if (parts.isEmpty())
        return organisationPrefix() + QStringLiteral(".app");
    return organisationPrefix() + QLatin1Char('.') + parts.join(QLatin1Char('.'));
}

QString packageNameFromBundleId(const QString& bundleId)
{
    // This does not undo bundleIdFromPackageName: "com.example.my.cool.app" gives just "app".
    return fromProjectName(bundleId.section(QLatin1Char('.'), -1));
}

} // namespace DartPackageNameHelper

DartPackageNameInputFormatter::Value DartPackageNameInputFormatter::formatEditUpdate(const Value&, const Value& newValue)
{
    const auto [cursor, text] = DartPackageNameHelper::formatTypedPackageName(newValue.selectionExtent, newValue.text);
    return Value{text, cursor, cursor};
}
