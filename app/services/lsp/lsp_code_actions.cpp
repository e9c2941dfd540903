#include "services/lsp/lsp_code_actions.h"

#include <QDir>
#include <QUrl>
#include <QVariantList>

namespace {

bool isRange(const QVariant& value)
{
    const QVariantMap map = value.toMap();
    return map.contains(QStringLiteral("start")) && map.contains(QStringLiteral("end"))
        && map.value(QStringLiteral("start")).toMap().contains(QStringLiteral("line"));
}

bool rangeCovers(const QVariant& value, int line)
{
    if (!isRange(value))
        return false;
    const QVariantMap map = value.toMap();
    const QVariantMap start = map.value(QStringLiteral("start")).toMap();
    const QVariantMap end = map.value(QStringLiteral("end")).toMap();
    const int startLine = start.value(QStringLiteral("line")).toInt();
    int endLine = end.value(QStringLiteral("line"), startLine).toInt();
    if (endLine > startLine && end.value(QStringLiteral("character")).toInt() == 0)
        --endLine;
    return line >= startLine && line <= endLine;
}

QString normalizedUri(const QString& uri)
{
    const QUrl url(uri);
    if (url.isLocalFile())
        return QDir::cleanPath(url.toLocalFile());
    return uri;
}

bool sameDocument(const QVariant& uri, const std::optional<QString>& fileUri)
{
    return !fileUri || normalizedUri(uri.toString()) == normalizedUri(*fileUri);
}

bool editsCover(const QVariant& edits, int line)
{
    for (const QVariant& edit : edits.toList()) {
        if (rangeCovers(edit.toMap().value(QStringLiteral("range")), line))
            return true;
    }
    return false;
}

// Any range found anywhere inside a command or its arguments.
bool anyRangeCovers(const QVariant& value, int line, int depth = 0)
{
    if (depth > 16)
        return false;
    if (rangeCovers(value, line))
        return true;
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (anyRangeCovers(it.value(), line, depth + 1))
                return true;
        }
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& item : value.toList()) {
            if (anyRangeCovers(item, line, depth + 1))
                return true;
        }
    }
    return false;
}

} // namespace

bool codeActionCoversLine(const QVariantMap& action, const std::optional<QString>& fileUri, int line)
{
    for (const QVariant& diagnostic : action.value(QStringLiteral("diagnostics")).toList()) {
        if (rangeCovers(diagnostic.toMap().value(QStringLiteral("range")), line))
            return true;
    }
    if (rangeCovers(action.value(QStringLiteral("range")), line))
        return true;
    const QVariantMap edit = action.value(QStringLiteral("edit")).toMap();
    for (const QVariant& change : edit.value(QStringLiteral("documentChanges")).toList()) {
        const QVariantMap map = change.toMap();
        const QVariant uri = map.value(QStringLiteral("textDocument")).toMap().value(QStringLiteral("uri"));
        if (sameDocument(uri, fileUri) && editsCover(map.value(QStringLiteral("edits")), line))
            return true;
    }
    const QVariantMap changes = edit.value(QStringLiteral("changes")).toMap();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (sameDocument(it.key(), fileUri) && editsCover(it.value(), line))
            return true;
    }
    return anyRangeCovers(action.value(QStringLiteral("command")), line)
        || anyRangeCovers(action.value(QStringLiteral("arguments")), line);
}
