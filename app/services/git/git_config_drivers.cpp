/*
 * Finds which filter and merge drivers a git repository's configuration defines, and which
 * gitlinks its index holds. ofRepository() feeds the configuration files to collect(), which reads
 * each one whole, parses it with Reader and recurses into its includes. ofRepositoryAndNested()
 * then lets collectNested() take the gitlinks out of the binary index, locate each checkout's git
 * folder and repeat both steps there. The results gather in one Names value passed down by
 * reference, while the `seen` lists stop a file or repository from being visited twice. What
 * exists but can't be read goes into `unreadable` instead of ending the search.
 */
#include "services/git/git_config_drivers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace GitConfigDrivers {

namespace {

// The starting file has depth 0, so a file at depth 10 is still read and one at depth 11 is left
// out.
constexpr int maxIncludeDepth = 10;
// Repositories directly inside the outer one are handled at depth 0, so ten levels are read and a
// repository on the eleventh is reported as unreadable.
constexpr int maxNestingDepth = 10;
constexpr qint64 maxFileBytes = 1024 * 1024;
// The product is computed in int before it is widened: 268435456 fits, but a limit of 2 GiB or
// more would need a qint64 factor.
constexpr qint64 maxIndexBytes = 256 * 1024 * 1024;

// Leaves out the newline on purpose: loops that skip blanks must stop at the end of the line, or a
// key could pick up a value from the next one.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

// The check against 128 matters because isLetterOrNumber() also accepts letters and digits outside
// ASCII.
bool isNameChar(QChar c)
{
    return (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-');
}

// Reads one configuration text from start to end.
class Reader {
public:
    // Only a reference to the text is kept, so the string must outlive the reader; read() builds
    // and runs it within one expression.
    explicit Reader(const QString& text) : m_text(text) {}

    // Each branch moves m_at forward, which is what ends the loop. After a good header the scan
    // goes on in the same line, so "[include] path = x" yields both the section and its entry.
    FileContent run()
    {
        while (m_at < m_text.size()) {
            const QChar c = m_text.at(m_at);
            if (c.isSpace()) {
                ++m_at;
            } else if (c == QLatin1Char('#') || c == QLatin1Char(';')) {
                skipLine();
            } else if (c == QLatin1Char('[')) {
                // A malformed header leaves m_section and m_subsection as they were, since
                // header() sets them only after its last check.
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
    // Stops on the newline without consuming it; run() then passes over it as white space.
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
                // A quoted subsection can't span lines, so a newline or the end of the text before
                // the closing quote makes the header malformed.
                if (m_at >= m_text.size() || m_text.at(m_at) == QLatin1Char('\n'))
                    return false;
                QChar c = m_text.at(m_at++);
                if (c == QLatin1Char('"'))
                    break;
                // The character after a backslash is taken literally, whatever it is: \" gives a
                // quote that does not close the name, and \t gives the letter t, unlike in
                // value().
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
        // Case differs between the forms: [filter.LFS] gives the subsection "lfs", while [filter
        // "LFS"] keeps "LFS".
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
        // Section names are compared without regard to case, so they are stored in lower case for
        // the checks here and in entry().
        m_section = name.toLower();
        m_subsection = sub;
        if (!m_subsection)
            return true;
        // The name is recorded as soon as the header is read, even if no key follows. A section
        // that appears again adds nothing.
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
        // A bare key has no value to collect, so the rest of its line is dropped.
        if (m_at >= m_text.size() || m_text.at(m_at) != QLatin1Char('=')) {
            skipLine();
            return;
        }
        ++m_at;
        // The value is read for every key, not just for includes, because this moves m_at past
        // continued lines. Otherwise a continuation that starts with "[" would be taken for a
        // header.
        const QString value = this->value();
        // A plain include must have no subsection and an includeIf must have one, its condition.
        // The condition itself is not evaluated.
        const bool include = (m_section == QLatin1String("include") && !m_subsection) ||
                             (m_section == QLatin1String("includeif") && m_subsection);
        if (include && key.toLower() == QLatin1String("path") && !value.isEmpty())
            m_content.includes.append(value);
    }

    // A value up to the end of its (possibly continued) line.
    QString value()
    {
        QString value;
        // For the value "b " # note, with the quotes around b and one blank, the closing quote
        // sets kept to 2, the blank after it makes the size 3 but leaves kept at 2, and the
        // comment ends the loop. The result is b with its one inner blank.
        qsizetype kept = 0; // the length without trailing blanks outside quotes
        bool quoted = false;
        while (m_at < m_text.size() && isBlank(m_text.at(m_at)))
            ++m_at;
        while (m_at < m_text.size()) {
            const QChar c = m_text.at(m_at++);
            if (c == QLatin1Char('\n'))
                break;
            // Inside quotes these two characters are ordinary text and do not start a comment.
            if (!quoted && (c == QLatin1Char('#') || c == QLatin1Char(';'))) {
                skipLine();
                break;
            }
            if (c == QLatin1Char('"')) {
                quoted = !quoted;
                kept = value.size();
                continue;
            }
            // A backslash that is the very last character of the text has nothing to escape and is
            // added as it is.
            if (c == QLatin1Char('\\') && m_at < m_text.size()) {
                const QChar next = m_text.at(m_at++);
                // A backslash before the newline joins the next line to this value; neither
                // character is added.
                if (next == QLatin1Char('\n'))
                    continue;
                value += next == QLatin1Char('n')   ? QChar(u'\n')
                         : next == QLatin1Char('t') ? QChar(u'\t')
                         : next == QLatin1Char('b') ? QChar(u'\b')
                                                    : next;
                // An escaped character counts as content even when it is a blank, so it is
                // protected from the trimming at the end.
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
    // The type and size are checked before opening, so a folder or an oversized file is turned
    // down without reading it.
    if (!QFileInfo(path).isFile() || file.size() > maxFileBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than the limit is requested, so that a file that grew after the size check is
    // noticed instead of being cut off silently.
    const QByteArray bytes = file.read(maxFileBytes + 1);
    if (bytes.size() > maxFileBytes || !file.atEnd() || file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Stateless makes an incomplete UTF-8 sequence at the end an error; a stateful decoder would
    // hold it back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    // git skips a byte order mark ahead of the first line
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

// Turns an include path as written into one that can be opened. The base is the folder of the file
// that contains the include, not the current folder, so nested includes each resolve from their
// own place.
QString resolvedInclude(const QString& path, const QString& includingFile)
{
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::home().filePath(path.mid(2));
    if (QDir::isAbsolutePath(path))
        return path;
    return QFileInfo(includingFile).absoluteDir().filePath(path);
}

// Depth-first walk over a file and what it includes. The file is entered in `seen` before it is
// read, so files that include each other end the recursion.
void collect(const QString& file, int depth, Names& names, QStringList& seen)
{
    const QString key = QFileInfo(file).absoluteFilePath();
    if (depth > maxIncludeDepth || seen.contains(key))
        return;
    seen.append(key);
    const std::optional<QString> text = readFile(file);
    if (!text) {
        // A missing file is no problem and adds nothing, but one that exists and could not be read
        // is reported, since it may define more names.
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

// A big-endian number of `size` bytes at `at`.
quint32 bigEndian(const QByteArray& bytes, qsizetype at, int size)
{
    // For example, the bytes 00 00 01 02 give 258. The quint8 cast keeps bytes from 0x80 up from
    // being sign-extended into the higher bits. The caller checks that the bytes are there.
    quint32 value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// The gitlink paths of an index's text whose object names are `hashSize`
// bytes long; none when the text is not such an index, or one whose entries
// lie partly in another file (a split index).
std::optional<QStringList> gitlinksIn(const QByteArray& bytes, int hashSize)
{
    const qsizetype end = bytes.size() - hashSize; // the checksum closes the file
    // The header takes 12 bytes: the signature, the version and the entry count, four bytes each.
    if (end < 12 || !bytes.startsWith("DIRC"))
        return std::nullopt;
    const quint32 version = bigEndian(bytes, 4, 4);
    if (version < 2 || version > 4)
        return std::nullopt;
    const quint32 count = bigEndian(bytes, 8, 4);
    const qsizetype fixed = 40 + hashSize + 2; // times, ids, mode, sizes, object name, flags
    QStringList links;
    QByteArray path;
    qsizetype at = 12;
    for (quint32 entry = 0; entry < count; ++entry) {
        // Checked before any fixed field is read. The count comes from the file and is not
        // trusted: a value that is too large ends here instead of reading past the data.
        if (at + fixed > end)
            return std::nullopt;
        const quint32 mode = bigEndian(bytes, at + 24, 4);
        const quint32 flags = bigEndian(bytes, at + 40 + hashSize, 2);
        const bool extended = (flags & 0x4000) != 0;
        // The extended flag announces two more flag bytes, which exist only from version 3 on.
        if (extended && version < 3)
            return std::nullopt;
        const qsizetype nameLength = flags & 0xfff; // 0xfff: that long or longer
        const qsizetype start = at + fixed + (extended ? 2 : 0);
        qsizetype name = start;
        if (version == 4) {
            // How many bytes of the previous path to drop, then the rest of this one.
            qsizetype drop = 0;
            for (int read = 0;; ++read) {
                if (name >= end || read > 8)
                    return std::nullopt;
                const quint8 c = quint8(bytes.at(name++));
                // Seven bits per byte, with one added at each continuation: 0x05 gives 5, and 0x80
                // 0x00 gives ((0 + 1) << 7) | 0 = 128.
                drop = read == 0 ? (c & 0x7f) : ((drop + 1) << 7) | (c & 0x7f);
                if ((c & 0x80) == 0)
                    break;
            }
            if (drop > path.size())
                return std::nullopt;
            // `path` still holds the previous entry's path here, which is why it lives outside the
            // loop. With "src/a.c" before it, a drop of 3 leaves "src/", to which "b.c" is added
            // below.
            path.chop(drop);
        } else {
            path.clear();
        }
        const qsizetype zero = bytes.indexOf('\0', name);
        if (zero < 0 || zero >= end)
            return std::nullopt;
        path += bytes.mid(name, zero - name);
        // The stored length must match the path found. This also helps to reject a text read with
        // the wrong hash size.
        if (nameLength < 0xfff && path.size() != nameLength)
            return std::nullopt;
        if (version == 4) {
            at = zero + 1;
        } else {
            // Padded with one to eight NULs to a multiple of eight bytes.
            const qsizetype next = at + ((start - at + path.size() + 8) & ~qsizetype(7));
            if (next > end)
                return std::nullopt;
            for (qsizetype pad = zero; pad < next; ++pad)
                if (bytes.at(pad) != '\0')
                    return std::nullopt;
            at = next;
        }
        // The top four bits of the mode hold the entry type, and 0160000 is the one for a gitlink.
        if ((mode & 0170000) == 0160000)
            links.append(QString::fromUtf8(path));
    }
    // Extensions: a name, a length and that many bytes each.
    while (at < end) {
        if (at + 8 > end)
            return std::nullopt;
        // The "link" extension marks a split index, whose shared entries are in another file, so
        // the list would be incomplete.
        if (bytes.mid(at, 4) == "link")
            return std::nullopt;
        const qsizetype next = at + 8 + bigEndian(bytes, at + 4, 4);
        if (next > end)
            return std::nullopt;
        at = next;
    }
    return links;
}

// The git folder of the repository whose work tree is `folder` itself (the
// ".git" right in it); none when it holds none.
std::optional<QString> ownGitDir(const QString& folder)
{
    const QString dotGit = QDir(folder).filePath(QStringLiteral(".git"));
    const QFileInfo info(dotGit);
    // A ".git" folder is the usual case. A ".git" file, as in submodules and linked work trees,
    // names the real folder after "gitdir:", relative to the folder that holds the file.
    if (info.isDir())
        return dotGit;
    if (!info.isFile())
        return std::nullopt;
    const std::optional<QString> text = readFile(dotGit);
    if (!text || !text->startsWith(QStringLiteral("gitdir:")))
        return std::nullopt;
    const QString named = text->mid(7).trimmed();
    return QDir::isAbsolutePath(named) ? named : QDir(folder).filePath(named);
}

// Merges without duplicates and keeps the order in which names were first found.
void addNames(Names& names, const Names& more)
{
    for (const QString& name : more.filters)
        if (!names.filters.contains(name))
            names.filters.append(name);
    for (const QString& name : more.merges)
        if (!names.merges.contains(name))
            names.merges.append(name);
    for (const QString& file : more.unreadable)
        if (!names.unreadable.contains(file))
            names.unreadable.append(file);
}

// Adds the names of the repositories checked out at the gitlinks of the
// index of `gitDir`, whose work tree is `workTree`, and theirs in turn.
void collectNested(const QString& gitDir, const QString& workTree, int depth, Names& names, QStringList& seen)
{
    const QString index = QDir(gitDir).filePath(QStringLiteral("index"));
    const std::optional<QStringList> links = gitlinksOf(index);
    // An unreadable index hides which repositories are nested, so it is reported; a missing one
    // gives an empty list and the loop does nothing.
    if (!links) {
        names.unreadable.append(QFileInfo(index).absoluteFilePath());
        return;
    }
    const QString top = QDir::cleanPath(QFileInfo(workTree).absoluteFilePath());
    for (const QString& link : *links) {
        const QString checkout = QDir::cleanPath(top + QLatin1Char('/') + link);
        // After cleaning, a link with ".." parts could point outside the work tree. The slash in
        // the comparison keeps "/a/repo2" from passing as being inside "/a/repo".
        if (!checkout.startsWith(top + QLatin1Char('/')))
            continue;
        const std::optional<QString> nested = ownGitDir(checkout);
        if (!nested)
            continue; // not checked out: git runs nothing there
        const QString key = QDir::cleanPath(QFileInfo(*nested).absoluteFilePath());
        if (seen.contains(key))
            continue;
        // Marked before descending, so a repository reachable by two paths, or one that leads back
        // to itself, is handled once.
        seen.append(key);
        if (depth >= maxNestingDepth) {
            names.unreadable.append(key);
            continue;
        }
        addNames(names, ofRepository(*nested));
        collectNested(*nested, checkout, depth + 1, names, seen);
    }
}

} // namespace

FileContent read(const QString& text)
{
    return Reader(text).run();
}

std::optional<Repository> repositoryOf(const QString& folder)
{
    // Made absolute first, so that cdUp() climbs the real parent folders even when `folder` is
    // relative. It fails at the root, which ends the search.
    QDir dir(QFileInfo(folder).absoluteFilePath());
    for (;;) {
        if (const std::optional<QString> gitDir = ownGitDir(dir.path()))
            return Repository{*gitDir, dir.path()};
        if (!dir.cdUp())
            return std::nullopt;
    }
}

std::optional<QString> gitDirOf(const QString& folder)
{
    const std::optional<Repository> repository = repositoryOf(folder);
    return repository ? std::optional<QString>(repository->gitDir) : std::nullopt;
}

Names ofRepository(const QString& gitDir)
{
    QString common = gitDir;
    // In a linked work tree, "commondir" leads to the shared git folder: from ".git/worktrees/w",
    // the text "../.." leads to ".git". Without that file the repository is its own common folder.
    if (const std::optional<QString> named = readFile(gitDir + QStringLiteral("/commondir"))) {
        const QString path = named->trimmed();
        common = QDir::isAbsolutePath(path) ? path : QDir(gitDir).filePath(path);
    }
    Names names;
    // Shared by both calls below, so a file included from both configurations is read once.
    QStringList seen;
    collect(QDir(common).filePath(QStringLiteral("config")), 0, names, seen);
    collect(QDir(gitDir).filePath(QStringLiteral("config.worktree")), 0, names, seen);
    return names;
}

Names ofRepositoryAndNested(const Repository& repository)
{
    Names names = ofRepository(repository.gitDir);
    // Starts with the outer repository, so a gitlink that leads back to it is not collected again.
    QStringList seen{QDir::cleanPath(QFileInfo(repository.gitDir).absoluteFilePath())};
    collectNested(repository.gitDir, repository.workTree, 0, names, seen);
    return names;
}

std::optional<QStringList> gitlinksOf(const QString& indexFile)
{
    QFile file(indexFile);
    // No index is a valid state, such as in a new repository, and must stay distinct from an index
    // that can't be read.
    if (!QFileInfo::exists(indexFile))
        return QStringList();
    if (!QFileInfo(indexFile).isFile() || file.size() > maxIndexBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(maxIndexBytes + 1);
    if (bytes.size() > maxIndexBytes || !file.atEnd() || file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Object names of SHA-1 or of SHA-256; the index does not say which.
    for (const int hashSize : {20, 32})
        if (std::optional<QStringList> links = gitlinksIn(bytes, hashSize))
            return links;
    return std::nullopt;
}

} // namespace GitConfigDrivers
