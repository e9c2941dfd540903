#include "infra/file_system/safe_join.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

bool isAbsoluteText(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return true;
    // A drive letter ("C:", "C:/x") names another root on any platform.
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
}

// The canonical form of `path`: its deepest existing ancestor resolved through
// links, with the missing tail appended as written. Empty when nothing of it
// exists (not even "/").
QString resolvedThroughExisting(const QString& path)
{
    QString head = QDir::cleanPath(QDir::fromNativeSeparators(path));
    QStringList tail;
    while (!head.isEmpty()) {
        const QFileInfo info(head);
        // exists() follows links: a dangling link counts as missing and is
        // resolved through its folder.
        if (info.exists()) {
            const QString canonical = info.canonicalFilePath();
            if (canonical.isEmpty())
                return {};
            QString result = canonical;
            for (auto it = tail.crbegin(); it != tail.crend(); ++it)
                result += (result.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + *it;
            return result;
        }
        const int slash = head.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return {};
        tail.append(head.mid(slash + 1));
        head = slash == 0 ? QStringLiteral("/") : head.left(slash);
        if (head == QLatin1String("/") && !QFileInfo(head).exists())
            return {};
    }
    return {};
}

} // namespace

namespace SafeJoin {

bool isInside(const QString& root, const QString& path)
{
    const QString base = resolvedThroughExisting(root);
    const QString target = resolvedThroughExisting(path);
    if (base.isEmpty() || target.isEmpty())
        return false;
    if (target == base)
        return true;
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return target.startsWith(prefix);
}

std::optional<QString> join(const QString& root, const QString& relativePath)
{
    const QString relative = QString(relativePath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString base = QString(root).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (base.trimmed().isEmpty() || relative.trimmed().isEmpty() || isAbsoluteText(relative))
        return std::nullopt;
    // The system reads a path only up to its first NUL: a path holding one
    // would name another file there than it does here.
    if (relative.contains(QChar(0)) || base.contains(QChar(0)))
        return std::nullopt;
    bool named = false;
    for (const QString& segment : relative.split(QLatin1Char('/'))) {
        if (segment == QLatin1String(".."))
            return std::nullopt;
        if (!segment.isEmpty() && segment != QLatin1String("."))
            named = true;
    }
    // "." or "./" names the root itself, which no file operation may act on.
    if (!named)
        return std::nullopt;
    const QString joined = base + QLatin1Char('/') + relative;
    if (!isInside(base, joined))
        return std::nullopt;
    return joined;
}

bool isSafeSegment(const QString& id)
{
    if (id.isEmpty())
        return false;
    for (const QChar c : id) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                        u == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace SafeJoin
