#include "infra/pickers/chat_attachment_mime.h"

#include <array>
#include <utility>

namespace ChatAttachmentMime {

QString mimeTypeFromFileName(const QString& fileName)
{
    // Tested in this order; the first ending that matches wins.
    static const std::array<std::pair<QLatin1StringView, QLatin1StringView>, 19> byEnding{{
        {QLatin1StringView(".png"), QLatin1StringView("image/png")},
        {QLatin1StringView(".jpg"), QLatin1StringView("image/jpeg")},
        {QLatin1StringView(".jpeg"), QLatin1StringView("image/jpeg")},
        {QLatin1StringView(".gif"), QLatin1StringView("image/gif")},
        {QLatin1StringView(".webp"), QLatin1StringView("image/webp")},
        {QLatin1StringView(".heic"), QLatin1StringView("image/heic")},
        {QLatin1StringView(".heif"), QLatin1StringView("image/heic")},
        {QLatin1StringView(".svg"), QLatin1StringView("image/svg+xml")},
        {QLatin1StringView(".mp4"), QLatin1StringView("video/mp4")},
        {QLatin1StringView(".webm"), QLatin1StringView("video/webm")},
        {QLatin1StringView(".mov"), QLatin1StringView("video/quicktime")},
        {QLatin1StringView(".m4v"), QLatin1StringView("video/x-m4v")},
        {QLatin1StringView(".pdf"), QLatin1StringView("application/pdf")},
        {QLatin1StringView(".json"), QLatin1StringView("application/json")},
        {QLatin1StringView(".md"), QLatin1StringView("text/markdown")},
        {QLatin1StringView(".txt"), QLatin1StringView("text/plain")},
        {QLatin1StringView(".dart"), QLatin1StringView("text/plain")},
        {QLatin1StringView(".yaml"), QLatin1StringView("text/yaml")},
        {QLatin1StringView(".yml"), QLatin1StringView("text/yaml")},
    }};
    const QString name = fileName.toLower();
    for (const auto& [ending, type] : byEnding)
        if (name.endsWith(ending))
            return QString(type);
    return QStringLiteral("application/octet-stream");
}

bool isImageMime(const QString& mimeType)
{
    return mimeType.startsWith(QLatin1String("image/")) && mimeType != QLatin1String("image/svg+xml");
}

bool isVideoMime(const QString& mimeType)
{
    return mimeType.startsWith(QLatin1String("video/"));
}

bool isStageableMediaMime(const QString& mimeType)
{
    return isImageMime(mimeType) || isVideoMime(mimeType);
}

} // namespace ChatAttachmentMime
