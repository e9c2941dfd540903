// Files attached to chat messages: the files picked or dropped in the composer, and their bytes for the upload.
#include "services/ai/conversations/chat_attachment_helper.h"

#include "infra/pickers/chat_attachment_mime.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

void printLine(const QString& line)
{
    qWarning().noquote() << line;
}

QString tooLarge(const QString& path)
{
    return path + QStringLiteral(" is larger than 10 MB");
}

} // namespace


namespace ChatAttachmentHelper {

QList<ChatPickedFile> pickedFilesFromPaths(const QStringList& paths)
{
    QList<ChatPickedFile> files;
    for (const QString& raw : paths) {
        const QString path = raw.trimmed();
        if (path.isEmpty())
            continue;
        // False for folders and for paths that do not exist, so both are skipped without a printed
        // line.
        const QFileInfo info(path);
        if (!info.isFile())
            continue;
        // The limit itself is allowed: 10485760 bytes pass, one more is refused.
        if (info.size() > maxAttachmentBytes) {
            printLine(QStringLiteral("ChatAttachmentHelper.pickedFilesFromPaths: ") + tooLarge(path));
            continue;
        }
        ChatPickedFile file;
        file.path = path;
        // Backslashes become slashes first, so the last section is the bare name for both path
        // styles: "C:\docs\a.png" gives a.png. `file.path` keeps the path as it was given.
        file.name = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).section(QLatin1Char('/'), -1);
        file.mimeType = ChatAttachmentMime::mimeTypeFromFileName(file.name);
        file.sizeBytes = info.size();
        files.append(file);
    }
    return files;
}

std::optional<QByteArray> readLocalBytes(const QString& path)
{
    const QString prefix = QStringLiteral("ChatAttachmentHelper.readLocalBytes: ");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        printLine(prefix + file.errorString());
        return std::nullopt;
    }
    // Refuses a file already known to be too large before any of it is read into memory.
    if (file.size() > maxAttachmentBytes) {
        printLine(prefix + tooLarge(path));
        return std::nullopt;
    }
    // Read one byte past the limit, so a file that grows while it is read is refused too.
    QByteArray bytes = file.read(maxAttachmentBytes + 1);
    if (bytes.size() > maxAttachmentBytes) {
        printLine(prefix + tooLarge(path));
        return std::nullopt;
    }
    // A read that fails partway can still return the bytes it got, so the error state is checked
    // before they are handed out as the whole file.
    if (file.error() != QFileDevice::NoError) {
        printLine(prefix + file.errorString());
        return std::nullopt;
    }
    return bytes;
}

QString sanitizeFileName(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    bool keptAny = false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // The test runs per UTF-16 unit, so a character stored as a surrogate pair, such as an
        // emoji, becomes two underscores.
        const bool kept = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
                       || u == '.' || u == '-' || u == ' ';
        keptAny = keptAny || (kept && u != ' ');
        safe.append(kept ? c : QChar(u'_'));
    }
    // Trimming comes before the dots test, so " .. " is caught as well.
    safe = safe.trimmed();
    const bool onlyDots = std::all_of(safe.cbegin(), safe.cend(), [](QChar c) { return c == QLatin1Char('.'); });
    if (!keptAny || safe.isEmpty() || onlyDots)
        return QStringLiteral("attachment");
    return safe;
}

} // namespace ChatAttachmentHelper
