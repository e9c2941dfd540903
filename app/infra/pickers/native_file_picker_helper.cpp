// The file choosers of the application.
#include "infra/pickers/native_file_picker_helper.h"

#include "infra/async_action_guard/async_action_guard.h"
#include "infra/pickers/chat_attachment_mime.h"
#include "infra/pickers/native_chooser.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

using Kind = NativeChooserRequest::Kind;

// The export and skill folder choosers print their failures under one name.
const QString folderFailurePrefix = QStringLiteral("NativeFilePickerHelper.pickSkillFolder: ");

QCoro::Task<std::optional<QString>> pickOnePath(NativeChooserRequest request, QString failurePrefix)
{
    QCoro::Task<std::optional<QStringList>> shown =
        NativeChooser::runGuarded(GlobalActionGuards::filePicker(), std::move(request), std::move(failurePrefix));
    const std::optional<QStringList> output = co_await shown;
    co_return NativeChooser::singlePath(output);
}

NativeChooserRequest requestOf(Kind kind, const QString& prompt, const QStringList& fileTypes = {},
                               const QString& defaultName = {})
{
    NativeChooserRequest request;
    request.kind = kind;
    request.prompt = prompt;
    request.fileTypes = fileTypes;
    request.defaultName = defaultName;
    return request;
}

ChatPickedFile pickedFileFor(const QString& path)
{
    ChatPickedFile file;
    file.path = path;
    file.name = path.section(QLatin1Char('/'), -1);
    file.mimeType = ChatAttachmentMime::mimeTypeFromFileName(file.name);
    file.sizeBytes = QFileInfo(path).size();
    return file;
}

} // namespace

QStringList NativeFilePickerHelper::imageFileTypes()
{
    return {QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("webp"),
            QStringLiteral("gif")};
}

QStringList NativeFilePickerHelper::skillMarkdownFileTypes()
{
    return {QStringLiteral("md"), QStringLiteral("txt")};
}

QCoro::Task<std::optional<QString>> NativeFilePickerHelper::pickExportFolder(QString prompt)
{
    return pickOnePath(requestOf(Kind::folder, prompt), folderFailurePrefix);
}

QCoro::Task<std::optional<QString>> NativeFilePickerHelper::pickSkillFolder()
{
    return pickOnePath(requestOf(Kind::folder, skillFolderPrompt), folderFailurePrefix);
}

QCoro::Task<std::optional<QString>> NativeFilePickerHelper::pickImageFile()
{
    return pickOnePath(requestOf(Kind::openFile, imageFilePrompt, imageFileTypes()),
                       QStringLiteral("NativeFilePickerHelper.pickImageFile: "));
}

QCoro::Task<std::optional<QString>> NativeFilePickerHelper::pickSkillMarkdownFile()
{
    return pickOnePath(requestOf(Kind::openFile, skillMarkdownPrompt, skillMarkdownFileTypes()),
                       QStringLiteral("NativeFilePickerHelper.pickSkillMarkdownFile: "));
}

QCoro::Task<std::optional<QString>> NativeFilePickerHelper::saveDesktopInstaller(QString defaultName)
{
    const QString name = defaultName.trimmed();
    if (name.isEmpty())
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> picked =
        pickOnePath(requestOf(Kind::saveFile, installerSavePrompt, {}, name),
                    QStringLiteral("NativeFilePickerHelper.saveDesktopInstaller: "));
    std::optional<QString> path = co_await picked;
    co_return path;
}

QCoro::Task<QList<ChatPickedFile>> NativeFilePickerHelper::pickFiles()
{
    QCoro::Task<std::optional<QStringList>> shown =
        NativeChooser::runGuarded(GlobalActionGuards::filePicker(), requestOf(Kind::openFiles, attachFilesPrompt),
                                  QStringLiteral("NativeFilePickerHelper.pickFiles: "));
    const std::optional<QStringList> output = co_await shown;
    QList<ChatPickedFile> files;
    if (!output)
        co_return files;
    for (const QString& chunk : *output) {
        for (const QString& line : chunk.split(QLatin1Char('\n'))) {
            const std::optional<QString> path = sanitizePickedPath(line);
            if (!path || !QFileInfo::exists(*path))
                continue; // no path on the line, or the file went away since it was chosen
            files.append(pickedFileFor(*path));
        }
    }
    co_return files;
}

std::optional<QString> NativeFilePickerHelper::sanitizePickedPath(const QString& line)
{
    QString text = line.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    text.remove(QChar(0xFEFF));
    text.remove(QChar(0x0000));
    text = text.trimmed();
    if (text.size() >= 2) {
        const QChar first = text.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && text.back() == first)
            text = text.mid(1, text.size() - 2).trimmed();
    }
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    QString last;
    for (const QString& piece : text.split(lineBreaks)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            last = trimmed;
    }
    if (last.isEmpty())
        return std::nullopt;
    return last;
}

