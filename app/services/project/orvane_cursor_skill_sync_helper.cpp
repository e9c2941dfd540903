// Recognises the product's own skill material so that it never shows in a user's project, its views or a chat.
#include "services/project/orvane_cursor_skill_sync_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/file_system/file_system_exception.h"
#include "infra/file_system/safe_join.h"
#include "infra/settings/app_paths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    // Every path below starts with ".cursor/" or "assets/": a path that
    // starts with anything else (and no space, which trimming would take off)
    // needs no copy.
    if (!path.isEmpty() && !path.front().isSpace() && path.front() != u'.' && path.front() != u'a'
        && path.front() != u'A')
        return false;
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

QString quarantineRoot()
{
    const QString data = AppPaths::dataDir();
    if (data.trimmed().isEmpty())
        throw FileSystemException(QStringLiteral("No application data folder for the skill quarantine"), QString());
    return QDir(data).filePath(QStringLiteral("skill-quarantine"));
}

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Cannot read the file"), path, int(file.error()));
    return QString::fromUtf8(file.readAll());
}

// A real file (not a link, not reached through one out of the root) whose
// text is leak text.
bool isLeakFile(const QString& root, const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink() && SafeJoin::isInside(root, path) && isOrvaneLeakText(readText(path));
}

// Copies a folder tree; links are copied as links, never followed.
bool copyTree(const QString& source, const QString& target)
{
    if (!QDir().mkpath(target))
        return false;
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString to = target + QLatin1Char('/') + entry.fileName();
        if (entry.isSymLink()) {
            if (!QFile::link(entry.symLinkTarget(), to))
                return false;
        } else if (entry.isDir()) {
            if (!copyTree(entry.filePath(), to))
                return false;
        } else if (!QFile::copy(entry.filePath(), to)) {
            return false;
        }
    }
    return true;
}

// The quarantine folder of one scrub, made on its first move.
class Quarantine {
public:
    explicit Quarantine(QString root) : m_root(std::move(root)) {}

    // Moves the artefact at `relative` below the project root into the
    // quarantine; throws, leaving it in place, when it cannot.
    void take(const QString& relative)
    {
        const QString source = m_root + QLatin1Char('/') + relative;
        const QString target = folder() + QLatin1Char('/') + relative;
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw FileSystemException(QStringLiteral("Cannot create the skill quarantine"), target);
        const bool isDir = QFileInfo(source).isDir();
        if (!QDir().rename(source, target)) {
            // Another device: copy, then remove the original only once the
            // whole copy stands.
            const bool copied = isDir ? copyTree(source, target) : QFile::copy(source, target);
            if (!copied) {
                if (isDir)
                    QDir(target).removeRecursively();
                else
                    QFile::remove(target);
                throw FileSystemException(QStringLiteral("Cannot move into the skill quarantine"), source);
            }
            const bool removed = isDir ? QDir(source).removeRecursively() : QFile::remove(source);
            if (!removed)
                throw FileSystemException(QStringLiteral("Cannot remove after copying to the skill quarantine"),
                                          source);
        }
        qInfo().noquote() << QStringLiteral("OrvaneCursorSkillSyncHelper: moved Orvane skill material %1 to %2")
                                 .arg(source, target);
    }

private:
    const QString& folder()
    {
        if (m_folder.isEmpty()) {
            const QString stamp = AppClock::instance().nowUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
            QString name = QFileInfo(m_root).fileName();
            if (!SafeJoin::isSafeSegment(name))
                name = QStringLiteral("project");
            const QString base = QDir(quarantineRoot()).filePath(stamp + QLatin1Char('-') + name);
            m_folder = base;
            for (int n = 2; QFileInfo::exists(m_folder); ++n)
                m_folder = base + QLatin1Char('-') + QString::number(n);
            if (!QDir().mkpath(m_folder))
                throw FileSystemException(QStringLiteral("Cannot create the skill quarantine"), m_folder);
            QFile::setPermissions(m_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        return m_folder;
    }

    QString m_root;
    QString m_folder;
};

QFileInfoList directEntries(const QString& root, const QString& folder, QDir::Filters kind)
{
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink() || !SafeJoin::isInside(root, folder))
        return {};
    return QDir(folder).entryInfoList(kind | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

QCoro::Task<QStringList> scrubLegacyProjectArtifacts(QString projectRoot)
{
    const QString root = QString(projectRoot).trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList moved;
    if (root.isEmpty())
        co_return moved;
    Quarantine quarantine(root);
    const auto take = [&](const QString& relative) {
        quarantine.take(relative);
        moved.append(relative);
    };
    for (const QFileInfo& entry : directEntries(root, root + QStringLiteral("/.cursor/skills"), QDir::Dirs)) {
        if (entry.isSymLink())
            continue;
        if (isLeakFile(root, entry.filePath() + QStringLiteral("/SKILL.md")))
            take(QStringLiteral(".cursor/skills/") + entry.fileName());
    }
    for (const QString& relative : {QStringLiteral("AGENTS.md"), QStringLiteral(".cursor/AGENTS.md")}) {
        if (isLeakFile(root, root + QLatin1Char('/') + relative))
            take(relative);
    }
    for (const QFileInfo& entry : directEntries(root, root + QStringLiteral("/.cursor/rules"), QDir::Files)) {
        if (entry.fileName().toLower().contains(QLatin1String("orvane")) && isLeakFile(root, entry.filePath()))
            take(QStringLiteral(".cursor/rules/") + entry.fileName());
    }
    co_return moved;
}

} // namespace OrvaneCursorSkillSyncHelper
