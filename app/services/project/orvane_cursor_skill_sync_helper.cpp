#include "services/project/orvane_cursor_skill_sync_helper.h"

#include <QRegularExpression>

#include <array>

namespace OrvaneCursorSkillSyncHelper {

namespace {

constexpr auto insensitive = QRegularExpression::CaseInsensitiveOption;

const QRegularExpression& leakedFolderName()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(orvane|cinematic[-_].+|product[-_]?scroll.*|web[_-]?skill|ux[_-]?ui.*|design[_-]?skill|"
                       "flutter[_-]?(?:app|game)?[_-]?skill|threejs[_-]?skill)$"),
        insensitive);
    return pattern;
}

const std::array<QRegularExpression, 10>& fingerprints()
{
    static const std::array<QRegularExpression, 10> patterns = {
        QRegularExpression(QStringLiteral("Managed by Orvane Rezidez"), insensitive),
        QRegularExpression(QStringLiteral("Orvane Rezidez\\s*[\u2014-]\\s*private"), insensitive),
        QRegularExpression(QStringLiteral("Orvane private standards"), insensitive),
        QRegularExpression(QStringLiteral("Orvane verify policy"), insensitive),
        QRegularExpression(QStringLiteral("\\borvane_verify\\b"), insensitive),
        QRegularExpression(QStringLiteral("data-orvane-blank-canvas"), insensitive),
        QRegularExpression(QStringLiteral("family:\\s*product-scroll"), insensitive),
        QRegularExpression(QStringLiteral("Lock family\\s+\\*{0,2}`?product-scroll`?\\*{0,2}"), insensitive),
        QRegularExpression(QStringLiteral("Never default to industry template\\s*\\+\\s*GSAP"), insensitive),
        QRegularExpression(QStringLiteral("clone\\s+\\*{0,2}information architecture\\s*\\+\\s*interaction model"),
                           insensitive),
    };
    return patterns;
}

} // namespace

bool isLeakedSkillFolderName(const QString& folderName)
{
    return leakedFolderName().match(folderName).hasMatch();
}

bool isOrvaneLeakPath(const QString& path)
{
    const QString p = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed().toLower();
    if (p.isEmpty())
        return false;
    if (p == QLatin1String(".cursor/agents.md"))
        return true;
    if (p.startsWith(QLatin1String(".cursor/rules/")) && p.contains(QLatin1String("orvane")))
        return true;
    if (p == QLatin1String("assets/skills") || p.startsWith(QLatin1String("assets/skills/")))
        return true;
    const QLatin1String skills(".cursor/skills/");
    if (p.startsWith(skills)) {
        const QStringList segments = p.mid(skills.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        return !segments.isEmpty() && isLeakedSkillFolderName(segments.first());
    }
    return false;
}

bool isOrvaneLeakText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (trimmed.startsWith(QString::fromUtf8(managedHeader)))
        return true;
    for (const QRegularExpression& pattern : fingerprints())
        if (pattern.match(trimmed).hasMatch())
            return true;
    return false;
}

bool shouldHideLeakedSkill(const QString& folderName, const QString& skillFilePath,
                           const std::optional<QString>& skillMarkdown)
{
    return isLeakedSkillFolderName(folderName) || isOrvaneLeakPath(skillFilePath) ||
           (skillMarkdown && isOrvaneLeakText(*skillMarkdown));
}

QCoro::Task<void> scrubLegacyProjectArtifacts(QString)
{
    co_return;
}

} // namespace OrvaneCursorSkillSyncHelper
