#include "services/git/git_config_drivers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace GitConfigDrivers {

namespace {

constexpr int maxIncludeDepth = 10;
constexpr qint64 maxFileBytes = 1024 * 1024;

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

bool isNameChar(QChar c)
{
    return (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-');
}

// Reads one configuration text from start to end.
class Reader {
public:
    explicit Reader(const QString& text) : m_text(text) {}

    FileContent run()
    {
        while (m_at < m_text.size()) {
            const QChar c = m_text.at(m_at);
            if (c.isSpace()) {
                ++m_at;
            } else if (c == QLatin1Char('#') || c == QLatin1Char(';')) {
                skipLine();
            } else if (c == QLatin1Char('[')) {
                if (!header())
                    skipLine();
            } else if (isNameChar(c)) {
                entry();
            } else {
                skipLine();
            }
        }
        return m_content;
    }

private:
    void skipLine()
    {
        while (m_at < m_text.size() && m_text.at(m_at) != QLatin1Char('\n'))
            ++m_at;
    }

    // "[name]", "[name \"sub\"]" or "[name.sub]"; false when malformed.
    bool header()
    {
        ++m_at; // '['
        QString name;
        while (m_at < m_text.size() && (isNameChar(m_text.at(m_at)) || m_text.at(m_at) == QLatin1Char('.')))
            name += m_text.at(m_at++);
        std::optional<QString> sub;
        if (m_at < m_text.size() && isBlank(m_text.at(m_at))) {
            while (m_at < m_text.size() && isBlank(m_text.at(m_at)))
                ++m_at;
            if (m_at >= m_text.size() || m_text.at(m_at) != QLatin1Char('"'))
                return false;
            ++m_at;
            QString quoted;
            for (;;) {
                if (m_at >= m_text.size() || m_text.at(m_at) == QLatin1Char('\n'))
                    return false;
                QChar c = m_text.at(m_at++);
                if (c == QLatin1Char('"'))
                    break;
                if (c == QLatin1Char('\\')) {
                    if (m_at >= m_text.size() || m_text.at(m_at) == QLatin1Char('\n'))
                        return false;
                    c = m_text.at(m_at++);
                }
                quoted += c;
            }
            sub = quoted;
        }
        if (m_at >= m_text.size() || m_text.at(m_at) != QLatin1Char(']') || name.isEmpty())
            return false;
        ++m_at;
        if (!sub) {
            // The older form: the part after the first dot, in lower case.
            const qsizetype dot = name.indexOf(QLatin1Char('.'));
            if (dot >= 0) {
                sub = name.mid(dot + 1).toLower();
                name = name.left(dot);
            }
        } else if (name.contains(QLatin1Char('.'))) {
            return false;
        }
        m_section = name.toLower();
        m_subsection = sub;
        if (!m_subsection)
            return true;
        QStringList* names = m_section == QLatin1String("filter") ? &m_content.names.filters
                             : m_section == QLatin1String("merge") ? &m_content.names.merges
                                                                   : nullptr;
        if (names && !names->contains(*m_subsection))
            names->append(*m_subsection);
        return true;
    }

    // "key = value" or a bare "key".
    void entry()
    {
        QString key;
        while (m_at < m_text.size() && isNameChar(m_text.at(m_at)))
            key += m_text.at(m_at++);
        while (m_at < m_text.size() && isBlank(m_text.at(m_at)))
            ++m_at;
        if (m_at >= m_text.size() || m_text.at(m_at) != QLatin1Char('=')) {
            skipLine();
            return;
        }
        ++m_at;
        const QString value = this->value();
        const bool include = (m_section == QLatin1String("include") && !m_subsection) ||
                             (m_section == QLatin1String("includeif") && m_subsection);
        if (include && key.toLower() == QLatin1String("path") && !value.isEmpty())
            m_content.includes.append(value);
    }

    // A value up to the end of its (possibly continued) line.
    QString value()
    {
        QString value;
        qsizetype kept = 0; // the length without trailing blanks outside quotes
        bool quoted = false;
        while (m_at < m_text.size() && isBlank(m_text.at(m_at)))
            ++m_at;
        while (m_at < m_text.size()) {
            const QChar c = m_text.at(m_at++);
            if (c == QLatin1Char('\n'))
                break;
            if (!quoted && (c == QLatin1Char('#') || c == QLatin1Char(';'))) {
                skipLine();
                break;
            }
            if (c == QLatin1Char('"')) {
                quoted = !quoted;
                kept = value.size();
                continue;
            }
            if (c == QLatin1Char('\\') && m_at < m_text.size()) {
                const QChar next = m_text.at(m_at++);
                if (next == QLatin1Char('\n'))
                    continue;
                value += next == QLatin1Char('n')   ? QChar(u'\n')
                         : next == QLatin1Char('t') ? QChar(u'\t')
                         : next == QLatin1Char('b') ? QChar(u'\b')
                                                    : next;
                kept = value.size();
                continue;
            }
            value += c;
            if (quoted || !isBlank(c))
                kept = value.size();
        }
        return value.left(kept);
    }

    const QString& m_text;
    qsizetype m_at = 0;
    QString m_section;
    std::optional<QString> m_subsection;
    FileContent m_content;
};

// A file's whole text; none when it is not a regular file, is larger than
// the limit, cannot be read in full or is not UTF-8.
std::optional<QString> readFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || file.size() > maxFileBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes || !file.atEnd() || file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    // git skips a byte order mark ahead of the first line
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QString resolvedInclude(const QString& path, const QString& includingFile)
{
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::home().filePath(path.mid(2));
    if (QDir::isAbsolutePath(path))
        return path;
    return QFileInfo(includingFile).absoluteDir().filePath(path);
}

void collect(const QString& file, int depth, Names& names, QStringList& seen)
{
    const QString key = QFileInfo(file).absoluteFilePath();
    if (depth > maxIncludeDepth || seen.contains(key))
        return;
    seen.append(key);
    const std::optional<QString> text = readFile(file);
    if (!text) {
        if (QFileInfo::exists(file))
            names.unreadable.append(key);
        return;
    }
    const FileContent content = read(*text);
    for (const QString& name : content.names.filters)
        if (!names.filters.contains(name))
            names.filters.append(name);
    for (const QString& name : content.names.merges)
        if (!names.merges.contains(name))
            names.merges.append(name);
    for (const QString& include : content.includes)
        collect(resolvedInclude(include, file), depth + 1, names, seen);
}

} // namespace

FileContent read(const QString& text)
{
    return Reader(text).run();
}

std::optional<QString> gitDirOf(const QString& folder)
{
    QDir dir(QFileInfo(folder).absoluteFilePath());
    for (;;) {
        const QString dotGit = dir.filePath(QStringLiteral(".git"));
        const QFileInfo info(dotGit);
        if (info.isDir())
            return dotGit;
        if (info.isFile()) {
            const std::optional<QString> text = readFile(dotGit);
            if (text && text->startsWith(QStringLiteral("gitdir:"))) {
                const QString named = text->mid(7).trimmed();
                return QDir::isAbsolutePath(named) ? named : dir.filePath(named);
            }
        }
        if (!dir.cdUp())
            return std::nullopt;
    }
}

Names ofRepository(const QString& gitDir)
{
    QString common = gitDir;
    if (const std::optional<QString> named = readFile(gitDir + QStringLiteral("/commondir"))) {
        const QString path = named->trimmed();
        common = QDir::isAbsolutePath(path) ? path : QDir(gitDir).filePath(path);
    }
    Names names;
    QStringList seen;
    collect(QDir(common).filePath(QStringLiteral("config")), 0, names, seen);
    collect(QDir(gitDir).filePath(QStringLiteral("config.worktree")), 0, names, seen);
    return names;
}

} // namespace GitConfigDrivers
