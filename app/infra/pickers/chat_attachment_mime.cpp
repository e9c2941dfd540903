#include "infra/pickers/chat_attachment_mime.h"

#include <QHash>
#include <QMimeDatabase>

namespace ChatAttachmentMime {

QString mimeTypeFromFileName(const QString& fileName)
{
    static const QHash<QString, QString> known{
        {"png", "image/png"},   {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
        {"webp", "image/webp"}, {"heic", "image/heic"},      {"heif", "image/heic"}, {"svg", "image/svg+xml"},
        {"mp4", "video/mp4"},   {"webm", "video/webm"},      {"mov", "video/quicktime"},
        {"pdf", "application/pdf"}, {"txt", "text/plain"},   {"md", "text/markdown"}, {"json", "application/json"}};
    const QString name = fileName.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (const auto it = known.constFind(extension); it != known.cend())
        return it.value();
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : QStringLiteral("application/octet-stream");
}

bool isImageMime(const QString& mimeType)
{
    return mimeType.startsWith(QLatin1String("image/")) && mimeType != QLatin1String("image/svg+xml");
}

} // namespace ChatAttachmentMime
