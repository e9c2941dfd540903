// The small rules of importing an existing project folder: its display name and its stack.
#include "services/project/project_import_helper.h"

#include "infra/error/error_text.h"
#include "infra/pickers/native_folder_picker_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>

namespace ProjectImportHelper {

// Accepts both kinds of separator and drops trailing ones, so "C:\work\shop\" gives "shop". A path
// of slashes alone gives an empty name.
QString folderNameFromPath(const QString& path)
{
    QString normal = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (normal.endsWith(QLatin1Char('/')))
        normal.chop(1);
    return normal.mid(normal.lastIndexOf(QLatin1Char('/')) + 1);
}

// Takes the first source that yields something: the given name, the folder's name, the pubspec
// name, then a fixed text. The pubspec is reached only when the path has no last segment, as with
// "/".
QString displayNameForProject(const std::optional<QString>& name, const QString& folder)
{
    if (name && !name->trimmed().isEmpty())
        return name->trimmed();
    const QString folderName = folderNameFromPath(folder);
    if (!folderName.isEmpty())
        return folderName;
    const QString pubspec = folder + QStringLiteral("/pubspec.yaml");
    if (QFileInfo(pubspec).isFile()) {
        try {
            static const QRegularExpression line(QStringLiteral("^name:\\s*(\\S+)"), QRegularExpression::MultilineOption);
            const QRegularExpressionMatch match = line.match(ProjectWorkspaceHelper::readTextFileSync(pubspec));
            if (match.hasMatch()) {
                // Turns a package name into words: "my_shop" becomes "My Shop". Doubled
                // underscores produce empty words, which the check below skips because they have
                // no first character.
                QStringList words = match.captured(1).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '));
                for (QString& word : words)
                    if (!word.isEmpty())
                        word[0] = word.at(0).toUpper();
                return words.join(QLatin1Char(' '));
            }
        } catch (const std::exception& error) {
            // An unreadable pubspec is only logged, and the import goes on with the fixed name.
            qWarning().noquote() << QStringLiteral("ProjectImportHelper.displayNameForProject: ") +
                                        ErrorText::of(error);
        }
    }
    return QStringLiteral("Imported Project");
}

// The Flutter test comes first, so a folder that passes both tests counts as Flutter. One that
// passes neither gets the Flutter type as well.
QString inferTypeIdFromDisk(const QString& folder)
{
    if (ProjectDiskSyncHelper::isFlutterProjectRoot(folder))
        return QStringLiteral("flutter_app");
    if (ProjectDiskSyncHelper::isWebProjectRoot(folder))
        return QStringLiteral("web_premium");
    return QStringLiteral("flutter_app");
}

QCoro::Task<std::optional<QString>> pickProjectDirectory()
{
    auto picking = NativeFolderPickerHelper::pickFolder(QStringLiteral("Select project folder"));
    co_return co_await picking;
}

} // namespace ProjectImportHelper
