// Carries a new project's title, bundle identifier and icon into its native files.
#include "services/project/project_native_identity_helper.h"

#include "infra/error/error_text.h"
#include "model/project/project_type.h"
#include "infra/file_system/atomic_file_writer.h"
#include "infra/file_system/safe_join.h"
#include "services/project/scaffold/dart_package_name_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>
#include <stdexcept>

namespace {

// Puts a project's title and bundle identifier into its platform files by pattern replacement, and
// writes its icon to fixed places. apply() builds lists of edits, and applyEdits runs them in
// order, reading each file afresh and skipping those that do not exist. Read and write failures
// there reach the caller, whereas applyProjectIcon logs a failure and goes on with the next
// target. Both work below the normalized root and answer whether something was written.
struct Edit {
    QString file;
    QRegularExpression pattern;
    QString replacement; // literal
    bool everyMatch = false;
};

// Applies the edits to the files that exist; a file is written only when its
// text changed. Read and write failures reach the caller.
bool applyEdits(const QString& root, const QList<Edit>& edits)
{
    bool changed = false;
    for (const Edit& edit : edits) {
        const std::optional<QString> path = safeJoin(root, edit.file);
        if (!path || !QFileInfo(*path).isFile())
            continue;
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("Cannot read %1").arg(*path).toStdString());
        const QString text = QString::fromUtf8(file.readAll());
        file.close();
        QString result;
        qsizetype from = 0;
        QRegularExpressionMatchIterator it = edit.pattern.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            // Copies the text between the previous match and this one, then the replacement as it
            // stands; a title containing "\1" is not taken for a group reference.
            result += text.mid(from, match.capturedStart(0) - from) + edit.replacement;
            from = match.capturedEnd(0);
            if (!edit.everyMatch)
                break;
        }
        // Adds the rest after the last replaced match. Without a match this is the whole text, so
        // the file counts as unchanged: a missing entry is not added.
        result += text.mid(from);
        if (result != text) {
            AtomicFileWriter::write(*path, result.toUtf8());
            changed = true;
        }
    }
    return changed;
}

} // namespace

QString ProjectNativeIdentityHelper::xmlEscape(const QString& text)
{
    QString out = text.toHtmlEscaped(); // & < > "
    // toHtmlEscaped leaves the apostrophe alone. Replacing it afterwards keeps the new "&" from
    // being escaped again: "Tom's & Co" becomes "Tom&apos;s &amp; Co".
    out.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return out;
}

QString ProjectNativeIdentityHelper::packageNameFromBundleId(const QString& bundleId)
{
    QStringList segments = bundleId.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // SkipEmptyParts drops only truly empty segments; those of mere spaces go here, so
    // "com.example. " yields "example" as its last segment.
    segments.erase(std::remove_if(segments.begin(), segments.end(),
                                  [](const QString& segment) { return segment.trimmed().isEmpty(); }),
                   segments.end());
    if (segments.isEmpty())
        return QString::fromLatin1(DartPackageNameHelper::defaultPackageName);
    // fromProjectName, not sanitize alone: "-" is no valid package character.
    return DartPackageNameHelper::fromProjectName(segments.last());
}

QCoro::Task<bool> ProjectNativeIdentityHelper::apply(QString projectName, CreateProjectProvisionOptions options,
                                                     QString root, QString typeId)
{
    const QString folder = ProjectDiskSyncHelper::normalizePath(root);
    if (!QFileInfo(folder).isDir())
        co_return false;
    const bool flutter = ProjectType::fromId(typeId).isFlutter;
    bool changed = false;

    const QString title = projectName.trimmed();
    if (!title.isEmpty()) {
        // The same escaped text serves an XML attribute, a plist string and an HTML title; the
        // attribute is why double quotes must be escaped as well.
        const QString escaped = xmlEscape(title);
        // The key and its string are matched together, with any white space between them, so other
        // strings of the plist stay untouched.
        const QRegularExpression plistPattern(
            QStringLiteral(R"(<key>CFBundleDisplayName</key>\s*<string>[^<]*</string>)"));
        const QString plistReplacement =
            QStringLiteral("<key>CFBundleDisplayName</key>\n\t<string>") + escaped + QStringLiteral("</string>");
        QList<Edit> edits;
        if (flutter) {
            // everyMatch stays false, so only the first android:label changes and later ones in
            // the manifest keep their text.
            edits.append({QStringLiteral("android/app/src/main/AndroidManifest.xml"),
                          QRegularExpression(QStringLiteral(R"(android:label="[^"]*")")),
                          QStringLiteral("android:label=\"") + escaped + QLatin1Char('"')});
            edits.append({QStringLiteral("ios/Runner/Info.plist"), plistPattern, plistReplacement});
            edits.append({QStringLiteral("macos/Runner/Info.plist"), plistPattern, plistReplacement});
        }
        edits.append({QStringLiteral("web/index.html"), QRegularExpression(QStringLiteral("<title>[^<]*</title>")),
                      QStringLiteral("<title>") + escaped + QStringLiteral("</title>")});
        changed = applyEdits(folder, edits);
    }

    const QString bundleId = options.bundleId.trimmed();
    // An invalid identifier is skipped without an error, and the title edits made above stay.
    // Projects that are not Flutter have no use for it here.
    if (flutter && !bundleId.isEmpty() && DartPackageNameHelper::isValidIosBundleId(bundleId)) {
        const QRegularExpression pbx(QStringLiteral("PRODUCT_BUNDLE_IDENTIFIER = [^;]+;"));
        const QString pbxReplacement = QStringLiteral("PRODUCT_BUNDLE_IDENTIFIER = ") + bundleId + QLatin1Char(';');
        const QList<Edit> edits{
            {QStringLiteral("android/app/build.gradle.kts"),
             QRegularExpression(QStringLiteral(R"re(applicationId\s*=\s*"[^"]+")re")),
             QStringLiteral("applicationId = \"") + bundleId + QLatin1Char('"')},
            {QStringLiteral("ios/Runner.xcodeproj/project.pbxproj"), pbx, pbxReplacement, true},
            {QStringLiteral("macos/Runner.xcodeproj/project.pbxproj"), pbx, pbxReplacement, true},
        };
        // Only ever sets the flag, so a title change made earlier still counts when the identifier
        // was already right.
        if (applyEdits(folder, edits))
            changed = true;
    }
    co_return changed;
}

// The first target is common to both lists; the others depend on the type. The bytes are written
// unchanged under each name, with no scaling or conversion.
QStringList ProjectIconHelper::iconTargetsForType(const QString& typeId)
{
    if (ProjectType::fromId(typeId).isFlutter)
        return {QStringLiteral("assets/logo/app_icon.png"), QStringLiteral("assets/logo/splash_logo.png"),
                QStringLiteral("assets/logo/logo.png")};
    return {QStringLiteral("assets/logo/app_icon.png"), QStringLiteral("app/icon.png"),
            QStringLiteral("public/app-icon.png")};
}

QCoro::Task<bool> ProjectIconHelper::applyProjectIcon(QString root, QString iconPath, QString typeId)
{
    QFile icon(iconPath);
    if (!icon.exists() || icon.size() == 0 || !icon.open(QIODevice::ReadOnly))
        co_return false;
    // The icon is read completely before the first write, so the source may itself be one of the
    // targets.
    const QByteArray bytes = icon.readAll();
    if (bytes.isEmpty())
        co_return false;
    const QString folder = ProjectDiskSyncHelper::normalizePath(root);
    bool any = false;
    for (const QString& target : iconTargetsForType(typeId)) {
        // Each target has its own try, so one that fails does not keep the others from being
        // written. The answer is true as soon as one succeeded, which does not mean that all did.
        try {
            const std::optional<QString> path = safeJoin(folder, target);
            if (!path)
                throw std::runtime_error("refused path");
            QDir().mkpath(QFileInfo(*path).absolutePath());
            AtomicFileWriter::write(*path, bytes);
            any = true;
        } catch (const std::exception& error) {
            qCWarning(lcProject).noquote() << QStringLiteral("ProjectIconHelper.applyProjectIcon(%1): %2")
                                     .arg(target, ErrorText::of(error));
        }
    }
    co_return any;
}
